// SPDX-License-Identifier: MIT
// Checks of invariants that the code relies on, compiled into debug and
// sanitizer builds (the tests' and the fuzz targets') and left out of
// release builds. A failed check writes what failed and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NAVU_CHECKS_ON 1
#endif
#endif
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define NAVU_CHECKS_ON 1
#endif

namespace navu {

[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace navu

#if defined(NAVU_CHECKS_ON)
#define NAVU_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::navu::check_failed(#condition, __FILE__, __LINE__))
#else
#define NAVU_CHECK(condition) static_cast<void>(0)
#endif

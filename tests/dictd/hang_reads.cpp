// SPDX-License-Identifier: MIT
// Loaded into navu-dictd with LD_PRELOAD by the end-to-end tests: reads of
// the files whose names (as they were opened) begin with
// NAVU_TEST_HANG_FILE wait for as long as the file NAVU_TEST_HANG_MARKER
// exists, as reads on a hung network file system do. Everything else goes
// through untouched.
//
// open and open64 are both defined here, whichever one the server calls.
// The C library's declarations are wanted plain: not as 64-bit aliases,
// and not as the fortified inline wrappers of open and read, which
// clang++ would take the definitions below for a second definition of.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFds = 4096;
std::atomic<bool> hangs[kFds];

using OpenFn = int (*)(const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using CloseFn = int (*)(int);

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

void note(int fd, const char* path) {
  if (fd < 0 || fd >= kFds) return;
  const char* target = std::getenv("NAVU_TEST_HANG_FILE");
  hangs[fd].store(target != nullptr && path != nullptr &&
                  std::strncmp(path, target, std::strlen(target)) == 0);
}

int opened(const char* name, const char* path, int flags, va_list args) {
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
  static OpenFn real = next<OpenFn>(name);
  const int fd = real(path, flags, mode);
  note(fd, path);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = opened("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = opened("open64", path, flags, args);
  va_end(args);
  return fd;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadFn real = next<ReadFn>("read");
  if (fd >= 0 && fd < kFds && hangs[fd].load()) {
    const char* marker = std::getenv("NAVU_TEST_HANG_MARKER");
    while (marker != nullptr && ::access(marker, F_OK) == 0) ::usleep(10 * 1000);
  }
  return real(fd, buffer, size);
}

int close(int fd) {
  static CloseFn real = next<CloseFn>("close");
  if (fd >= 0 && fd < kFds) hangs[fd].store(false);
  return real(fd);
}

}  // extern "C"

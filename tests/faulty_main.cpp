// SPDX-License-Identifier: MIT
// navu_faulty: the navu program with a switch for making one allocation
// fail, for tests of the program's behaviour when memory runs out, and one
// for choosing the reader's fast paths.
//
//   NAVU_FAIL_ALLOCATION=N      the N-th allocation of the run fails (1 is
//                               the first); unset or 0: none fails
//   NAVU_ALLOCATION_REPORT=F    at the end, writes to file F one line:
//                               "allocations=K failed=B outstanding=M"
//   NAVU_SHORTCUTS=MASK         the reader's fast paths to take (the
//                               kShortcut* bits; 0: none); unset: all
//   NAVU_FILE_MAPPING=0         dictionaries are read, never mapped
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/driver.h"
#include "platform/memory.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

extern char** environ;

namespace {

unsigned long g_fail_at = 0;
unsigned long g_seen = 0;
bool g_failed = false;

bool filter(std::size_t) {
  ++g_seen;
  if (g_seen == g_fail_at) {
    g_failed = true;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (const char* n = std::getenv("NAVU_FAIL_ALLOCATION")) g_fail_at = std::strtoul(n, nullptr, 10);
  navu::set_allocation_filter(filter);
  navu::TextWriter* out = navu::standard_output();
  navu::TextWriter* err = navu::standard_error();
  if (const char* mapping = std::getenv("NAVU_FILE_MAPPING")) {
    navu::allow_file_mapping(std::strtoul(mapping, nullptr, 10) != 0);
  }
  unsigned shortcuts = navu::kAllShortcuts;
  if (const char* mask = std::getenv("NAVU_SHORTCUTS")) {
    shortcuts = static_cast<unsigned>(std::strtoul(mask, nullptr, 0));
  }
  int status =
      navu::run_navu(argc, argv, navu::find_option_variable(environ), out, err, shortcuts);
  navu::flush_writer(out);
  navu::flush_writer(err);
  if (const char* report = std::getenv("NAVU_ALLOCATION_REPORT")) {
    if (std::FILE* f = std::fopen(report, "w")) {
      std::fprintf(f, "allocations=%lu failed=%d outstanding=%zu\n", g_seen, g_failed ? 1 : 0,
                   navu::allocations_outstanding());
      std::fclose(f);
    }
  }
  return status;
}

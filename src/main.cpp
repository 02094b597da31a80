// SPDX-License-Identifier: MIT
// navu: looks words up in Shift_JIS glossary files.
#include <csignal>

#include "cli/driver.h"
#include "platform/text_writer.h"

extern char** environ;

int main(int argc, char** argv) {
  // A closed pipe on standard output must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  navu::TextWriter* out = navu::standard_output();
  navu::TextWriter* err = navu::standard_error();
  int status = navu::run_navu(argc, argv, navu::find_option_variable(environ), out, err);
  navu::flush_writer(out);
  navu::flush_writer(err);
  return status;
}

// SPDX-License-Identifier: MIT
// navu-utf8: navu for UTF-8 terminals. The search word is given in UTF-8,
// and everything printed is UTF-8 with plain line feeds.
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "cli/driver.h"
#include "platform/text_writer.h"
#include "utf8/run.h"

extern char** environ;

int main(int argc, char** argv) {
  // A closed pipe on standard output must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  navu::TextWriter* out = navu::standard_output();
  navu::TextWriter* err = navu::standard_error();
  navu::Utf8Environment environment;
  environment.option_variable = navu::find_option_variable(environ);
  environment.no_color = std::getenv("NO_COLOR");
  environment.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  environment.path = navu::path_environment();
  int status = navu::run_navu_utf8(argc, argv, environment, out, err);
  navu::flush_writer(out);
  navu::flush_writer(err);
  return status;
}

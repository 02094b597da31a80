// SPDX-License-Identifier: MIT
// navu-utf8: navu for UTF-8 terminals. The search word is given in UTF-8,
// and everything printed is UTF-8 with plain line feeds.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/driver.h"
#include "platform/text_writer.h"
#include "utf8/history_file.h"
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
  environment.output_fd = STDOUT_FILENO;
  environment.navu_pager = std::getenv("NAVU_PAGER");
  environment.pager = std::getenv("PAGER");
  environment.lines = std::getenv("LINES");
  environment.columns = std::getenv("COLUMNS");
  environment.input = stdin;
  environment.input_is_terminal = ::isatty(STDIN_FILENO) == 1;
  if (environment.input_is_terminal) {
    // The prompt shows and edits UTF-8 text, whatever the locale says.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    environment.history_file =
        navu::history_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  }
  environment.path = navu::path_environment();
  int status = navu::run_navu_utf8(argc, argv, environment, out, err);
  navu::flush_writer(out);
  navu::flush_writer(err);
  return status;
}

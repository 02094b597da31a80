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
  const bool bold = navu::headings_in_bold(STDOUT_FILENO, std::getenv("NO_COLOR"));
  int status = navu::run_navu_utf8(argc, argv, navu::find_option_variable(environ), bold,
                                   out, err);
  navu::flush_writer(out);
  navu::flush_writer(err);
  return status;
}

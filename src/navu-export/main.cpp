// SPDX-License-Identifier: MIT
// navu-export: writes dictionaries in the formats of other dictionary
// programs (StarDict, Yomitan, dictd).
#include <unistd.h>

#include <csignal>

#include "navu-export/run.h"
#include "platform/text_writer.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  navu::TextWriter* out = navu::standard_output();
  navu::TextWriter* err = navu::standard_error();
  navu::exporter::ExportEnvironment environment;
  environment.path = navu::path_environment();
  environment.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
  const int status = navu::exporter::run_navu_export(argc, argv, environment, out, err);
  navu::flush_writer(out);
  navu::flush_writer(err);
  return status;
}

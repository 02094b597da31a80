// SPDX-License-Identifier: MIT
// navu-dictd: serves basic-knowledge dictionaries over the DICT protocol.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictd/command_line.h"
#include "dictd/databases.h"
#include "dictd/library.h"
#include "dictd/log.h"
#include "dictd/server.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  namespace dictd = navu::dictd;
  // A client that goes away must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  dictd::ServerOptions options;
  std::string error;
  switch (dictd::parse_command_line(argc, argv, &options, &error)) {
    case dictd::CommandLine::kHelp:
      std::fputs(dictd::usage_text().c_str(), stdout);
      return 0;
    case dictd::CommandLine::kVersion:
      std::printf("%s %s\n", dictd::kProgramName, navu::kVersion);
      return 0;
    case dictd::CommandLine::kError:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", dictd::kProgramName, error.c_str(),
                   dictd::kProgramName);
      return 2;
    case dictd::CommandLine::kServe:
      break;
  }
  std::vector<dictd::DatabaseFile> databases;
  if (!dictd::load_databases(options, &databases, &error)) {
    dictd::log_message(error);
    return 1;
  }
  for (const dictd::DatabaseFile& database : databases) {
    if (!database.doubt.empty()) dictd::log_message(database.path + ": " + database.doubt);
  }
  dictd::LibrarySettings settings;
  settings.read_deadline = std::chrono::seconds(options.read_timeout_seconds);
  settings.scan_deadline = 6 * settings.read_deadline;
  dictd::DictionaryLibrary library(std::move(databases), settings, dictd::log_message);
  const int status = options.stdio ? dictd::serve_stdio(options, &library)
                                    : dictd::serve_network(options, &library);
  // Threads may still wait in reads of a file that hangs (searches left
  // behind at their deadline, or an index being built): the process ends
  // without waiting for them.
  std::_Exit(status);
}

// navu-dictd: serves basic-knowledge dictionaries over the DICT protocol.
#include <csignal>
#include <cstdio>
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
      std::fprintf(stderr, "%s: %s\n%s", dictd::kProgramName, error.c_str(),
                   dictd::usage_text().c_str());
      return 2;
    case dictd::CommandLine::kServe:
      break;
  }
  std::vector<dictd::DatabaseFile> databases;
  if (!dictd::load_databases(options, &databases, &error)) {
    dictd::log_message(error);
    return 1;
  }
  dictd::DictionaryLibrary library(std::move(databases), options.links, dictd::log_message);
  return options.stdio ? dictd::serve_stdio(options, &library)
                       : dictd::serve_network(options, &library);
}

// navu-dictd: serves basic-knowledge dictionaries over the DICT protocol.
#include <cstdio>
#include <string>

#include "dictd/command_line.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  navu::dictd::ServerOptions options;
  std::string error;
  switch (navu::dictd::parse_command_line(argc, argv, &options, &error)) {
    case navu::dictd::CommandLine::kHelp:
      std::fputs(navu::dictd::usage_text().c_str(), stdout);
      return 0;
    case navu::dictd::CommandLine::kVersion:
      std::printf("%s %s\n", navu::dictd::kProgramName, navu::kVersion);
      return 0;
    case navu::dictd::CommandLine::kError:
      std::fprintf(stderr, "%s: %s\n%s", navu::dictd::kProgramName, error.c_str(),
                   navu::dictd::usage_text().c_str());
      return 2;
    case navu::dictd::CommandLine::kServe:
      break;
  }
  std::fprintf(stderr, "%s: serving is not built yet\n", navu::dictd::kProgramName);
  return 1;
}

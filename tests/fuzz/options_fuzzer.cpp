// SPDX-License-Identifier: MIT
// Fuzz target: the option parser over arbitrary option strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is split at NUL bytes into several option strings, as NAVUOPT
  // and the arguments would deliver them.
  std::string input(reinterpret_cast<const char*>(data), size);
  navu::Settings settings;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    const char* text = input.c_str() + start;
    if (navu::parse_option_string(&settings, text) != 0) std::abort();
    start = end + 1;
  }
  // A list-file name is the default or lies inside the parsed text.
  if (settings.has_list_file) {
    const char* name = settings.list_file_name.data();
    bool inside = name >= input.c_str() &&
                  name + settings.list_file_name.size() <= input.c_str() + input.size();
    if (!inside && settings.list_file_name != navu::kDefaultListFile) std::abort();
    if (settings.list_file_name.find(' ') != std::string_view::npos) std::abort();
  }
  return 0;
}

// SPDX-License-Identifier: MIT
// navu-export's command line:
//
//   navu-export --format stardict|yomitan|dictd [--output DIR|FILE] [options] DICTIONARY...
//
// Options may stand anywhere, in their usual forms ("-f dictd", "-fdictd",
// "--format=dictd", "--format dictd"); "--" ends them. Help and version win
// wherever they stand; otherwise the first mistake is an error, said in
// one line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utf8/detect_encoding.h"

namespace navu::exporter {

enum class Format { kNone, kStarDict, kYomitan, kDictd };

struct ExportOptions {
  Format format = Format::kNone;
  std::string output;  // empty: the current directory
  bool force = false;
  bool quiet = false;
  bool json = false;
  bool compress = true;
  bool html = true;         // StarDict: --stardict-type h (m: plain text)
  bool dictd_conf = false;  // print the line for dictd.conf
  std::string url;          // dictd: 00-database-url
  std::optional<TextEncoding> encoding;  // --encoding: every dictionary's; else told by its bytes
  unsigned jobs = 0;        // 0: one per processor
  std::vector<std::string> names;
};

enum class ExportCommand { kExport, kHelp, kVersion, kError };

ExportCommand parse_export_command_line(int argc, const char* const* argv, ExportOptions* options,
                                        std::string* error);

// The format's name, as --format takes it.
const char* format_name(Format format);

// The usage text of --help, lines ending in "\n".
std::string export_usage_text();

}  // namespace navu::exporter

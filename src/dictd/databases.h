// SPDX-License-Identifier: MIT
// The databases: one per dictionary file, in navu's order (the names in
// the list file, then the arguments), each name tried as given and with
// ".DIC" appended. A database is named after its file, without the
// directory and the ".DIC" (in any case), in lower case: WAVE.DIC is
// "wave". Everything here happens at start-up, before anything listens,
// and again when the dictionaries are reloaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictd/command_line.h"
#include "dictd/request.h"
#include "platform/text_file.h"
#include "utf8/detect_encoding.h"

namespace navu::dictd {

// The lines of a dictionary's preamble, read from the start of the open
// file: every line up to and including the first one that begins with "-"
// (at most kPreambleLineLimit of them are kept). Returns false when the file
// has no such line: it is no dictionary then.
constexpr std::size_t kPreambleLineLimit = 1000;
bool read_preamble(TextFile* file, std::vector<std::string>* lines);

// A database's short description: the first preamble line that is not
// empty, without the "-" line; `fallback` when there is none.
std::string_view description_of(const std::vector<std::string>& preamble,
                                 std::string_view fallback);

// The database name for the file at `path`.
std::string database_name_for(std::string_view path);

// Whether a database name can go on the wire as a DICT atom and be told
// apart from the virtual databases: not empty, UTF-8, without blanks,
// control characters, quotes or backslashes, and not "*" or "!".
bool valid_database_name(std::string_view name);

// Opens every dictionary the options name and reads its preamble. Returns
// false with *error saying why when the list file or a dictionary cannot
// be opened, a file holds no dictionary, a name is invalid or taken, or an
// encoding is told for a database that is not served.
bool load_databases(const ServerOptions& options, std::vector<DatabaseFile>* databases,
                    std::string* error);

}  // namespace navu::dictd

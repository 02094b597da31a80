// SPDX-License-Identifier: MIT
// dictd's database: NAME.index and NAME.dict.dz (or NAME.dict), as dictd
// serves them.
//
// - .dict: the header entries first (00-database-utf8, -short with the
//   title, -info with the description, -url), then one article per key
//   (article_text.h: links in braces), in the order of the keys' first
//   entries.
// - .index: a line per key, "FOLDED TAB OFFSET TAB LENGTH TAB KEY", the
//   numbers in dictd's base 64 and the fourth column only where the key
//   differs from its folded form; a line more for each reading that folds
//   otherwise than its key, pointing at the same article. Sorted by the
//   bytes of the folded forms, as dictd's binary search on UTF-8 databases
//   compares them.
// - The folded form is dictd's own for UTF-8 databases: each character the
//   C library counts as a space becomes a blank, each letter or digit is
//   lower-cased by the C library, everything else is dropped (under a UTF-8
//   locale). A key that folds to nothing cannot be looked up in dictd: its
//   entries are left out, and said so.
// - Articles past 4 GiB are refused (a .dict.dz holds less anyway).
// Memory: besides the keys, 8 bytes per key for the places, the readings
// that fold otherwise than their keys, and a number per index line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "navu-export/export_report.h"
#include "navu-export/glossary.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

std::vector<std::string> dictd_file_names(const std::string& base);

bool write_dictd(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                 ExportReport* report, std::string* problem);

// dictd's folded form of UTF-8 text. False when no UTF-8 locale can be had.
bool dictd_fold(std::string_view utf8, std::string* folded);

// A number in dictd's base 64: the digits A-Z a-z 0-9 + /, most
// significant first, "A" for 0.
std::string dictd_number(std::uint64_t value);

}  // namespace navu::exporter

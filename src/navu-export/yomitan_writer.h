// SPDX-License-Identifier: MIT
// Yomitan: one zip (zip_archive.h) of JSON banks, as Yomitan imports it.
//
// - term_bank_1.json, term_bank_2.json, ...: at most 10,000 terms each, in
//   file order; every entry is a term of its own (homonyms too, with their
//   own sequence numbers), the eight-item array of the format: the key, the
//   reading (empty without one), no tags, no rules, score 0, the article as
//   structured content, the sequence number, no term tags. The article is
//   the entry's lines as navu-utf8 prints them, a block each (the headword
//   line bold), blanks kept; each link a link that looks its key up.
// - index.json: format 3, the title and description, sourceLanguage "ja",
//   sequenced, and a revision taken from the banks' text, which changes
//   whenever what the dictionary holds does.
// The same dictionary gives the same bytes: the banks in order, fixed
// times in the zip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "navu-export/export_report.h"
#include "navu-export/glossary.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

constexpr std::size_t kTermsPerBank = 10000;

bool write_yomitan(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                   const std::string& zip_name, ExportReport* report, std::string* problem);

// `text` as a JSON string, quotes included.
void append_json_string(std::string_view text, std::string* out);

// The link target Yomitan looks a word up with: "?query=WORD&wildcards=off",
// the word's bytes that a query cannot hold as they are percent-encoded.
std::string yomitan_link(std::string_view key);

}  // namespace navu::exporter

// SPDX-License-Identifier: MIT
// StarDict: NAME.ifo, NAME.idx, NAME.syn (when there are readings) and
// NAME.dict.dz (or NAME.dict), as sdcv, GoldenDict and KOReader read them.
//
// - .dict: one article per key (article_text.h), HTML (type "h") or plain
//   text ("m"), in the order of the keys' first entries.
// - .idx: for each key, the word (NUL-terminated UTF-8), the article's
//   offset and size as 32-bit big-endian numbers, sorted the way the
//   readers search it: ASCII letters folded, ties by bytes (a wrong order
//   makes a binary search miss words). 32-bit offsets only, which every
//   reader takes: more than 4 GiB of articles is refused.
// - .syn: each reading that is no key itself, and the number of its key's
//   .idx row, sorted the same way. (Readers look a word up among the
//   synonyms first: a synonym that is also a key would hide that key's own
//   article.)
// - Words of 256 bytes or more (the readers' limit) are cut at a character
//   boundary, and said so.
// - .ifo: the magic line, version=2.4.2, the counts, the title, the
//   description (line feeds as <br>) and sametypesequence; LF only.
#pragma once

#include <string>

#include "navu-export/export_report.h"
#include "navu-export/glossary.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

// The names of the files the export may write or replace, for
// OutputSet::prepare.
std::vector<std::string> stardict_file_names(const std::string& base);

bool write_stardict(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                    ExportReport* report, std::string* problem);

// The readers' order of words: ASCII letters compared as small letters,
// then, between words equal so, bytes.
int stardict_compare(std::string_view a, std::string_view b);

// The longest prefix of `word` shorter than 256 bytes that ends on a UTF-8
// character boundary.
std::string_view stardict_word(std::string_view word);

}  // namespace navu::exporter

// SPDX-License-Identifier: MIT
// Gathers the entries of each key into one article of the article file
// (dict_data.h), for StarDict and dictd, while the dictionary is read once
// from start to end. An article is OPEN, its entries' texts in file order
// with BETWEEN between them, and CLOSE.
//
// Entries whose key's entries follow one another (most, and every key with
// one entry) are written where they come. The entries of a scattered key
// (glossary.h) go to a scratch file first, with their place and length;
// finish() writes their articles behind all others, from the scratch file.
// Memory: 16 bytes for each entry of a scattered key; never the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "navu-export/dict_data.h"
#include "navu-export/glossary.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

struct ArticleStyle {
  std::string_view open;
  std::string_view between;
  std::string_view close;
};

class ArticleAssembler {
 public:
  // Called for each article written: its key, and where it lies in the
  // article file.
  using Written = std::function<void(std::uint32_t key, std::uint64_t offset, std::uint64_t size)>;

  // `scratch` is an open descriptor (the assembler owns it) named
  // `scratch_name` in messages.
  ArticleAssembler(DictData* data, const Glossary* glossary, ArticleStyle style, int scratch,
                   const std::string& scratch_name, Written written);

  // The text of the next entry in file order, of the key `key`.
  void add(std::uint32_t key, std::string_view text);
  // False once a write has failed.
  bool ok() const { return data_->ok() && scratch_.ok(); }

  // Closes the last article and writes those of the scattered keys.
  // False with *problem set when the scratch file fails.
  bool finish(std::string* problem);

 private:
  struct Part {
    std::uint32_t key;
    std::uint32_t size;
    std::uint64_t at;  // in the scratch file
  };
  void close_open();

  DictData* data_;
  const Glossary* glossary_;
  ArticleStyle style_;
  OutputFile scratch_;
  Written written_;
  std::uint32_t open_key_ = KeyTable::kNone;
  std::uint64_t open_at_ = 0;
  std::vector<Part> parts_;
};

}  // namespace navu::exporter

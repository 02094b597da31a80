// SPDX-License-Identifier: MIT
// The headword index of one dictionary: every headword line's offset and
// key, in file order, and two orders of the keys, one by their caseless
// form and one by their fuzzy form (key_rule.h). A look-up finds the keys
// whose form equals the word's (or begins with it) by binary search and
// gives them in file order; the caller checks each with key_matches_rule,
// exactly as a scan checks every key, so an index answers as a scan does.
//
// Built from the file as the reader reads it (headword_walk.h); the file
// stays where it is and entries are read from their offsets. Its arrays
// live in pages of their own, cut to their size once built (page_array.h),
// so that what it holds is what the process holds for it. Nothing
// changes an index once built: many threads may use it at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictd/key_rule.h"
#include "dictd/page_array.h"
#include "platform/text_file.h"

namespace navu::dictd {

class HeadwordIndex {
 public:
  // Indexes the freshly opened file. Null when the file holds no
  // dictionary, `stop` (may be null) was set, or memory ran out.
  static std::unique_ptr<HeadwordIndex> build(TextFile* file,
                                              const std::atomic<bool>* stop = nullptr);

  std::size_t size() const { return offsets_.size(); }
  std::int64_t offset(std::size_t i) const { return offsets_[i]; }
  std::string_view key(std::size_t i) const {
    return std::string_view(keys_.data() + key_starts_[i], key_starts_[i + 1] - key_starts_[i]);
  }

  // The headwords that may match `word` under `rule`. With `all` set, every
  // headword is a candidate (the word's form is shared by so many keys that
  // walking them all is as quick); else `ordinals` holds them in file order.
  struct Candidates {
    bool all = false;
    std::vector<std::uint32_t> ordinals;
  };
  Candidates candidates(KeyRule rule, std::string_view word) const;

  // Bytes held.
  std::size_t memory() const;

 private:
  HeadwordIndex() = default;
  // The candidates of the `lev` rule (KeyRule::kNearby).
  Candidates nearby(std::string_view word) const;
  const PageArray<std::uint32_t>& order(KeyRule rule) const {
    return is_fuzzy_rule(rule) ? fuzzy_order_ : caseless_order_;
  }

  PageArray<std::int64_t> offsets_;
  PageArray<char> keys_;                   // the keys, one after another
  PageArray<std::uint32_t> key_starts_;    // where each begins, and the end
  PageArray<std::uint32_t> caseless_order_;
  PageArray<std::uint32_t> fuzzy_order_;
};

}  // namespace navu::dictd

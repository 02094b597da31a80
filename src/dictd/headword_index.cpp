// SPDX-License-Identifier: MIT
#include "dictd/headword_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "dict/format.h"
#include "dict/headword_walk.h"
#include "utf8/cp932_map.h"

namespace navu::dictd {
namespace {

// Keys go through pieces, so a form never needs more room than this.
constexpr std::size_t kFormRoom = kLineBufferSize;

// A set of candidates larger than this share of all headwords is walked
// whole, in file order, instead of being sorted.
constexpr std::size_t kWalkAllShare = 8;

class Collector final : public HeadwordVisitor {
 public:
  Collector(PageArray<std::int64_t>* offsets, PageArray<char>* keys,
            PageArray<std::uint32_t>* starts)
      : offsets_(offsets), keys_(keys), starts_(starts) {}

  bool headword(std::int64_t offset, std::string_view text) override {
    const std::string_view key = key_of(headword_text(text));
    if (keys_->size() + key.size() > std::numeric_limits<std::uint32_t>::max() ||
        offsets_->size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
      overflow = true;
      return false;
    }
    offsets_->push_back(offset);
    starts_->push_back(static_cast<std::uint32_t>(keys_->size()));
    keys_->append(key.data(), key.size());
    // In its characters' own codes, as words are: a character that has
    // several codes is found whichever the file holds it in.
    use_own_codes(keys_->data() + keys_->size() - key.size(), key.size());
    return true;
  }

  bool overflow = false;

 private:
  PageArray<std::int64_t>* offsets_;
  PageArray<char>* keys_;
  PageArray<std::uint32_t>* starts_;
};

// The first eight bytes of a form, as a number that orders as the bytes
// do; forms hold no NUL, so padding with zeros keeps the order.
std::uint64_t head_of(std::string_view form) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = head << 8 | (i < form.size() ? static_cast<unsigned char>(form[i]) : 0u);
  }
  return head;
}

// Sorts the headwords by their forms under `rule`, ties in file order. What
// it takes on the way lives in pages that go back once it is done.
PageArray<std::uint32_t> sorted_by_form(KeyRule rule, const PageArray<char>& keys,
                                        const PageArray<std::uint32_t>& starts) {
  const std::size_t count = starts.size() - 1;
  PageArray<char> forms;
  forms.resize(keys.size());
  PageArray<std::uint32_t> form_starts;
  form_starts.resize(count + 1);
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    form_starts[i] = static_cast<std::uint32_t>(length);
    const std::string_view key(keys.data() + starts[i], starts[i + 1] - starts[i]);
    length += rule_form(rule, key, forms.data() + length);  // never longer than the key
  }
  form_starts[count] = static_cast<std::uint32_t>(length);
  struct Item {
    std::uint64_t head;
    std::uint32_t ordinal;
  };
  PageArray<Item> items;
  items.resize(count);
  auto form = [&](std::uint32_t i) {
    return std::string_view(forms.data() + form_starts[i], form_starts[i + 1] - form_starts[i]);
  };
  for (std::uint32_t i = 0; i < count; ++i) items[i] = {head_of(form(i)), i};
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    const int order = form(a.ordinal).compare(form(b.ordinal));
    return order != 0 ? order < 0 : a.ordinal < b.ordinal;
  });
  PageArray<std::uint32_t> order;
  order.resize(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = items[i].ordinal;
  order.shrink_to_fit();
  return order;
}

}  // namespace

std::unique_ptr<HeadwordIndex> HeadwordIndex::build(TextFile* file,
                                                    const std::atomic<bool>* stop) {
  try {
    std::unique_ptr<HeadwordIndex> index(new HeadwordIndex);
    Cp932Encoder own_codes;  // made, for use_own_codes
    own_codes.usable();
    Collector collector(&index->offsets_, &index->keys_, &index->key_starts_);
    if (walk_headwords(file, &collector, stop) != WalkEnd::kEnd || collector.overflow) {
      return nullptr;
    }
    index->key_starts_.push_back(static_cast<std::uint32_t>(index->keys_.size()));
    index->offsets_.shrink_to_fit();
    index->keys_.shrink_to_fit();
    index->key_starts_.shrink_to_fit();
    // The two orders are independent: one is sorted on a thread of its own.
    std::thread fuzzy([&index]() {
      try {
        index->fuzzy_order_ = sorted_by_form(KeyRule::kFuzzy, index->keys_, index->key_starts_);
      } catch (const std::bad_alloc&) {
        index->fuzzy_order_ = {};
      }
    });
    index->caseless_order_ = sorted_by_form(KeyRule::kCaseless, index->keys_, index->key_starts_);
    fuzzy.join();
    if (index->fuzzy_order_.size() != index->size()) return nullptr;
    return index;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;  // no thread for the second order
  }
}

HeadwordIndex::Candidates HeadwordIndex::candidates(KeyRule rule, std::string_view word) const {
  Candidates found;
  char word_room[kFormRoom];
  std::string word_form_copy;
  std::string_view word_form;
  if (word.size() <= sizeof word_room) {
    word_form = std::string_view(word_room, rule_form(rule, word, word_room));
  } else {
    word_form_copy = rule_form(rule, word);
    word_form = word_form_copy;
  }
  const bool prefix = is_prefix_rule(rule);
  // The form of key i, compared with the word's form: how it orders, and
  // whether it begins with it.
  auto compare = [&](std::uint32_t i, bool* begins) {
    char room[kFormRoom];
    const std::string_view key_form(room, rule_form(rule, key(i), room));
    *begins = key_form.starts_with(word_form);
    return key_form.compare(word_form);
  };
  const PageArray<std::uint32_t>& sorted = order(rule);
  // First: the first key whose form is not below the word's.
  auto first = std::partition_point(sorted.begin(), sorted.end(), [&](std::uint32_t i) {
    bool begins;
    return compare(i, &begins) < 0;
  });
  // Then the run of keys whose forms equal it (begin with it, for prefixes).
  auto last = std::partition_point(first, sorted.end(), [&](std::uint32_t i) {
    bool begins;
    const int order = compare(i, &begins);
    return prefix ? begins : order == 0;
  });
  const std::size_t count = static_cast<std::size_t>(last - first);
  if (count > size() / kWalkAllShare && count > 64) {
    found.all = true;
    return found;
  }
  found.ordinals.assign(first, last);
  if (prefix) std::sort(found.ordinals.begin(), found.ordinals.end());
  return found;
}

std::size_t HeadwordIndex::memory() const {
  return offsets_.bytes() + keys_.bytes() + key_starts_.bytes() + caseless_order_.bytes() +
         fuzzy_order_.bytes() + sizeof(*this);
}

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dictd/headword_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include <span>

#include "dict/format.h"
#include "sjis/char_unit.h"
#include "sjis/edit_distance.h"
#include "sjis/normalize.h"
#include "dict/headword_walk.h"
#include "utf8/cp932_map.h"

namespace navu::dictd {
namespace {

// Keys go through pieces, so a form never needs more room than this.
constexpr std::size_t kFormRoom = kLineBufferSize;

// A set of candidates larger than this share of all headwords is walked
// whole, in file order, instead of being sorted.
constexpr std::size_t kWalkAllShare = 8;

// The longest word, in units, whose `lev` candidates are searched for.
constexpr std::size_t kNearbyLongestSearched = 32;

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
  if (rule == KeyRule::kNearby) return nearby(word);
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

namespace {

// The bytes of a folded unit, as a fuzzy form holds it.
void append_unit(std::string* form, CharUnit unit) {
  if ((unit >> 8) != 0) form->push_back(static_cast<char>(unit >> 8));
  form->push_back(static_cast<char>(unit & 0xFF));
}

std::string form_of(std::span<const CharUnit> units) {
  std::string form;
  for (CharUnit unit : units) append_unit(&form, unit);
  return form;
}

constexpr char kVoicedMark = '\xDE';
constexpr char kSemiVoicedMark = '\xDF';

}  // namespace

// A key within one edit of the word W (folded units w0 ... wn-1) shares
// some first units P = w0 ... wi-1 with it, and then, in its fuzzy form,
// holds the rest of W with wi dropped, or wi and wi+1 swapped (forms that
// are known, found by binary search), or some unit x and then the rest of
// W from wi+1 (x in place of wi) or from wi (x added). The units that
// follow P in the keys are found by walking the run of forms that begin
// with P from one character to the next: a character is a lead byte and
// the byte behind it, or one byte, which a voiced or semi-voiced mark may
// follow within its unit. Each is a run of its own in the order, and in
// it the two forms x may make are looked for, again by binary search. So
// the search takes about as many steps as there are characters after each
// beginning of W, rather than one per headword; what it brings up is
// checked unit by unit by the caller, as a scan checks every key.
HeadwordIndex::Candidates HeadwordIndex::nearby(std::string_view word) const {
  Candidates found;
  std::vector<CharUnit> units;
  fold_units(word, &units);
  // The search takes time with the square of the word's length: a long
  // word has every headword checked instead, most of them by length alone.
  if (units.size() > kNearbyLongestSearched) {
    found.all = true;
    return found;
  }
  const PageArray<std::uint32_t>& sorted = fuzzy_order_;
  using Iterator = const std::uint32_t*;
  // The first `most` bytes of key i's fuzzy form (all of it when shorter):
  // each comparison below looks at no more, however long the key.
  auto form = [this](std::uint32_t i, std::size_t most, char* room) {
    const std::string_view text = key(i);
    std::size_t position = 0;
    std::size_t length = 0;
    while (length < most) {
      const CharUnit unit = next_unit(text, &position);
      if (unit == 0) break;
      const CharUnit folded = normalize_unit(unit);
      if ((folded >> 8) != 0) room[length++] = static_cast<char>(folded >> 8);
      room[length++] = static_cast<char>(folded & 0xFF);
    }
    return std::string_view(room, std::min(length, most));
  };
  // The run of [from, to) whose forms begin with `prefix`.
  auto beginning_with = [&](Iterator from, Iterator to, std::string_view prefix) {
    char room[kFormRoom];
    const std::size_t most = prefix.size();
    const Iterator first = std::partition_point(
        from, to, [&](std::uint32_t i) { return form(i, most, room) < prefix; });
    auto begins = [&](std::uint32_t i) { return form(i, most, room) == prefix; };
    // Runs are mostly short: gallop to the end rather than halve the rest.
    std::size_t step = 1;
    Iterator last = first;
    while (static_cast<std::size_t>(to - last) > step && begins(*(last + step))) {
      last += step;
      step *= 2;
    }
    const Iterator bound = static_cast<std::size_t>(to - last) > step ? last + step + 1 : to;
    return std::pair{first, std::partition_point(last, bound, begins)};
  };
  // The forms in [from, to) that are `whole`.
  auto add_equal = [&](Iterator from, Iterator to, std::string_view whole) {
    char room[kFormRoom];
    const std::size_t most = whole.size() + 1;
    const Iterator first = std::partition_point(
        from, to, [&](std::uint32_t i) { return form(i, most, room) < whole; });
    for (Iterator at = first; at != to && form(*at, most, room) == whole; ++at) {
      found.ordinals.push_back(*at);
    }
  };
  const std::size_t n = units.size();
  const std::span<const CharUnit> all(units);
  // Every candidate begins with w0 ... wi-1 for the i of its edit: no i
  // beyond the longest beginning of W that some form has needs looking at.
  std::size_t reach = 0;
  for (std::string before; reach < n;) {
    append_unit(&before, units[reach]);
    const auto [from, to] = beginning_with(sorted.begin(), sorted.end(), before);
    if (from == to) break;
    ++reach;
  }
  // The word itself, and w_i dropped or w_i and w_i+1 swapped.
  add_equal(sorted.begin(), sorted.end(), form_of(all));
  for (std::size_t i = 0; i < n && i <= reach; ++i) {
    std::string dropped = form_of(all.first(i));
    dropped += form_of(all.subspan(i + 1));
    add_equal(sorted.begin(), sorted.end(), dropped);
    if (i + 1 < n && units[i] != units[i + 1]) {
      std::string swapped = form_of(all.first(i));
      append_unit(&swapped, units[i + 1]);
      append_unit(&swapped, units[i]);
      swapped += form_of(all.subspan(i + 2));
      add_equal(sorted.begin(), sorted.end(), swapped);
    }
  }
  // Some x in place of w_i, or added before it.
  for (std::size_t i = 0; i <= reach; ++i) {
    const std::string before = form_of(all.first(i));
    const std::string replaced_rest = i < n ? form_of(all.subspan(i + 1)) : std::string();
    const std::string rest = form_of(all.subspan(i));
    auto [at, end] = beginning_with(sorted.begin(), sorted.end(), before);
    char room[kFormRoom];
    // Forms that are `before` alone come first: no unit follows.
    at = std::partition_point(at, end, [&](std::uint32_t k) {
      return form(k, before.size() + 1, room).size() == before.size();
    });
    while (at != end) {
      const std::string_view next = form(*at, before.size() + 2, room).substr(before.size());
      const bool lead = is_sjis_lead(static_cast<unsigned char>(next[0]));
      const std::size_t length = lead && next.size() > 1 ? 2 : 1;
      const std::string character = before + std::string(next.substr(0, length));
      auto [run, run_end] = beginning_with(at, end, character);
      if (lead && length == 1) {
        // A lead byte that ends the key: the run is the forms that end
        // there, not the characters this byte begins in others.
        run_end = std::partition_point(run, run_end, [&](std::uint32_t k) {
          return form(k, character.size() + 1, room).size() == character.size();
        });
      }
      std::vector<std::string> xs = {character};
      if (length == 1) {
        xs.push_back(character + kVoicedMark);
        xs.push_back(character + kSemiVoicedMark);
      }
      for (const std::string& x : xs) {
        if (i < n) add_equal(run, run_end, x + replaced_rest);
        add_equal(run, run_end, x + rest);
      }
      at = run_end;
    }
  }
  std::sort(found.ordinals.begin(), found.ordinals.end());
  found.ordinals.erase(std::unique(found.ordinals.begin(), found.ordinals.end()),
                       found.ordinals.end());
  return found;
}

std::size_t HeadwordIndex::memory() const {
  return offsets_.bytes() + keys_.bytes() + key_starts_.bytes() + caseless_order_.bytes() +
         fuzzy_order_.bytes() + sizeof(*this);
}

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dict/raw_traces.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <unordered_map>
#include <cstdint>

#include "dict/format.h"
#include "platform/text_file.h"
#include "sjis/char_unit.h"
#include "sjis/normalize.h"

namespace navu {
namespace {

using Forms = std::vector<std::string>;

// The most raw strings a run of characters may be looked for as, and the
// most raw forms of one unit that a place is checked for.
constexpr std::size_t kMostStrings = 12;
constexpr std::size_t kMostForms = 64;

// How many of a word's units a place is checked for.
constexpr std::size_t kUnitsChecked = 32;

// The word's characters as the converter divides converted text, each with
// its raw forms; false when a character cannot be told (the word ends
// inside one, or holds bytes no character begins with) or has no raw form.
bool images_of(std::string_view text, TextConverter* converter, std::vector<Forms>* out) {
  out->clear();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = converter->image_size(text.substr(at));
    if (size == 0) return false;
    Forms forms;
    converter->raw_forms(text.substr(at, size), &forms);
    if (forms.empty()) return false;
    out->push_back(std::move(forms));
    at += size;
  }
  return true;
}

// Every unit of converted text (char_unit.h) that normalizes to `normal`,
// itself a normalized unit: by the facts in normalize.h, `normal` itself, a
// byte, or a lead byte from 0x81 to 0x83 and any byte.
std::vector<CharUnit> units_normalizing_to(CharUnit normal) {
  std::vector<CharUnit> units = {normal};
  for (unsigned b = 1; b < 256; ++b) {
    const auto unit = static_cast<CharUnit>(b);
    if (unit != normal && !is_sjis_lead(static_cast<unsigned char>(b)) && normalize_unit(unit) == normal) {
      units.push_back(unit);
    }
  }
  for (unsigned lead = kFirstChangedLead; lead <= kLastChangedLead; ++lead) {
    for (unsigned trail = 1; trail < 256; ++trail) {
      const auto unit = static_cast<CharUnit>(lead << 8 | trail);
      if (unit != normal && normalize_unit(unit) == normal) units.push_back(unit);
    }
  }
  return units;
}

// The raw forms of one unit of converted text: of its image, or of a byte
// and the sound mark behind it.
void unit_forms(CharUnit unit, TextConverter* converter, Forms* out) {
  char bytes[2] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  const bool wide = (unit >> 8) != 0;
  if (wide && !is_sjis_lead(static_cast<unsigned char>(bytes[0]))) {
    Forms first, mark;
    converter->raw_forms(std::string_view(bytes, 1), &first);
    converter->raw_forms(std::string_view(bytes + 1, 1), &mark);
    for (const std::string& a : first) {
      for (const std::string& b : mark) out->push_back(a + b);
    }
    return;
  }
  if (wide) {
    converter->raw_forms(std::string_view(bytes, 2), out);
  } else {
    converter->raw_forms(std::string_view(bytes + 1, 1), out);
  }
}

// The word's units, each with the raw forms of every unit that matches it
// fuzzily; false as images_of is.
bool fuzzy_units_of(std::string_view word, TextConverter* converter, std::vector<Forms>* out) {
  out->clear();
  std::size_t at = 0;
  for (;;) {
    const CharUnit unit = next_unit(word, &at);
    if (unit == 0) return at == word.size();
    // A lead byte at the word's end, or a byte of a kept form: no unit a
    // matching key begins with can be told.
    if ((unit >> 8) == 0 && is_sjis_lead(static_cast<unsigned char>(unit))) return false;
    Forms forms;
    unit_forms(unit, converter, &forms);
    for (const CharUnit other : units_normalizing_to(normalize_unit(unit))) {
      if (other != unit) unit_forms(other, converter, &forms);
    }
    if (forms.size() > kMostForms) return false;
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    if (forms.empty()) return false;
    out->push_back(std::move(forms));
  }
}

// The raw strings of a run of characters: one form of each, one behind the
// other; false when there would be more than kMostStrings.
bool strings_of(const std::vector<Forms>& run, std::vector<std::string>* out) {
  std::vector<std::string> strings = {""};
  for (const Forms& forms : run) {
    if (strings.size() * forms.size() > kMostStrings) return false;
    std::vector<std::string> longer;
    for (const std::string& s : strings) {
      for (const std::string& f : forms) longer.push_back(s + f);
    }
    strings = std::move(longer);
  }
  std::sort(strings.begin(), strings.end());
  strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
  *out = std::move(strings);
  return true;
}

// How often bytes and pairs of bytes stand in the sample, to weigh traces
// by: a string stands at most as often as its rarest pair. Pairs are
// counted for the strings asked about only (want() first, then count()),
// so that nothing large is made for a scan.
class SampleCounts {
 public:
  explicit SampleCounts(std::string_view sample) : sample_(sample) {
    for (unsigned char b : sample) ++bytes[b];
  }
  void want(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) wanted_.set(pair(s[i], s[i + 1]));
  }
  void count() {
    for (std::size_t i = 0; i + 1 < sample_.size(); ++i) {
      const std::uint16_t p = pair(sample_[i], sample_[i + 1]);
      if (wanted_.test(p)) ++pairs_[p];
    }
  }
  std::size_t of(std::string_view s) const {
    if (s.size() == 1) return bytes[static_cast<unsigned char>(s[0])];
    std::size_t least = SIZE_MAX;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      const auto found = pairs_.find(pair(s[i], s[i + 1]));
      least = std::min<std::size_t>(least, found != pairs_.end() ? found->second : 0);
    }
    return least;
  }
  std::size_t of(const std::vector<std::string>& strings) const {
    std::size_t n = 0;
    for (const std::string& s : strings) n += of(s);
    return n;
  }
  std::size_t bytes[256] = {};

 private:
  static std::uint16_t pair(char a, char b) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
  }
  std::string_view sample_;
  std::bitset<65536> wanted_;
  std::unordered_map<std::uint16_t, std::size_t> pairs_;
};

// The rarest run of a few characters of `images` that kMostStrings strings
// spell: its strings, how often they may stand in the sample, and the
// shortest one's length.
struct Run {
  std::vector<std::string> strings;
  std::size_t seen = SIZE_MAX;
  std::size_t bytes = 0;
};
Run rarest_run(const std::vector<Forms>& images, const SampleCounts& counts) {
  constexpr std::size_t kLongestRun = 8;
  constexpr std::size_t kRunStarts = 24;
  Run best;
  for (std::size_t from = 0; from < images.size() && from < kRunStarts; ++from) {
    for (std::size_t length = 1; length <= kLongestRun && from + length <= images.size(); ++length) {
      Run run;
      if (!strings_of({images.begin() + static_cast<std::ptrdiff_t>(from),
                       images.begin() + static_cast<std::ptrdiff_t>(from + length)},
                      &run.strings)) {
        break;
      }
      run.bytes = SIZE_MAX;
      for (const std::string& s : run.strings) run.bytes = std::min(run.bytes, s.size());
      run.seen = counts.of(run.strings);
      // Rarer, or as rare and longer.
      if (run.seen < best.seen || (run.seen == best.seen && run.bytes > best.bytes)) best = run;
    }
  }
  return best;
}

// Adds a unit of one or two bytes (the first two of `bytes`) to the
// choice, once; false when the choice is full.
bool add_unit(UnitChoice* choice, std::string_view bytes) {
  const bool wide = bytes.size() > 1;
  for (int k = 0; k < choice->count && k < kMaxEvidence; ++k) {
    if (choice->first[k] == static_cast<unsigned char>(bytes[0]) && choice->wide[k] == wide &&
        (!wide || choice->second[k] == static_cast<unsigned char>(bytes[1]))) {
      return true;
    }
  }
  if (choice->count < 0 || choice->count >= kMaxEvidence) return false;
  const auto k = static_cast<std::size_t>(choice->count);
  choice->first[k] = static_cast<unsigned char>(bytes[0]);
  choice->wide[k] = wide;
  choice->second[k] = wide ? static_cast<unsigned char>(bytes[1]) : 0;
  ++choice->count;
  return true;
}

// Marked units for the mark `mark` followed by the first four bytes of each
// of `after` (two units of two): the units of their first two bytes, the
// next units of the two behind those; as few as fit.
void mark_strings(MarkedUnits* marked, unsigned char mark, const std::vector<std::string>& after) {
  *marked = MarkedUnits{};
  marked->mark = mark;
  auto add = add_unit;
  bool next = true;
  for (const std::string& s : after) {
    if (s.size() < 4) next = false;
  }
  for (const std::string& s : after) {
    if (s.empty() || !add(&marked->units, std::string_view(s).substr(0, 2))) {
      marked->units.count = 0;  // too many to look for at once: any mark
      marked->next.count = 0;
      return;
    }
    if (next && !add(&marked->next, std::string_view(s).substr(2, 2))) next = false;
  }
  if (!next) marked->next.count = 0;
}

// The first four raw bytes of every way the forms can spell the word's
// beginning (the whole of a shorter word); false when there are too many.
bool beginnings(const std::vector<Forms>& units, std::vector<std::string>* out) {
  std::vector<std::string> done;
  std::vector<std::pair<std::string, std::size_t>> open = {{"", 0}};
  while (!open.empty()) {
    auto [have, next] = open.back();
    open.pop_back();
    if (have.size() >= 4 || next == units.size()) {
      done.push_back(have.substr(0, 4));
      if (done.size() > 4 * kMostStrings) return false;
      continue;
    }
    for (const std::string& form : units[next]) open.push_back({have + form, next + 1});
  }
  std::sort(done.begin(), done.end());
  done.erase(std::unique(done.begin(), done.end()), done.end());
  *out = std::move(done);
  return true;
}

// Passes over carriage returns that no line feed follows, which the
// reader drops, from raw[at] on; false where one before a line feed ends
// the line there.
bool skip_stray_returns(std::string_view raw, std::size_t* at) {
  while (*at < raw.size() && raw[*at] == '\r') {
    if (*at + 1 < raw.size() && raw[*at + 1] == '\n') return false;
    ++*at;
  }
  return true;
}

// Whether raw[at...] spells units[next...] (forms one behind the other,
// stray carriage returns between them), as far as `raw` shows; with `ends`,
// followed by the end of a key.
bool spells(const std::vector<Forms>& units, std::size_t next, std::string_view raw,
            std::size_t at, bool reaches_end, bool ends) {
  const bool in_line = skip_stray_returns(raw, &at);
  if (next == units.size()) {
    if (!ends || !in_line || at >= raw.size()) return true;
    const char c = raw[at];
    return c == ' ' || c == '\n' || c == '\0';
  }
  // A long word is checked as far as its first units.
  if (next == kUnitsChecked) return true;
  if (!in_line) return false;
  for (const std::string& form : units[next]) {
    const std::size_t shown = std::min(form.size(), raw.size() - std::min(at, raw.size()));
    if (raw.compare(std::min(at, raw.size()), shown, form, 0, shown) != 0) continue;
    if (shown < form.size()) return !reaches_end;  // the view ends inside the form
    if (spells(units, next + 1, raw, at + form.size(), reaches_end, ends)) return true;
  }
  return false;
}

// Whether `s` stands in `view` with its byte s[offset] at view[at], stray
// carriage returns between its bytes; true where the view shows too little
// to tell.
bool stands_around(std::string_view view, std::size_t at, const std::string& s,
                   std::size_t offset, bool reaches_end) {
  std::size_t r = at;
  for (std::size_t i = offset; i < s.size(); ++i) {
    if (!skip_stray_returns(view, &r)) return false;
    if (r >= view.size()) return !reaches_end;
    if (view[r] != s[i]) return false;
    ++r;
  }
  std::size_t q = at;
  for (std::size_t i = offset; i > 0; --i) {
    // A carriage return right before a byte of the string is a stray one.
    while (q > 0 && view[q - 1] == '\r') --q;
    if (q == 0) return true;  // before the view
    --q;
    if (view[q] != s[i - 1]) return false;
  }
  return true;
}

// A trace whose first compare lets a place of the sample through every
// kilobyte or more is looked for without branches on where it stands, and
// where the mark itself stands not much more often, by the mark alone
// first (as prepared_word.cpp decides it).
void weigh_trace(MarkedUnits* units, std::string_view sample) {
  if (units->units.count == 0 || sample.empty()) return;
  bool first[256] = {};
  for (int k = 0; k < units->units.count; ++k) first[units->units.first[k]] = true;
  std::size_t hits = 0, marks = 0;
  for (std::size_t i = 0; i + 1 < sample.size(); ++i) {
    if (static_cast<unsigned char>(sample[i]) != units->mark) continue;
    ++marks;
    hits += first[static_cast<unsigned char>(sample[i + 1])];
  }
  units->common = hits * 1024 >= sample.size();
  units->marks_alone = units->common && marks <= 2 * hits;
}

// How many places of `raw` can be judged for a trace that takes up to
// `span` bytes from its first: those whose bytes the view shows, or all of
// them at the file's end.
std::size_t judged(std::string_view raw, bool reaches_end, std::size_t span) {
  if (reaches_end) return raw.size();
  return raw.size() < span ? 0 : raw.size() - span + 1;
}

// Looks for `strings` (at most kMostStrings): one by its rarest byte that
// four bytes follow (or, in a shorter string, of all but its last) and the
// bytes behind it, several by a pair of bytes of each, its rarest in the
// sample (the only byte of a string of one).
bool set_strings(RawTraces* traces, const std::vector<std::string>& strings,
                 const SampleCounts& counts, std::string_view sample) {
  traces->strings = strings;
  traces->pairs = Evidence{};
  traces->pair_at.clear();
  traces->strays_apart = false;
  if (strings.size() == 1 && strings[0].size() >= 2) {
    const std::string& s = strings[0];
    const std::size_t last = s.size() >= 5 ? s.size() - 5 : s.size() - 2;
    std::size_t rarest = 0;
    for (std::size_t i = 1; i <= last; ++i) {
      if (counts.bytes[static_cast<unsigned char>(s[i])] < counts.bytes[static_cast<unsigned char>(s[rarest])]) {
        rarest = i;
      }
    }
    traces->string_mark = rarest;
    mark_strings(&traces->string_units, static_cast<unsigned char>(s[rarest]), {s.substr(rarest + 1)});
    traces->string_units.stray_returns = true;
    weigh_trace(&traces->string_units, sample);
    return true;
  }
  // A stray carriage return could split a pair.
  traces->strays_apart = true;
  for (const std::string& s : strings) {
    if (s.size() == 1) {
      traces->pairs.singles[traces->pairs.single_count++] = static_cast<unsigned char>(s[0]);
      traces->pair_at.push_back(0);
      continue;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      if (counts.of(std::string_view(s).substr(i, 2)) < counts.of(std::string_view(s).substr(best, 2))) best = i;
    }
    traces->pairs.pair_first[traces->pairs.pair_count] = static_cast<unsigned char>(s[best]);
    traces->pairs.pair_second[traces->pairs.pair_count++] = static_cast<unsigned char>(s[best + 1]);
    traces->pair_at.push_back(best);
  }
  return true;
}

// Marked units for "#" and the first unit's forms: each form's first two
// bytes (one for a form of one byte) as units, and as next units the bytes
// behind those, that is the rest of a longer form (two bytes of it at
// most) or the first bytes of the second unit's forms. False when they do
// not fit.
bool mark_first_units(MarkedUnits* marked, const std::vector<Forms>& units) {
  std::vector<std::string> heads, tails;
  bool tails_known = true;
  for (const std::string& form : units[0]) {
    heads.push_back(form.substr(0, 2));
    if (form.size() > 2) {
      tails.push_back(form.substr(2, 2));
    } else if (units.size() > 1) {
      for (const std::string& next : units[1]) tails.push_back(next.substr(0, 2));
    } else {
      tails_known = false;
    }
  }
  *marked = MarkedUnits{};
  marked->mark = static_cast<unsigned char>(kHeadwordMark);
  auto add_all = [](UnitChoice* choice, std::vector<std::string> bytes) {
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    if (bytes.size() > static_cast<std::size_t>(kMaxEvidence)) return false;
    for (const std::string& b : bytes) {
      if (!add_unit(choice, b)) return false;
    }
    return true;
  };
  if (!add_all(&marked->units, heads)) return false;
  if (!tails_known || !add_all(&marked->next, tails)) marked->next.count = 0;
  return true;
}

// How many places of the sample the units find.
std::size_t places_in(const MarkedUnits& units, std::string_view sample) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < sample.size(); ++n) {
    at += find_marked_unit(sample.data() + at, sample.size() - at, units) + 1;
  }
  return n - 1;
}

void prepare_headwords(RawTraces* traces, const Settings& settings, std::string_view word,
                       TextConverter* converter, std::string_view sample) {
  std::vector<Forms> units;
  if (!(settings.fuzzy ? fuzzy_units_of(word, converter, &units) : images_of(word, converter, &units))) {
    return;
  }
  // A key ends where the word does, unless the word fills its piece and
  // the piece's end cuts the key.
  traces->key_ends = !settings.prefix_match && word.size() + 2 < kPieceLimit;
  // "#" and the first four bytes of every way the word can begin (two
  // units of two), or "#" and the first unit's forms with what follows
  // them; whichever finds fewer places in the sample. Neither: any "#".
  std::vector<std::string> starts;
  MarkedUnits by_start, by_unit;
  const bool have_start = beginnings(units, &starts) && !starts.empty();
  if (have_start) mark_strings(&by_start, static_cast<unsigned char>(kHeadwordMark), starts);
  const bool have_unit = mark_first_units(&by_unit, units);
  // A stray carriage return among the bytes behind the "#" may hide them.
  by_start.stray_returns = by_unit.stray_returns = true;
  if (have_start && by_start.units.count > 0 &&
      (!have_unit || places_in(by_start, sample) <= places_in(by_unit, sample))) {
    traces->headword = by_start;
  } else if (have_unit) {
    traces->headword = by_unit;
  } else {
    traces->headword = MarkedUnits{};
    traces->headword.mark = static_cast<unsigned char>(kHeadwordMark);
  }
  weigh_trace(&traces->headword, sample);
  // The key's own trace, a rare run of its characters (kanji, mostly),
  // where that finds fewer places than the "#" does: a matching key's
  // headword line holds it behind a "#".
  SampleCounts counts(sample);
  for (const Forms& forms : units) {
    for (const std::string& form : forms) counts.want(form);
  }
  counts.count();
  const Run run = rarest_run(units, counts);
  if (run.strings.size() == 1 && run.strings[0].size() >= 2) {
    RawTraces own;
    own.full_text = true;
    set_strings(&own, run.strings, counts, sample);
    if (places_in(own.string_units, sample) < places_in(traces->headword, sample)) {
      traces->by_trace = true;
      traces->strings = own.strings;
      traces->string_units = own.string_units;
      traces->string_mark = own.string_mark;
    }
  }
  traces->key_forms = std::move(units);
  traces->usable = true;
}

void prepare_full_text(RawTraces* traces, std::string_view word, TextConverter* converter,
                       std::string_view sample) {
  // The characters wholly inside a match: the word's images from its first
  // byte on, and, where that byte can be the second of a two-byte image,
  // from its second on. The word's end may cut its last image.
  auto whole = [converter](std::string_view text, std::vector<Forms>* out) {
    for (std::size_t end = text.size(); end > 0 && end + TextConverter::kLongestImage > text.size(); --end) {
      if (images_of(text.substr(0, end), converter, out)) return !out->empty();
    }
    return false;
  };
  std::vector<Forms> from_first, from_second;
  if (!whole(word, &from_first)) return;
  const auto b0 = static_cast<unsigned char>(word[0]);
  bool may_follow = (b0 >= 0x40 && b0 <= 0x7E) || (b0 >= 0x80 && b0 <= 0xFC);
  if (may_follow && word.size() == 2 && is_sjis_lead(static_cast<unsigned char>(word[1]))) {
    // One two-byte character, its second byte a lead byte: the characters
    // whose images begin with that byte.
    traces->follows = true;
    traces->follow_lead = static_cast<unsigned char>(word[1]);
    traces->follow_trail = b0;
    traces->converter = converter;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const char image[2] = {word[1], static_cast<char>(trail)};
      Forms forms;
      converter->raw_forms(std::string_view(image, 2), &forms);
      for (const std::string& form : forms) {
        if (form.size() < 2) return;
        traces->follow_pairs.add(static_cast<unsigned char>(form[0]), static_cast<unsigned char>(form[1]));
      }
    }
    may_follow = false;
  }
  if (may_follow && (word.size() < 2 || !whole(word.substr(1), &from_second))) return;
  SampleCounts counts(sample);
  for (const std::vector<Forms>* images : {&from_first, &from_second}) {
    for (const Forms& forms : *images) {
      for (const std::string& form : forms) counts.want(form);
    }
    // And the pairs across neighbouring characters.
    for (std::size_t i = 0; i + 1 < images->size(); ++i) {
      for (const std::string& a : (*images)[i]) {
        for (const std::string& b : (*images)[i + 1]) {
          const char across[2] = {a.back(), b.front()};
          counts.want(std::string_view(across, 2));
        }
      }
    }
  }
  counts.count();
  Run run = rarest_run(from_first, counts);
  if (may_follow) {
    // Where the second way's characters end as the first's do, a run of
    // those serves both; else one run of each.
    Run shared;
    for (std::size_t i = 1; i < from_first.size() && i <= from_second.size(); ++i) {
      if (!std::equal(from_second.end() - static_cast<std::ptrdiff_t>(i), from_second.end(),
                      from_first.end() - static_cast<std::ptrdiff_t>(i))) {
        break;
      }
      shared = rarest_run({from_first.end() - static_cast<std::ptrdiff_t>(i), from_first.end()}, counts);
    }
    const Run other = rarest_run(from_second, counts);
    if (!shared.strings.empty() && (other.strings.empty() || shared.seen <= run.seen + other.seen)) {
      run = shared;
    } else {
      if (run.strings.empty() || other.strings.empty()) return;
      run.strings.insert(run.strings.end(), other.strings.begin(), other.strings.end());
      std::sort(run.strings.begin(), run.strings.end());
      run.strings.erase(std::unique(run.strings.begin(), run.strings.end()), run.strings.end());
    }
  }
  if (run.strings.empty() || run.strings.size() > kMostStrings) return;
  if (!set_strings(traces, run.strings, counts, sample)) return;
  traces->usable = true;
}

}  // namespace

void prepare_raw_traces(RawTraces* traces, const Settings& settings, std::string_view word,
                        TextConverter* converter, std::string_view sample) {
  *traces = RawTraces{};
  traces->full_text = settings.full_text;
  if (word.empty() || converter == nullptr) return;
  if (!settings.full_text) {
    prepare_headwords(traces, settings, word, converter, sample);
  } else if (!settings.fuzzy) {
    prepare_full_text(traces, word, converter, sample);
  }
}

std::size_t find_raw_trace(const RawTraces& traces, std::string_view raw, bool reaches_end,
                           std::size_t* checked) {
  if (!traces.full_text && !traces.by_trace) {
    if (traces.headword.units.count == 0) {
      *checked = raw.size();
      const void* mark = std::memchr(raw.data(), kHeadwordMark, raw.size());
      return mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - raw.data())
                             : raw.size();
    }
    // "#" and at most four bytes behind it.
    *checked = judged(raw, reaches_end, 5);
    return find_marked_unit(raw.data(), raw.size(), traces.headword);
  }
  std::size_t place = raw.size();
  *checked = raw.size();
  if (traces.pair_at.empty() && !traces.strings.empty()) {
    // The mark and at most four bytes behind it.
    *checked = judged(raw, reaches_end, 5);
    place = find_marked_unit(raw.data(), raw.size(), traces.string_units);
  } else if (!traces.strings.empty()) {
    *checked = judged(raw, reaches_end, 2);
    place = find_evidence(raw.data(), raw.size(), traces.pairs);
  }
  return place;
}

std::size_t find_raw_follow(const RawTraces& traces, std::string_view raw, bool reaches_end,
                            std::size_t* checked) {
  *checked = judged(raw, reaches_end, 2);
  return find_pair_in_set(raw.data(), raw.size(), traces.follow_pairs);
}

namespace {

// Whether a trace string stands around view[at], where find_raw_trace found
// one of its bytes.
bool string_stands(const RawTraces& traces, std::string_view view, std::size_t at, bool reaches_end) {
  if (traces.pair_at.empty()) {
    return stands_around(view, at, traces.strings[0], traces.string_mark, reaches_end);
  }
  for (std::size_t i = 0; i < traces.strings.size(); ++i) {
    const std::string& s = traces.strings[i];
    const std::size_t offset = traces.pair_at[i];
    // The pair (or byte) found must be this string's.
    if (view[at] != s[offset]) continue;
    if (s.size() > 1 && (at + 1 >= view.size() || view[at + 1] != s[offset + 1])) continue;
    if (stands_around(view, at, s, offset, reaches_end)) return true;
  }
  return false;
}

// The raw length of the character whose first byte is `b`, as UTF-8 holds
// it (1 for a byte that begins none).
std::size_t raw_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

}  // namespace

bool raw_follow_holds(const RawTraces& traces, std::string_view view, std::size_t at,
                      bool reaches_end) {
  char image[TextConverter::kLongestImage];
  std::size_t used = 0;
  if (view.size() - at < raw_length(static_cast<unsigned char>(view[at])) && !reaches_end) return true;
  if (traces.converter->convert(view.data() + at, view.size() - at, image, &used) != 2 ||
      static_cast<unsigned char>(image[0]) != traces.follow_lead) {
    return false;
  }
  std::size_t end = at;
  while (end > 0 && view[end - 1] == '\r') --end;
  // The character before: from the last byte before `end` that is no
  // continuation byte, where the character it begins ends at `end` (a
  // character never takes in a byte that begins one, so reading from the
  // line's start comes to it too); else a byte that is no character.
  for (std::size_t k = 1; k <= TextConverter::kLongestCharacter; ++k) {
    if (k > end) return true;  // it begins before the view
    const auto b = static_cast<unsigned char>(view[end - k]);
    if ((b & 0xC0) == 0x80) continue;
    if (traces.converter->convert(view.data() + end - k, k, image, &used) != 2 || used != k) return false;
    return static_cast<unsigned char>(image[1]) == traces.follow_trail;
  }
  return false;
}

bool raw_trace_holds(const RawTraces& traces, std::string_view view, std::size_t at,
                     bool reaches_end) {
  if (traces.full_text) return string_stands(traces, view, at, reaches_end);
  if (!traces.by_trace) return spells(traces.key_forms, 0, view, at + 1, reaches_end, traces.key_ends);
  if (!string_stands(traces, view, at, reaches_end)) return false;
  // The key's trace: a "#" must stand before it in its line, and where the
  // only one begins the line, the key behind it must may match.
  const std::size_t line = at == 0 ? 0 : [&] {
    const void* feed = ::memrchr(view.data(), '\n', at);
    return feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - view.data()) + 1 : 0;
  }();
  const std::string_view before = view.substr(line, at - line);
  const std::size_t mark = before.find(kHeadwordMark);
  if (mark == std::string_view::npos) return line == 0;  // the line may begin before the view
  if (before.find(kHeadwordMark, mark + 1) != std::string_view::npos) return true;
  if (before.find_first_not_of('\r') != mark || line == 0) return true;
  return spells(traces.key_forms, 0, view, line + mark + 1, reaches_end, traces.key_ends);
}

const MarkedUnits* raw_traced_units(const RawTraces& traces) {
  if (!traces.usable || traces.follows) return nullptr;
  if (!traces.full_text && !traces.by_trace) {
    return traces.headword.units.count > 0 ? &traces.headword : nullptr;
  }
  return traces.pair_at.empty() ? &traces.string_units : nullptr;
}

}  // namespace navu

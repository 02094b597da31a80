// SPDX-License-Identifier: MIT
#include "navu-export/glossary.h"

#include <algorithm>
#include <array>

#include "dict/format.h"
#include "sjis/char_unit.h"

namespace navu::exporter {
namespace {

// Most bytes of description taken from the preamble.
constexpr std::size_t kDescriptionLimit = 64 * 1024;

// The character is one CP932 unit of one or two bytes: カ is 83 4A, so code is 0x834A. 0x837F is
// left out because 0x7F is never a second byte.
bool is_kana(std::string_view text, std::size_t at, std::size_t size) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (size == 1) return byte(0) >= 0xA6 && byte(0) <= 0xDF;  // half-width katakana
  const unsigned code = byte(0) << 8 | byte(1);
  return (code >= 0x829F && code <= 0x82F1) ||                     // hiragana
         (code >= 0x8340 && code <= 0x8396 && code != 0x837F) ||   // katakana
         code == 0x815B ||                                          // the long vowel mark
         (code >= 0x8152 && code <= 0x8155);                        // iteration marks
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

// Works backwards from the end. In "辞書 [じしょ] (2)" the number goes first, then "]" must be last,
// the kana are walked back to "[", and a blank and a headword must stand before that. The result
// じしょ is a view into `text`; it is empty where the pattern does not hold.
std::string_view headword_reading(std::string_view text) {
  // The units from the start, so that no second byte of a two-byte
  // character is taken for a bracket.
  std::array<std::uint16_t, kLineBufferSize + 1> starts;
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size() && units < kLineBufferSize;) {
    starts[units++] = static_cast<std::uint16_t>(at);
    at += is_sjis_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  }
  // One start more than there are units, so that unit() can take the end of the last one from it.
  starts[units] = static_cast<std::uint16_t>(text.size());
  const auto unit = [&](std::size_t i) {
    return text.substr(starts[i], starts[i + 1] - starts[i]);
  };
  std::size_t end = units;  // units [0, end) are left to look at
  const auto drop_blanks = [&] {
    while (end > 0 && unit(end - 1) == " ") --end;
  };
  drop_blanks();
  // A homonym number behind the reading: " (2)".
  if (end > 0 && unit(end - 1) == ")") {
    std::size_t i = end - 1;
    while (i > 0 && unit(i - 1).size() == 1 && unit(i - 1)[0] >= '0' && unit(i - 1)[0] <= '9') --i;
    // At least one digit is required: "()" is no homonym number and stays, and the line then has
    // no reading.
    if (i < end - 1 && i >= 2 && unit(i - 1) == "(" && unit(i - 2) == " ") {
      end = i - 2;
      drop_blanks();
    }
  }
  if (end == 0 || unit(end - 1) != "]") return {};
  std::size_t open = end - 1;
  while (open > 0 && is_kana(text, starts[open - 1], unit(open - 1).size())) --open;
  // "[" behind a blank, with kana in between and a headword before.
  if (open == end - 1 || open < 3 || unit(open - 1) != "[" || unit(open - 2) != " ") return {};
  // " [かな]" has only blanks before the bracket, so there is no headword to read.
  if (trim_blanks(text.substr(0, starts[open - 2])).empty()) return {};
  return text.substr(starts[open], starts[end - 1] - starts[open]);
}

Glossary::Glossary() = default;

Glossary::~Glossary() {
  // Set only after open_converter() succeeded, so a failed open() leaves nothing to close here.
  if (converter_open_) close_converter(&converter_);
}

std::string Glossary::utf8(std::string_view cp932) { return pieces_.utf8(cp932); }

// The offset is taken before the read, so start is where the piece begins. Each call reads into
// the same buffer, so a line must be used or copied before the next one. At the end of the file
// have is false and line is empty.
bool Glossary::Cursor::next() {
  start = tell_text_file(file);
  Piece piece;
  have = read_piece(file, buffer, &piece);
  line = have ? piece.text() : std::string_view();
  return have;
}

void Glossary::report(const Progress& progress, const Cursor& cursor, std::size_t* count) const {
  // The caller keeps the count; only every 4096th piece calls back, and an empty file would divide
  // by zero below.
  if (!progress || ++*count % 4096 != 0 || size_ == 0) return;
  progress(std::min(1.0, static_cast<double>(cursor.start) / static_cast<double>(size_)));
}

// The first of two readings: it takes the title, the description and the keys, and
// for_each_entry() later goes over the body again with all keys known. Keys and counts are added
// to without being cleared, so an object takes one dictionary.
bool Glossary::open(const std::string& file, std::optional<TextEncoding> encoding,
                    std::string* problem, std::string* doubt, const Progress& progress) {
  file_ = file;
  OpenOptions options;
  options.encoding = encoding;
  const OpenedDictionary opened = open_dictionary_file(&text_, file, options);
  *doubt = describe_doubt(opened.decision);
  if (opened.problem != DictionaryProblem::kNone) {
    *problem = file + ": " + describe_problem(opened);
    return false;
  }
  if (!open_converter(&converter_, Encoding::kUtf8, Encoding::kShiftJis)) {
    *problem = "this system cannot convert from CP932 to UTF-8";
    return false;
  }
  converter_open_ = true;
  encoding_ = opened.encoding;
  size_ = opened.size;
  pieces_.start(&converter_, encoding_);

  // Not advanced until the preamble is done: it shares text_ and buffer_ with the loop below,
  // which needs the raw pieces.
  Cursor cursor{&text_, buffer_, {}, 0, false};
  // The preamble, up to and including the piece that closes it.
  std::vector<std::string> preamble;
  std::size_t preamble_bytes = 0;
  bool line_open = false;  // the last piece did not end its line
  for (;;) {
    Piece piece;
    if (!read_piece(&text_, buffer_, &piece)) {
      *problem = file + ": no line closes the preamble";
      return false;
    }
    if (closes_preamble(std::string_view(piece.data, piece.size))) break;
    // Reading goes on past the limit, as the closing line still has to be found; the text is
    // merely dropped. The test comes before the piece is added, so the last one kept may exceed
    // the limit.
    if (preamble_bytes >= kDescriptionLimit) {
      description_shortened_ = true;
      continue;
    }
    const std::string text = pieces_.piece(piece.text());
    preamble_bytes += text.size() + 1;
    if (line_open && !preamble.empty()) {
      preamble.back() += text;
    } else {
      preamble.push_back(text);
    }
    line_open = !piece.ends_line;
  }
  // start_second_reading() seeks back to this place.
  body_start_ = tell_text_file(&text_);
  // The first line that is not blank is the title; the rest loses its blank lines at both ends but
  // keeps those inside. "", "T", "", "a", "", "b", "" gives the title "T" and the description "a",
  // an empty line, "b".
  std::size_t first = 0;
  while (first < preamble.size() && trim_blanks(preamble[first]).empty()) ++first;
  if (first < preamble.size()) title_ = std::string(trim_blanks(preamble[first]));
  std::size_t last = preamble.size();
  while (last > first + 1 && trim_blanks(preamble[last - 1]).empty()) --last;
  std::size_t from = first + 1;
  while (from < last && trim_blanks(preamble[from]).empty()) ++from;
  for (std::size_t i = from; i < last; ++i) {
    if (!description_.empty()) description_ += '\n';
    description_ += preamble[i];
  }

  // The headword lines: every piece after the preamble that begins with "#".
  // A key's entries are scattered when one of them does not come right
  // behind the one before it.
  std::size_t count = 0;
  // Both lists, and scattered_, are indexed by key number and grow by one per new key, which
  // relies on keys_ numbering the keys 0, 1, 2 in the order they are added.
  std::vector<std::uint32_t> last_entry;  // by key: the number of its last entry
  std::vector<std::uint32_t> members;     // by key: how many entries it has
  std::uint32_t entry = 0;
  while (cursor.next()) {
    report(progress, cursor, &count);
    if (!is_headword_line(cursor.line)) continue;
    const std::string_view key = key_of(headword_text(cursor.line));
    if (key.empty()) {
      left_out_.push_back({utf8(cursor.line), "its key is empty"});
      continue;
    }
    bool added = false;
    const std::uint32_t id = keys_.add(utf8(key), &added);
    if (id == KeyTable::kNone) {
      *problem = file + ": too many keys to export";
      return false;
    }
    if (added) {
      last_entry.push_back(entry);
      members.push_back(0);
      scattered_.push_back(false);
    } else if (last_entry[id] + 1 != entry && !scattered_[id]) {
      scattered_[id] = true;
      // The earlier entries are counted at once when the first gap shows, the current one below.
      // For the keys A, A, B, A the fourth entry adds 2 here and then 1, so all three of A are
      // counted.
      scattered_entries_ += members[id];
    }
    last_entry[id] = entry;
    ++members[id];
    if (scattered_[id]) ++scattered_entries_;
    // Every unit of a reading is kana: three bytes in UTF-8.
    const std::string_view reading = headword_reading(headword_text(cursor.line));
    if (!reading.empty()) {
      ++readings_;
      for (std::size_t at = 0; at < reading.size(); reading_bytes_ += 3) {
        at += is_sjis_lead(static_cast<unsigned char>(reading[at])) ? 2 : 1;
      }
    }
    ++entry;
    ++entries_;
  }
  keys_.compact();
  return true;
}

// The link's place is in bytes of the converted UTF-8 text, and so is what the line keeps. Lines
// are reused between entries, so the fields that mark a link are reset before anything else.
void Glossary::fill_line(std::string_view cp932, Line* line) {
  PieceLink link;
  line->text = pieces_.piece(cp932, &link);
  line->link_key = KeyTable::kNone;
  line->unresolved = false;
  if (link.empty()) return;
  // A word cut inside a character is no key, whatever key its whole
  // characters spell.
  const std::uint32_t id =
      link.cut ? KeyTable::kNone
               : keys_.find(std::string_view(line->text).substr(link.begin, link.end - link.begin));
  if (id == KeyTable::kNone) {
    line->unresolved = true;
    ++unresolved_;
    return;
  }
  line->link_key = id;
  line->link_at = link.begin;
  line->link_size = link.end - link.begin;
  ++links_;
}

// Expects the cursor on a headword line and leaves it on the line that ended the entry, or at the
// end of the file with have false. The key stays kNone if it was not seen in the first reading.
void Glossary::read_entry(Cursor* cursor, Entry* entry) {
  entry->offset = cursor->start;
  const std::string_view text = headword_text(cursor->line);
  entry->key = keys_.find(utf8(key_of(text)));
  entry->reading.clear();
  const std::string_view reading = headword_reading(text);
  if (!reading.empty()) pieces_.append(reading, &entry->reading);
  entry->count = 0;
  for (;;) {
    // store only grows, which spares allocations; lines past count are left from earlier entries
    // and must not be read.
    if (entry->count == entry->store.size()) entry->store.emplace_back();
    fill_line(cursor->line, &entry->store[entry->count++]);
    if (!cursor->next() || ends_entry(cursor->line)) return;
  }
}

void Glossary::skip_entry(Cursor* cursor) {
  while (cursor->next() && !ends_entry(cursor->line)) {
  }
}

// The counts start from zero, so going over the entries twice does not double them. A body without
// lines is no failure: the cursor then has nothing and the caller's loop does not run.
bool Glossary::start_second_reading(Cursor* cursor) {
  links_ = 0;
  unresolved_ = 0;
  pieces_.start(&converter_, encoding_);
  if (!seek_text_file(&text_, body_start_)) return false;
  cursor->next();
  return true;
}

// Visits the entries in file order, numbered from 1. One Entry is reused for all, so a visitor
// must copy what it wants to keep. False means a failed seek, a key that is not in the table, or a
// visitor that asked to stop.
bool Glossary::for_each_entry(const EntryVisitor& visit, const Progress& progress) {
  Cursor cursor{&text_, buffer_, {}, 0, false};
  if (!start_second_reading(&cursor)) return false;
  Entry entry;
  std::uint32_t sequence = 0;
  std::size_t count = 0;
  while (cursor.have) {
    report(progress, cursor, &count);
    if (!is_headword_line(cursor.line)) {
      cursor.next();
      continue;
    }
    // The same test as in open(), so entries already listed as left out take no number here
    // either.
    if (key_of(headword_text(cursor.line)).empty()) {
      skip_entry(&cursor);
      continue;
    }
    // The cursor is already on the next line to look at afterwards, so the loop does not advance
    // it itself.
    read_entry(&cursor, &entry);
    if (entry.key == KeyTable::kNone) return false;  // the file changed under us
    entry.sequence = ++sequence;
    if (!visit(entry)) return false;
  }
  return true;
}

}  // namespace navu::exporter

// SPDX-License-Identifier: MIT
// A dictionary as the export formats see it: the mapping shared by every
// writer. It reads the dictionary the way navu-utf8 does (the same opening,
// the same reader rules, the same conversion to UTF-8), twice:
//
// - open() reads the headword lines only, for the keys: each entry's key is
//   the key the reader matches (format.h's key rule, on the Shift_JIS bytes
//   before conversion), and keys are numbered in the order first met. The
//   preamble gives the title (its first line that is not empty) and the
//   description (the lines after that one).
// - for_each_entry() reads the entries again, in file order, with their
//   lines in UTF-8 exactly as navu-utf8 prints them; each line that refers
//   with "→" to a word that is a key of the dictionary carries the link's
//   place in its text and the key's number. The file is read from start to
//   end each time, never sought in: a UTF-8 file is converted once a pass.
// - scattered() tells the keys whose entries do not all stand one right
//   behind the other, which the writers gather into one article
//   (article_assembler.h).
//
// A headword whose text ends in bracketed text (behind a blank, before
// nothing but blanks or a homonym number) that is all kana has that text as
// its reading. An entry whose key is empty is left out, and said so.
//
// Memory: the keys (key_table.h) and a bit or two per key; never the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "navu-export/key_table.h"
#include "platform/text_file.h"
#include "utf8/converter.h"
#include "utf8/dictionary_file.h"
#include "utf8/piece_text.h"

namespace navu::exporter {

struct Line {
  std::string text;  // UTF-8, as navu-utf8 prints it (without the line feed)
  // A link: text[link_at, link_at + link_size) is the key `link_key` (the
  // word behind the line's "→"). link_key is KeyTable::kNone without one.
  std::uint32_t link_key = KeyTable::kNone;
  std::size_t link_at = 0;
  std::size_t link_size = 0;
  // The line refers to a word ("→" as a whole character, a key behind it)
  // that is no key of the dictionary: kept as text.
  bool unresolved = false;
};

struct Entry {
  std::uint32_t key = KeyTable::kNone;
  std::uint32_t sequence = 0;  // 1 for the first entry exported, in file order
  std::int64_t offset = 0;     // where its headword line begins, in the reader's bytes
  std::string reading;         // UTF-8; empty without one
  // The lines, the headword line first.
  std::span<const Line> lines() const { return {store.data(), count}; }

  std::vector<Line> store;  // reused from entry to entry
  std::size_t count = 0;    // lines of `store` in use
};

struct LeftOut {
  std::string headword;  // the headword line, UTF-8
  std::string reason;
};

// The reading of a headword text (Shift_JIS, "#" not included), or an
// empty view.
std::string_view headword_reading(std::string_view text);

class Glossary {
 public:
  Glossary();
  ~Glossary();
  Glossary(const Glossary&) = delete;
  Glossary& operator=(const Glossary&) = delete;

  // Called now and then with the share of the work done, 0 to 1.
  using Progress = std::function<void(double)>;

  // Opens the file (in the encoding told, or the one its bytes tell) and
  // reads its keys. False with *problem set ("FILE: REASON") when it cannot
  // be read; *doubt says, when its bytes leave the encoding in doubt, how
  // it was read.
  bool open(const std::string& file, std::optional<TextEncoding> encoding, std::string* problem,
            std::string* doubt, const Progress& progress = {});

  const std::string& title() const { return title_; }
  const std::string& description() const { return description_; }
  bool description_shortened() const { return description_shortened_; }
  const KeyTable& keys() const { return keys_; }
  std::size_t entries() const { return entries_; }  // entries with a key
  const std::vector<LeftOut>& left_out() const { return left_out_; }
  std::uint64_t size() const { return size_; }

  // The second reading. The visitor returns false to stop (then so does
  // the call, returning false). Each returns false too when the file can
  // no longer be read as it was.
  using EntryVisitor = std::function<bool(const Entry&)>;
  bool for_each_entry(const EntryVisitor& visit, const Progress& progress = {});

  // Whether the entries of `key` do not all follow one another in the file.
  bool scattered(std::uint32_t key) const { return scattered_[key]; }
  // How many entries belong to scattered keys; how many have a reading,
  // and the bytes of those readings in UTF-8 (for writers to make room).
  std::size_t scattered_entries() const { return scattered_entries_; }
  std::size_t readings() const { return readings_; }
  std::size_t reading_bytes() const { return reading_bytes_; }

  // Gives back the memory for finding keys by their text, once no more
  // reading is to come.
  void finish_reading() { keys_.drop_lookup(); }

  // What the second reading counted.
  std::size_t links() const { return links_; }
  std::size_t unresolved() const { return unresolved_; }

  // The text in UTF-8.
  std::string utf8(std::string_view cp932);

 private:
  // The file read piece by piece: the current piece's text and where it
  // began; `have` is false at the end of the file.
  struct Cursor {
    TextFile* file;
    char* buffer;
    std::string_view line;
    std::int64_t start = 0;
    bool have = false;
    bool next();
  };
  // Reads the entry whose headword line the cursor holds into *entry, up
  // to the line that ends it, which the cursor then holds (or the end).
  void read_entry(Cursor* cursor, Entry* entry);
  // Passes over the entry the cursor holds.
  void skip_entry(Cursor* cursor);
  void fill_line(std::string_view cp932, Line* line);
  bool start_second_reading(Cursor* cursor);
  void report(const Progress& progress, const Cursor& cursor, std::size_t* count) const;

  std::string file_;
  TextFile text_;
  TextEncoding encoding_ = TextEncoding::kShiftJis;
  Converter converter_;
  bool converter_open_ = false;
  PieceText pieces_;  // the pieces of the reading under way, in UTF-8
  std::uint64_t size_ = 0;
  std::int64_t body_start_ = 0;  // where the first piece after the preamble begins
  std::string title_;
  std::string description_;
  bool description_shortened_ = false;
  KeyTable keys_;
  std::size_t entries_ = 0;
  std::vector<LeftOut> left_out_;
  std::vector<bool> scattered_;
  std::size_t scattered_entries_ = 0;
  std::size_t readings_ = 0;
  std::size_t reading_bytes_ = 0;
  std::size_t links_ = 0;
  std::size_t unresolved_ = 0;
  char buffer_[kLineBufferSize];
};

}  // namespace navu::exporter

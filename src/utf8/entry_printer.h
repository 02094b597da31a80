// SPDX-License-Identifier: MIT
// What navu-utf8 prints for the entries a scan hands over: text in UTF-8
// (header lines in bold and matches highlighted when in colour), or one
// JSON object for each entry (shared/entry_json.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dict/entry_sink.h"
#include "dict/settings.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"
#include "shared/entry_json.h"
#include "utf8/converter.h"
#include "utf8/dictionary_file.h"
#include "utf8/piece_text.h"

namespace navu {

struct PrintStyle {
  bool json = false;
  bool color = false;
  bool count_only = false;  // entries are counted, nothing is printed
};

// One scan's dictionary and word.
struct ScanTarget {
  std::string name;  // the dictionary's name
  std::string file;  // its file, as opened
  TextEncoding encoding = TextEncoding::kShiftJis;
  TextFile* reading = nullptr;  // the file the reader reads
  // JSON: the same file opened once more, which follows the reader to
  // tell where each entry begins.
  TextFile* follower = nullptr;
  std::string_view word;  // Shift_JIS, as the reader compares it
  std::string word_utf8;  // the same word in UTF-8
  bool is_reference = false;  // the word came from a "→" line
};

class EntryPrinter final : public EntrySink {
 public:
  EntryPrinter(const Settings* settings, PrintStyle style, Converter* from_shift_jis,
               TextWriter* out)
      : settings_(settings), style_(style), from_shift_jis_(from_shift_jis), out_(out) {}

  // Around one scan. With `most` (0: no limit), the scan ends before the
  // entry that would pass that many in it.
  void begin(const ScanTarget* target, std::size_t most = 0);
  void end();

  // Whether any entry was printed (or counted); the entries of the last
  // scan.
  bool printed() const { return printed_; }
  std::size_t entries() const { return entries_; }

  void header(std::string_view display_name) override;
  bool line(LineKind kind, std::string_view text) override;

 private:
  void text_line(LineKind kind, std::string_view text);
  void start_record(std::string_view headword_line);
  void flush_record();

  const Settings* settings_;
  PrintStyle style_;
  Converter* from_shift_jis_;
  TextWriter* out_;
  const ScanTarget* target_ = nullptr;
  bool printed_ = false;
  std::size_t entries_ = 0;
  std::size_t most_ = 0;
  bool key_matched_ = false;  // the current entry's key matched the word
  bool record_open_ = false;
  EntryRecord record_;
  std::string buffer_;
  PieceText pieces_;  // the scan's pieces in UTF-8
};

// Where the piece that ends at `end` begins, in the file `follower`
// (positioned at a piece start at or before it, and moved on to it). The
// reader's file stands at `end` right after handing out a headword line,
// so this is where that line begins.
std::int64_t start_of_piece_ending_at(TextFile* follower, std::int64_t end);

}  // namespace navu

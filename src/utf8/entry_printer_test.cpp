// SPDX-License-Identifier: MIT
#include "utf8/entry_printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sjis_literal.h"
#include "utf8/highlight.h"

namespace navu {
namespace {

using navu::testing::sj;

// The follower must find the start of every piece the reader hands out,
// whatever lies between: carriage returns anywhere, long lines cut into
// pieces, NULs, and stretches longer than one look ahead.
TEST(EntryPrinter, TheFollowerFindsWherePiecesBegin) {
  const std::string long_line(3000, 'x');
  const std::string far(70 * 1024, 'y');
  const std::vector<std::string> texts = {
      "a\nbb\n#c\n",
      "\r\r#a\r\n\r\n#b\r\r\n",
      "#a\n" + long_line + "\n#b\n" + long_line + "#c\n",
      std::string(1022, 'z') + "\r\r\r#d\n#e",
      far + "\n" + far + "\n#f\n" + std::string("nul\0nul\n", 8) + far + "#g",
      "\n\n\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    auto reader = std::make_unique<TextFile>();
    open_text_memory(reader.get(), text);
    std::vector<std::int64_t> starts, ends;
    char buffer[kLineBufferSize];
    Piece piece;
    for (;;) {
      const std::int64_t start = tell_text_file(reader.get());
      if (!read_piece(reader.get(), buffer, &piece)) break;
      starts.push_back(start);
      ends.push_back(tell_text_file(reader.get()));
    }
    ASSERT_FALSE(starts.empty());
    // Every piece in turn, and every third one (the follower skipping more).
    for (std::size_t step : {1u, 3u}) {
      auto follower = std::make_unique<TextFile>();
      open_text_memory(follower.get(), text);
      for (std::size_t i = 0; i < starts.size(); i += step) {
        EXPECT_EQ(start_of_piece_ending_at(follower.get(), ends[i]), starts[i]) << i;
      }
    }
  }
}

TEST(Highlight, KeySpansAndOccurrencesAsTheReaderCompares) {
  Settings exact, prefix, fuzzy, fuzzy_prefix;
  prefix.prefix_match = true;
  fuzzy.fuzzy = true;
  fuzzy_prefix.fuzzy = fuzzy_prefix.prefix_match = true;
  struct KeyCase {
    const Settings* settings;
    const char* word;
    const char* key;
    Span span;  // in the key's Shift_JIS bytes
  };
  const KeyCase keys[] = {
      {&exact, "カード", "カード", {0, 6}},
      {&exact, "カー", "カード", {0, 0}},       // no match
      {&prefix, "カー", "カード", {0, 4}},
      {&fuzzy, "かーど", "ｶｰﾄﾞ", {0, 4}},       // the voiced mark is part of its unit
      {&fuzzy_prefix, "か", "ｶｰﾄﾞ", {0, 1}},
      {&fuzzy_prefix, "ｶｰﾄﾞ", "カードリーダー", {0, 6}},
      {&prefix, "", "カード", {0, 0}},          // the empty word: nothing to show
  };
  for (const KeyCase& c : keys) {
    EXPECT_EQ(matched_key_span(*c.settings, sj(c.word), sj(c.key)), c.span) << c.word << " " << c.key;
  }
  struct LineCase {
    const Settings* settings;
    const char* word;
    const char* line;
    std::vector<Span> spans;
  };
  const LineCase lines[] = {
      {&exact, "装置", "記憶装置と装置", {{4, 8}, {10, 14}}},
      {&exact, "aa", "aaaa", {{0, 2}, {2, 4}}},           // none overlapping
      {&fuzzy, "カード", "磁気ｶｰﾄﾞ、かーど", {{4, 8}, {10, 16}}},
      {&fuzzy, "cpu", "ＣＰＵとCPU", {{0, 6}, {8, 11}}},
      {&exact, "", "text", {}},
  };
  for (const LineCase& c : lines) {
    EXPECT_EQ(word_occurrences(*c.settings, sj(c.line), sj(c.word)), c.spans) << c.word << " " << c.line;
  }
  // Bytes that the reader finds inside characters are not shown: "ー"
  // across the end of "メ" and a "[".
  EXPECT_EQ(word_occurrences(exact, "\x83\x81\x5b", "\x81\x5b"), std::vector<Span>{});
}

}  // namespace
}  // namespace navu

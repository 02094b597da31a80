// SPDX-License-Identifier: MIT
#include "dict/reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dict/prepared_word.h"
#include "platform/byte_scan.h"
#include "platform/memory.h"
#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// The defaulted comparison covers all three members, so two scans agree only when status, printed
// bytes and word list, order included, are equal.
struct ScanResult {
  int status;
  std::string out;
  std::vector<std::string> words;  // the word list after the scan
  bool operator==(const ScanResult&) const = default;
};

// How a scan reads its file: the largest single read, the size of the view
// (the block a refill reads and the room kept in front of it), the widest
// instruction set the byte scans may use, and whether the bytes are looked
// at in place or copied by reads.
struct ReadSetup {
  std::size_t largest_read = SIZE_MAX;
  std::size_t block = kReadBlockSize;
  std::size_t kept = kLookAheadLimit;
  VectorSet vectors = VectorSet::kAvx512;
  bool in_place = true;
  std::int64_t reads_from = -1;  // in place, then read from this offset on
  std::int64_t maps_again_from = -1;  // and in place again from this one on
};

std::string describe(const ReadSetup& setup) {
  return "read size " + std::to_string(setup.largest_read) + ", view " +
         std::to_string(setup.block) + "+" + std::to_string(setup.kept) +
         (setup.vectors == VectorSet::kAvx512 ? ", widest scans"
          : setup.vectors == VectorSet::kAvx2 ? ", AVX2 scans"
                                              : ", baseline scans") +
         (setup.in_place ? ", in place" : ", copied") +
         (setup.reads_from >= 0 ? ", read from " + std::to_string(setup.reads_from) : "") +
         (setup.maps_again_from >= 0 ? ", in place again from " + std::to_string(setup.maps_again_from) : "");
}

// Scans `dictionary` for `word` once, with the fast paths on or off.
ScanResult scan_once(const std::string& dictionary, const std::string& word, Settings settings,
                     const ReadSetup& setup, unsigned shortcuts, bool whole_units) {
  auto file = std::make_unique<TextFile>();
  ReadHooks hooks;
  hooks.largest_read = setup.largest_read;
  hooks.block_size = setup.block;
  hooks.kept_room = setup.kept;
  hooks.in_place = setup.in_place;
  hooks.reads_from = setup.reads_from;
  hooks.maps_again_from = setup.maps_again_from;
  open_text_memory(file.get(), dictionary, hooks);
  limit_vectors(setup.vectors);
  auto out = std::make_unique<TextWriter>();
  ScanResult result;
  init_writer(out.get(), -1);
  out->capture = &result.out;
  WordList words;
  EXPECT_TRUE(start_word_list(&words, word));
  WriterSink sink(out.get());
  SearchContext context{&settings, &words, &sink, nullptr};
  context.shortcuts = shortcuts;
  context.whole_units = whole_units;
  result.status = scan_dictionary(context, &words.head, "D.DIC", file.get());
  limit_vectors(VectorSet::kAvx512);
  flush_writer(out.get());
  for (const WordNode* node = &words.head; node != nullptr; node = node->next) {
    result.words.emplace_back(node->word, node->length);
  }
  release_word_list(&words);
  EXPECT_EQ(allocations_outstanding(), 0u);
  return result;
}

// Scans `dictionary` for `word` and returns what was printed and what the
// word list holds, after checking that the scan gives the same with its
// fast paths switched off, and with the bytes in place or copied by reads.
ScanResult scan(const std::string& dictionary, const std::string& word, Settings settings,
                std::size_t read_limit = SIZE_MAX, bool whole_units = false,
                std::initializer_list<unsigned> also = {}) {
  ReadSetup setup;
  setup.largest_read = read_limit;
  ReadSetup copied = setup;
  copied.in_place = false;
  // The reference run is the simplest path: shortcut mask 0 and bytes copied by reads. The
  // caller's read limit applies here as well as in the runs compared with it.
  ScanResult plain = scan_once(dictionary, word, settings, copied, 0, whole_units);
  // Both sides of this comparison have the fast paths off, so a failure here points at how the
  // bytes are supplied and not at a shortcut.
  EXPECT_EQ(scan_once(dictionary, word, settings, setup, 0, whole_units), plain)
      << "bytes in place and copied differ: word " << ::testing::PrintToString(word);
  for (const ReadSetup& way : {setup, copied}) {
    EXPECT_EQ(scan_once(dictionary, word, settings, way, kAllShortcuts, whole_units), plain)
        << "fast paths and plain reading differ: word " << ::testing::PrintToString(word)
        << ", " << describe(way);
  }
  for (unsigned shortcuts : also) {
    EXPECT_EQ(scan_once(dictionary, word, settings, setup, shortcuts, whole_units), plain)
        << "fast paths " << shortcuts << " and plain reading differ: word "
        << ::testing::PrintToString(word);
  }
  // Callers compare the plain result with their fixed text; the checks above carry that verdict
  // over to the fast paths. One call therefore costs at least four scans.
  return plain;
}

// Expects text with bare line feeds: "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Sets three switches and leaves the others, such as fuzzy and quiet_mask, at their defaults for
// the caller to change.
Settings with(bool prefix, bool full_text, bool references = false) {
  Settings settings;
  settings.prefix_match = prefix;
  settings.full_text = full_text;
  settings.follow_references = references;
  return settings;
}

// The "#" line above the "--" line belongs to the preamble and must not be found. Entries end in
// both possible ways: "#apple" at an empty line, which leaves the line with "apple too" outside
// any entry, and "#apricot" directly at the next "#" line.
const std::string kDictionary = crlf(
    "A free preamble.\n"
    "#not an entry\n"
    "-- end of preamble --\n"
    "#apple\n"
    "a fruit\n"
    "red or green\n"
    "\n"
    "lines outside any entry, apple too\n"
    "#apricot\n"
    "another fruit\n"
    "#banana (1)\n"
    "a yellow fruit, not an apple\n"
    "\n"
    "#banana (2)\n"
    "a second banana\n"
    "\n"
    "#cherry\n"
    "small, apple-like? no\n"
    "apple again\n");

TEST(ReaderTest, PrintsMatchingEntriesUnderOneHeader) {
  struct Case {
    const char* name;
    std::string word;
    Settings settings;
    std::string out;
  };
  // The full text row for "apple" covers several rules at once. "#banana (1)" matches only in its
  // body, yet is printed from its headword on; "#cherry" matches in two lines, yet is printed
  // once; the line outside the entries matches and is not printed. In the homonym row, "banana"
  // finds "#banana (1)" and "#banana (2)" because the number does not count as part of the key.
  const Case cases[] = {
      {"exact", "apple", with(false, false), "--- D.DIC ---\n#apple\na fruit\nred or green\n"},
      {"absent", "fig", with(false, false), ""},
      {"not in the preamble", "not an entry", with(false, false), ""},
      {"prefix", "ap", with(true, false),
       "--- D.DIC ---\n#apple\na fruit\nred or green\n#apricot\nanother fruit\n"},
      {"homonyms", "banana", with(false, false),
       "--- D.DIC ---\n#banana (1)\na yellow fruit, not an apple\n#banana (2)\na second banana\n"},
      {"full text: printed whole and once, from the headword on", "apple", with(false, true),
       "--- D.DIC ---\n#apple\na fruit\nred or green\n"
       "#banana (1)\na yellow fruit, not an apple\n"
       "#cherry\nsmall, apple-like? no\napple again\n"},
      {"full text reaches the last line", "again", with(false, true),
       "--- D.DIC ---\n#cherry\nsmall, apple-like? no\napple again\n"},
      {"empty word, prefix: every entry", "", with(true, false),
       "--- D.DIC ---\n#apple\na fruit\nred or green\n#apricot\nanother fruit\n"
       "#banana (1)\na yellow fruit, not an apple\n#banana (2)\na second banana\n"
       "#cherry\nsmall, apple-like? no\napple again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of one byte split each CR LF pair, and reads of five bytes put the cuts at shifting
    // places in the lines; the output must not depend on either.
    for (std::size_t limit : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
      ScanResult result = scan(kDictionary, c.word, c.settings, limit);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, crlf(c.out));
    }
  }
}

TEST(ReaderTest, QuietMaskDropsTheHeaderLine) {
  Settings settings;
  // Bit 1 takes away the "--- D.DIC ---" line only; the entry's own lines are still printed.
  settings.quiet_mask = 1;
  EXPECT_EQ(scan(kDictionary, "apple", settings).out, crlf("#apple\na fruit\nred or green\n"));
  // The bits act independently: a mask without bit 1 leaves the header in place.
  settings.quiet_mask = 4;  // only messages
  EXPECT_EQ(scan(kDictionary, "apple", settings).out,
            crlf("--- D.DIC ---\n#apple\na fruit\nred or green\n"));
}

TEST(ReaderTest, WithoutTheClosingPreambleLineNothingIsRead) {
  // Without a line beginning with "-" the whole file counts as preamble, so the scan fails with -1
  // even though "#apple" is there. An empty file fails in the same way.
  EXPECT_EQ(scan("#apple\na fruit\n", "apple", Settings{}).status, -1);
  EXPECT_EQ(scan("", "apple", Settings{}).status, -1);
  // A preamble that is closed but followed by nothing is a valid dictionary without entries:
  // status 0 and no output, not even a header.
  ScanResult result = scan("-\n", "apple", Settings{});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST(ReaderTest, LineEndsCarriageReturnsAndTheEndMark) {
  struct Case {
    const char* name;
    std::string dictionary;
    std::string word;
    Settings settings;
    std::string out;
  };
  // A line is read in pieces of at most 1023 bytes, and each piece is handled and printed as a
  // line of its own. These 1500 bytes become pieces of 1023 and 477 bytes.
  const std::string long_line(1500, 'L');
  // The piece limit explains several rows. After exactly 1023 bytes only the line end is left,
  // which makes an empty second piece and so closes the entry. With 1020 bytes in front, "needle"
  // is cut into "nee" and "dle" and no piece contains it. The NUL row passes its length, 21,
  // because a string built from a plain literal would stop at the first NUL; its line beginning
  // with NUL has empty text, so the entry ends before "w".
  const Case cases[] = {
      {"bare line feeds", "-\n#a\nx\n", "a", Settings{}, "--- D.DIC ---\r\n#a\r\nx\r\n"},
      {"a lone CR joins the text around it", "-\r\n#a\rb\r\nx\r\r\n", "ab", Settings{},
       "--- D.DIC ---\r\n#ab\r\nx\r\n"},
      {"no final line feed", "-\r\n#a\r\nlast", "a", Settings{}, "--- D.DIC ---\r\n#a\r\nlast\r\n"},
      {"0x1A ends the entry", "-\r\n#a\r\nx\x1ay\r\n#a\r\n", "a", Settings{},
       "--- D.DIC ---\r\n#a\r\nx\r\n"},
      {"0x1A also after the seek back", "-\r\n#a\r\nfind me\r\n\x1a#a\r\n", "me",
       with(false, true), "--- D.DIC ---\r\n#a\r\nfind me\r\n"},
      {"a 1500-byte line prints as two", "-\r\n#a\r\n" + long_line + "\r\nz\r\n", "a", Settings{},
       "--- D.DIC ---\r\n#a\r\n" + long_line.substr(0, 1023) + "\r\n" + long_line.substr(1023) +
           "\r\nz\r\n"},
      {"a second piece beginning with # opens an entry",
       "-\r\n#a\r\n" + std::string(1023, 'x') + "#b\r\nbody\r\n", "b", Settings{},
       "--- D.DIC ---\r\n#b\r\nbody\r\n"},
      {"a 1023-byte line ends its entry",
       "-\r\n#a\r\n" + std::string(1023, 'x') + "\r\nskipped\r\n", "a", Settings{},
       "--- D.DIC ---\r\n#a\r\n" + std::string(1023, 'x') + "\r\n"},
      {"a word split across two pieces is not found",
       "-\r\n#a\r\n" + std::string(1020, 'x') + "needle\r\n", "needle", with(false, true), ""},
      {"consecutive entries", "-\r\n#a\r\n#a\r\n#b\r\n#a\r\n", "a", Settings{},
       "--- D.DIC ---\r\n#a\r\n#a\r\n#a\r\n"},
      {"a NUL ends a line's text", std::string("-\r\n#a\0b\r\nx\0y\r\n\0z\r\nw\r\n", 21), "a",
       Settings{}, "--- D.DIC ---\r\n#a\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t limit : {std::size_t{3}, SIZE_MAX}) {
      ScanResult result = scan(c.dictionary, c.word, c.settings, limit);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, c.out);
    }
  }
}

TEST(ReaderTest, CollectsReferencesFromPrintedLines) {
  const std::string arrow = sj("→");
  const std::string dictionary = crlf(
      "-\n"
      "#start " + arrow + "in headword\n"
      "see " + arrow + "Y and Z\n"
      "twice " + arrow + "A" + arrow + "B\n"
      "self " + arrow + "start " + arrow + "in headword\n"
      "again " + arrow + "Y and Z\n"
      "number " + arrow + "N (2)\n"
      "end " + arrow + "\n"
      "\n"
      "#other\n"
      "not printed " + arrow + "Q\n");
  ScanResult result = scan(dictionary, "start " + arrow + "in headword", with(false, false, true));
  // The text behind the first arrow is taken whole, so the "twice" line gives one word that still
  // contains an arrow. "N (2)" loses its number, and a bare arrow gives the empty word. The "self"
  // line yields the search word and the "again" line a word already listed, so neither adds
  // anything. "Q" is absent because "#other" is not printed.
  EXPECT_EQ(result.words,
            (std::vector<std::string>{"start " + arrow + "in headword", "in headword", "Y and Z",
                                      "A" + arrow + "B", "N", ""}));

  // The search word itself is never added again; nothing without /J.
  ScanResult plain = scan(dictionary, "start " + arrow + "in headword", Settings{});
  // The one word left is the list's head, the search word.
  EXPECT_EQ(plain.words.size(), 1u);
}

TEST(ReaderTest, ArrowBytesAcrossACharacterBoundaryCount) {
  // 0x82 0x81 is a full-width letter and 0xA8 a half-width katakana, yet the
  // bytes 0x81 0xA8 between them are found.
  std::string line = std::string("x") + "\x82\x81\xA8" + "ref";
  ScanResult result = scan("-\r\n#a\r\n" + line + "\r\n", "a", with(false, false, true));
  EXPECT_EQ(result.words, (std::vector<std::string>{"a", "ref"}));
}

// Dictionaries shaped where the fast paths could go wrong, each with the
// words to look up: every combination of settings, through several views,
// must print the same with the fast paths on and off.
struct Hazard {
  const char* name;
  std::string dictionary;
  std::vector<std::string> words;
};

std::vector<Hazard> make_hazards() {
  const std::string arrow = sj("→");
  auto padded = [](const std::string& headword, const std::string& tail) {
    return headword + std::string(22 - std::min<std::size_t>(22, headword.size()), ' ') + tail;
  };
  std::string big_body = "-\r\n#big\r\n";
  for (int i = 0; i < 3000; ++i) big_body += "filler line " + std::to_string(i) + " of the body\r\n";
  big_body += "the needle at last\r\n\r\n#after\r\nneedle\r\n";
  return std::vector<Hazard>{
      {"a stray CR next to the word and inside the arrow",
       "-\r\n#wo\rrd\r\nsee \x81\r\xA8ref\r\n\r\n#x\r\nthe wo\rrd\r\r\n#ref\r\nword\rs\r\n",
       {"word", "ref", "wo"}},
      {"a 1023-byte line whose second piece begins with #",
       "-\r\n#a\r\n" + std::string(1023, 'x') + "#word here\r\nbody word\r\n\r\n" +
           std::string(2046, 'y') + "#word\r\n" + std::string(1022, 'z') + "#no\r\n",
       {"word", "x", "no", "z"}},
      {"a body larger than the bytes kept in memory", big_body, {"needle", "big", "after"}},
      {"0x1A right after an entry start that a seek back returns to",
       "-\r\n#entry\r\nbody word\r\n\x1a#entry\r\nword\r\n", {"word", "entry"}},
      {"0x1A right behind a headword", "-\r\n#word\x1a\r\nbody\r\n", {"word", "body"}},
      {"padded headwords and homonym numbers",
       "-\r\n#" + padded("word", " [" + sj("よみ") + "]") + "\r\nA\r\n#word (2)\r\nB\r\n#word (a)\r\nC\r\n" +
           "#" + padded(std::string(22, ' '), " [r]") + "\r\nD\r\n# (1)\r\nE\r\n#" +
           padded("wordy", " [word]") + "\r\nF\r\n",
       {"word", "word (a)", " ", "", "wordy"}},
      {"fuzzy keys of kanji among units of other spellings",
       "-\r\n#" + sj("不０在") + "\r\nA\r\n#" + sj("不0在") + "\r\nB " + sj("不0在") + "\r\n#" + sj("一ア二") +
           "\r\nC\r\n#" + sj("一あ二") + " (2)\r\n" + sj("二二一") + "\r\n#" + sj("漢") + "\r" + sj("字") +
           "\r\nE\r\n#" + sj("ｱ二") + "\r\nF " + sj("ア二") + "\r\n",
       {sj("不0在"), sj("一ア二"), sj("漢字"), sj("ア二"), sj("二")}},
      {"fuzzy keys behind lead bytes 0x81 to 0x83 and half-width sound marks",
       "-\r\n#\x81 (1)\r\nA\r\n#\x82 (2)\r\nB\r\n#\x83" + std::string(21, ' ') + " [r]\r\nC\r\n#" +
           sj("ｶﾞ") + "\r\nD\r\n#" + sj("ガ") + "\r\nE\r\n#" + sj("カ゛") + "\r\nF\r\n#" + sj("ａｂｃ") +
           "\r\nG\r\n#" + sj("ｶﾞｰﾄﾞ") + "\r\n" + sj("カード") + "\r\n",
       {"\x81", "\x82", "\x83", sj("ｶﾞ"), sj("ｶ"), sj("が"), "abc", sj("かーど"), sj("カ゛")}},
      {"つ behind a one-byte unit",
       "-\r\n#A\r\n" + sj("残りはあと1つです") + "\r\n\r\n#B\r\nx" + sj("1つ") + "\r\n#C\r\n" +
           sj("アト１ツ") + "\r\n#D\r\n" + sj("ｱﾄ1ﾂ") + "\r\n",
       {sj("あと1つ"), "x" + sj("1つ"), sj("1つ")}},
      {"letters of both widths next to each other, split by carriage returns",
       "-\r\n#A\r\nx" + sj("Ｖ") + "\r" + sj("Ｕ") + "y\r\n\r\n#B\r\nv\r" + sj("ｕ") + "\r\n#C\r\n" +
           sj("ｖ") + "u\r\n#D\r\nV\r\rU\r\n#E\r\n\x82\r\x75U\r\n#F\r\n" + sj("ＶＵ") + "\r\n",
       {"vu", "VU", sj("ｖｕ"), "xvu", "vuy", "xvuy"}},
      {"kana headwords whose first unit is split, cut short or followed by a mark",
       "-\r\n#\x83\r\x65" + sj("スト") + "\r\nA\r\n#\x83\r\n\r\n#\x83#" + sj("テスト") + "\r\nB\r\n#\r" +
           sj("テスト") + "\r\nC\r\n#" + sj("テ") + "\r" + sj("スト") + "\r\nD\r\n#" + sj("ﾃｽﾄ") +
           "\r\nE\r\n#A#B\r\nF\r\n#" + sj("テスト") + "\x1a\r\nG\r\n",
       {sj("テスト"), sj("てすと"), sj("テ"), "A#", "A#B"}},
      {"lines that end in carriage returns alone",
       "-\r#word\rbody word\r\r#word\n#word\rx\n", {"word", "x"}},
      {"NUL bytes", std::string("-\r\n#wo\0rd\r\nword\r\n\0\r\nword\r\n#word\r\n\0word\r\n", 40),
       {"word", "wo"}},
      {"the word inside a preamble line", "word\r\n#word\r\n-\r\n#other\r\nword\r\n", {"word"}},
      {"references everywhere",
       "-\r\n#a " + arrow + "b\r\nx" + arrow + "c (2)\r\n\r\n#b\r\n" + arrow + "\r\n#c\r\n" + arrow +
           "a\r\n",
       {"a", "b", ""}},
      // Rows below that need the edge of a view are laid out for the view
      // of 64 + 32 bytes, whose first view ends at offset 64.
      {"a trace in a view's last bytes, and another one behind it",
       "-\n" + std::string(55, 'y') + "\nQZ\n#\nQZ\n", {"QZ"}},
      {"back to an entry that has left the view, whose look for traces went further",
       "-\n" + std::string(2, 'y') + "\n#B\n" + std::string(88, 'b') + "\nQZ\n\n" +
           std::string(300, 'y') + "\n",
       {"QZ"}},
      {"a trace whose mark is \"#\", the last byte of a piece",
       "-\n#H\n" + std::string(2045, 'y') + "#Z\n\n#E\nx#Z\n", {"#Z", "#", "y#"}},
      {"a carriage return that joins a word, first in a view",
       "-\n" + std::string(55, 'y') + "\n#W\nNEE\rDLE\n\n#X\nNEEDLE\n", {"NEEDLE"}},
      {"a run of carriage returns that joins a word, reaching a view's end",
       "-\n" + std::string(53, 'y') + "\n#W\nNEE\r\r\rDLE\n\n#X\nNEEDLE\n", {"NEEDLE"}},
      {"a carriage return inside a kana, first in a view",
       "-\n" + std::string(53, 'y') + "\n#W\n" + sj("ニー") + "\x83\r\x68" + sj("ル") + "\n\n#X\n" +
           sj("ニードル") + "\n",
       {sj("ニードル")}},
      {"a run of carriage returns inside a kana, reaching a view's end",
       "-\n" + std::string(50, 'y') + "\n#W\n" + sj("ニー") + "\x83\r\r\r\x68" + sj("ル") + "\n\n#X\n" +
           sj("ニードル") + "\n",
       {sj("ニードル")}},
      {"fuzzy evidence whose first byte is a view's last one",
       "-\n" + std::string(30, 'x') + "\n#A\n" + std::string(27, 'y') + sj("日本") + "\n#B\nzzz\n#C\n" +
           sj("日本") + "\n",
       {sj("日本")}},
      {"a NUL that begins a piece of a long body line ends the entry",
       std::string("-\r\n#a\r\n") + std::string(1023, 'x') + '\0' + std::string(1022, 'y') +
           "word\r\n#b\r\nbody\r\n",
       {"word", "a"}},
  };
}

const std::vector<Hazard>& hazards() {
  // Built on the first call and then shared, so it is ready whenever the suite's instantiation
  // asks for the size, whatever the order in which globals are initialised.
  static const std::vector<Hazard> table = make_hazards();
  return table;
}

// One test for each row, so that the rows can run side by side.
class HazardTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HazardTest, FastPathsAgreeWithPlainReading) {
  const Hazard& hazard = hazards()[GetParam()];
  // The views the table is read through: the real one; reads of one byte;
  // views of a few bytes, which split two-byte units and CR LF pairs
  // everywhere; views smaller and larger than a piece.
  const ReadSetup views[] = {
      {}, {1}, {SIZE_MAX, 3, 2}, {SIZE_MAX, 8, 5}, {SIZE_MAX, 64, 32}, {SIZE_MAX, 61, 1030}, {5, 1500, 2000},
  };
  std::size_t found = 0;
  SCOPED_TRACE(hazard.name);
  for (const std::string& word : hazard.words) {
    for (int bits = 0; bits < 32; ++bits) {
      Settings settings;
      settings.fuzzy = bits & 1;
      settings.prefix_match = bits & 2;
      settings.full_text = bits & 4;
      settings.follow_references = bits & 8;
      const bool whole_units = bits & 16;
      auto differs = [&](const ReadSetup& setup, unsigned shortcuts, const ScanResult& plain) {
        if (scan_once(hazard.dictionary, word, settings, setup, shortcuts, whole_units) == plain) {
          return false;
        }
        ADD_FAILURE() << "fast paths " << shortcuts << " and plain reading differ: word "
                      << ::testing::PrintToString(word) << " settings " << bits << ", "
                      << describe(setup);
        return true;
      };
      const ScanResult plain = scan_once(hazard.dictionary, word, settings, {}, 0, whole_units);
      if (!plain.out.empty()) ++found;
      // The plain loop reads the same through the smallest view, and with
      // the bytes copied.
      if (differs(views[2], 0, plain)) return;
      ReadSetup copied;
      copied.in_place = false;
      if (differs(copied, 0, plain)) return;
      for (ReadSetup setup : views) {
        // The widest scans on bytes in place, baseline scans, bytes copied
        // (under AVX2 scans), bytes in place and then copied from a third
        // of the file on, and that and then in place again from two thirds
        // on.
        const auto third = static_cast<std::int64_t>(hazard.dictionary.size() / 3);
        for (int way = 0; way < 5; ++way) {
          setup.vectors = way == 1 ? VectorSet::kBaseline : way == 2 ? VectorSet::kAvx2 : VectorSet::kAvx512;
          setup.in_place = way != 2;
          setup.reads_from = way >= 3 ? third : -1;
          setup.maps_again_from = way == 4 ? 2 * third : -1;
          if (differs(setup, kAllShortcuts, plain)) return;
        }
      }
      // Headwords looked for by the word's own trace wherever they can be,
      // and never so, through the real view and small ones.
      for (int choice : {1, 0}) {
        SCOPED_TRACE(choice ? "headwords by the word's trace" : "headwords by the headword trace");
        choose_headwords_by_trace(choice);
        const bool wrong = differs({}, kAllShortcuts, plain) || differs(views[2], kAllShortcuts, plain) ||
                           differs(views[5], kAllShortcuts, plain);
        choose_headwords_by_trace(-1);
        if (wrong) return;
      }
      // Each fast path also on its own.
      for (unsigned shortcuts : {kShortcutMatcher, kShortcutMatcher | kShortcutPreamble,
                                 kShortcutMatcher | kShortcutOutside, kShortcutMatcher | kShortcutBody}) {
        if (differs({}, shortcuts, plain)) return;
      }
    }
  }
  EXPECT_GT(found, 0u) << "the row finds nothing";
}

// The range excludes its end, so the parameters are exactly the row indexes, and a new row in the
// table gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Rows, HazardTest, ::testing::Range<std::size_t>(0, hazards().size()));

// What the fast paths once missed, and what they must find.
TEST(ReaderTest, FindsWhatAStrayCarriageReturnOrANormalizedTraceHides) {
  Settings full_text = with(false, true);
  Settings fuzzy_full_text = full_text;
  fuzzy_full_text.fuzzy = true;
  Settings fuzzy;
  fuzzy.fuzzy = true;
  struct Case {
    std::string dictionary, word;
    Settings settings;
    std::string out;
  };
  // These rows fix the printed bytes, where HazardTest only demands agreement. Carriage returns
  // inside a line vanish from the output, while letters keep the form they have in the file
  // however they were matched: 0x82, CR, 0x75 is printed as the full-width letter 0x82 0x75, and
  // katakana found by a hiragana word stays katakana.
  const Case cases[] = {
      {"-\r\n#A\r\n" + sj("残りはあと1つです") + "\r\n", sj("あと1つ"), fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\n" + sj("残りはあと1つです") + "\r\n"},
      {"-\r\n#A\r\n" + sj("アト１ツ") + "\r\n", sj("あと1つ"), fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\n" + sj("アト１ツ") + "\r\n"},
      {"-\r\n#A\r\nx" + sj("1つ") + "\r\n", "x" + sj("1つ"), fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\nx" + sj("1つ") + "\r\n"},
      {"-\r\n#A\r\nthe wo\rrd\r\n", "word", full_text, "--- D.DIC ---\r\n#A\r\nthe word\r\n"},
      {"-\r\n#wo\rrd\r\nx\r\n", "word", Settings{}, "--- D.DIC ---\r\n#word\r\nx\r\n"},
      // Two letters of either width: the unit pair's bytes across a
      // carriage return, and inside a unit.
      {"-\r\n#A\r\na" + sj("Ｖ") + "\r" + sj("Ｕ") + "y\r\n", "avu", fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\na" + sj("ＶＵ") + "y\r\n"},
      {"-\r\n#A\r\na\x82\r\x75u\r\n", "avu", fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\na" + sj("Ｖ") + "u\r\n"},
      {"-\r\n#A\r\naV" + sj("ｕ") + "\r\n", "avu", fuzzy_full_text,
       "--- D.DIC ---\r\n#A\r\naV" + sj("ｕ") + "\r\n"},
      // ー folds to the half-width long vowel mark, a headword's first byte.
      {"-\r\n#" + sj("ｰﾃｽﾄ") + "\r\nx\r\n", sj("ーテスト"), fuzzy,
       "--- D.DIC ---\r\n#" + sj("ｰﾃｽﾄ") + "\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan(c.dictionary, c.word, c.settings).out, c.out) << ::testing::PrintToString(c.word);
  }
}

// A sink can end the scan: nothing more is read or handed to it.
TEST(ReaderTest, ASinkCanStopTheScan) {
  // Only line can end the scan, by returning false; header has no say. The text is copied into a
  // string, so the sink does not depend on the reader's buffer after the call.
  class FirstLines final : public EntrySink {
   public:
    void header(std::string_view name) override { lines.push_back("header " + std::string(name)); }
    bool line(LineKind, std::string_view text) override {
      lines.emplace_back(text);
      // The header counts too: after it and "#apple" the size is 2 and the scan goes on, and "a
      // fruit" makes it 3 and ends it.
      return lines.size() < 3;
    }
    std::vector<std::string> lines;
  };
  for (bool shortcuts : {true, false}) {
    auto file = std::make_unique<TextFile>();
    open_text_memory(file.get(), kDictionary);
    FirstLines sink;
    Settings settings = with(true, false);
    WordList words;
    ASSERT_TRUE(start_word_list(&words, "a"));
    SearchContext context{&settings, &words, &sink, nullptr};
    context.shortcuts = shortcuts ? kAllShortcuts : 0;
    // A stop asked for by the sink is no failure, hence 0. "red or green" and "#apricot" would
    // come next and must not reach the sink.
    EXPECT_EQ(scan_dictionary(context, &words.head, "D.DIC", file.get()), 0);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"header D.DIC", "#apple", "a fruit"}));
    release_word_list(&words);
  }
}

// A mapped file cut while the sink holds a line (as a write that waits for
// its reader holds it): what the sink is handed is what the file held when
// it was read, and the scan ends where the file did, whatever the view or
// the fast paths.
TEST(ReaderTest, AFileCutUnderTheSinkShowsNothingItDidNotHold) {
  std::string data = "preamble\r\n-----\r\n";
  for (int i = 0; i < 400; ++i) data += "#K\r\n" + std::string(3000, 'q') + "\r\n\r\n";
  const std::string path = ::testing::TempDir() + "/navu_reader_cut.DIC";
  // Cuts the file to its first page as a body line from further on comes,
  // and keeps what each line holds only after that.
  class Cutting final : public EntrySink {
   public:
    explicit Cutting(std::string path) : path_(std::move(path)) {}
    void header(std::string_view) override {}
    bool line(LineKind kind, std::string_view text) override {
      if (kind == LineKind::kBody && lines.size() >= 20 && !cut_) {
        EXPECT_EQ(::truncate(path_.c_str(), 4096), 0);
        cut_ = true;
      }
      lines.emplace_back(text);
      return true;
    }
    std::vector<std::string> lines;

   private:
    std::string path_;
    bool cut_ = false;
  };
  struct Setup {
    std::size_t block;
    unsigned shortcuts;
  };
  for (const Setup setup : {Setup{kReadBlockSize, kAllShortcuts}, Setup{kReadBlockSize, 0u},
                            Setup{4096, kAllShortcuts}, Setup{1000, 0u}}) {
    SCOPED_TRACE(std::to_string(setup.block) + (setup.shortcuts != 0 ? ", fast paths" : ""));
    {
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), out), data.size());
      std::fclose(out);
    }
    auto file = std::make_unique<TextFile>();
    ReadHooks hooks;
    hooks.block_size = setup.block;
    ASSERT_TRUE(open_text_file(file.get(), path.c_str(), hooks));
    Cutting sink(path);
    Settings settings = with(true, false);
    WordList words;
    ASSERT_TRUE(start_word_list(&words, "K"));
    SearchContext context{&settings, &words, &sink, nullptr};
    context.shortcuts = setup.shortcuts;
    scan_dictionary(context, &words.head, "D.DIC", file.get());
    release_word_list(&words);
    close_text_file(file.get());
    // Pieces of the file's lines, each whole as it was read: "#K", or a
    // run of "q" (a piece of 1023 or what is left of the line).
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_LT(sink.lines.size(), 400u * 4);  // it ended early
    for (const std::string& line : sink.lines) {
      const bool headword = line == "#K";
      const bool body = !line.empty() && line.size() <= kPieceLimit &&
                        line.find_first_not_of('q') == std::string::npos;
      EXPECT_TRUE(headword || body) << ::testing::PrintToString(line.substr(0, 40));
    }
  }
  std::remove(path.c_str());
}

// Shapes that once made scans crawl: however the lines lie, a scan looks
// ahead a bounded number of times per byte and reads few pieces itself,
// whatever the mode. (Counts, not times: a crawl shows as a count that grows
// with the file, or with the square of a line's length.)
TEST(ReaderTest, NoShapeOfLinesMakesTheFastPathsCrawl) {
  // A fixed seed gives the same junk in every run, so a count over the limit can be reproduced.
  std::mt19937 random(3);
  // Draws from bytes that resemble a beginning of something: the entry mark, a lead byte, letters
  // of the target word. A line feed is not among them, so the junk stays one line whatever its
  // size.
  auto junk = [&random](std::size_t size) {
    const char bytes[] = {'a', 'b', '#', ' ', '\x82', '\xa0', 'N', 'V'};
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += bytes[random() % sizeof bytes];
    return text;
  };
  auto entries = [](int count, const std::string& body_line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "#entry" + std::to_string(i) + "\r\n" + body_line + "\r\n\r\n";
    return text;
  };
  // Placed at the very end of each shape, so a scan has to get past everything else before it can
  // print the entry.
  const std::string target = "#NAVUTARGET\r\nfound\r\n";
  const std::size_t big = 2 << 20;
  struct Shape {
    const char* name;
    std::string dictionary;
  };
  std::string cr_only = "-\r" + entries(20000, "a body line of some length") + target;
  // With the line feeds gone too, the whole file is a single line.
  std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
  const Shape shapes[] = {
      {"ordinary", "-\r\n" + entries(20000, "a body line of some length") + target},
      {"a huge line outside the entries", "-\r\n" + entries(10, "x") + junk(big) + "\r\n\r\n" + target},
      {"a huge line in a body", "-\r\n#entry\r\n" + junk(big) + "\r\n\r\n" + target},
      {"a huge line in the preamble", junk(big) + "\r\n-\r\n" + target},
      {"lines of 4 KiB", "-\r\n" + entries(500, std::string(4096, 'y')) + target},
      {"carriage returns alone end lines", cr_only},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (int mode = 0; mode < 4; ++mode) {
      Settings settings;
      settings.prefix_match = mode == 1;
      settings.fuzzy = mode == 2;
      settings.full_text = mode == 3;
      auto file = std::make_unique<TextFile>();
      ReadStats stats;
      ReadHooks hooks;
      hooks.stats = &stats;
      open_text_memory(file.get(), shape.dictionary, hooks);
      auto out = std::make_unique<TextWriter>();
      std::string printed;
      init_writer(out.get(), -1);
      out->capture = &printed;
      WordList words;
      // Each mode needs a word that only it finds: a shortened one for prefix, a lower-case one
      // for fuzzy. Modes 0 and 3 use the headword as written.
      ASSERT_TRUE(start_word_list(&words, mode == 1 ? "NAVUTAR" : mode == 2 ? "navutarget" : "NAVUTARGET"));
      WriterSink sink(out.get());
      SearchContext context{&settings, &words, &sink, nullptr};
      EXPECT_EQ(scan_dictionary(context, &words.head, "D.DIC", file.get()), 0);
      flush_writer(out.get());
      release_word_list(&words);
      // In the shape without line feeds the target does not stand on a line of its own, so only
      // the counts below are checked there.
      if (shape.name != std::string("carriage returns alone end lines")) {
        EXPECT_NE(printed.find("#NAVUTARGET\r\nfound\r\n"), std::string::npos) << "mode " << mode;
      }
      const std::size_t size = shape.dictionary.size();
      // For a file of 2 MiB this allows 512 + 64 = 576 looks, so the count may grow with the file
      // but only by about one for every 4096 bytes.
      EXPECT_LE(stats.looks, size / 4096 + 64) << "mode " << mode;
      // A fixed limit, whatever the size. The ordinary shape has 20000 entries of three lines
      // each, so the plain loop alone would read some 60000 pieces; staying under 200 requires the
      // fast paths to pass over nearly all of them.
      EXPECT_LE(stats.pieces, 200u) << "mode " << mode;
    }
  }
}

bool g_fail_everything = false;
// The filter lets an allocation through when it returns true. The switch is a global because the
// filter is a plain function and cannot carry state.
bool fail_everything(std::size_t) { return !g_fail_everything; }

TEST(ReaderTest, WithoutMemoryNothingIsPrinted) {
  set_allocation_filter(fail_everything);
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), kDictionary);
  auto out = std::make_unique<TextWriter>();
  std::string printed;
  init_writer(out.get(), -1);
  out->capture = &printed;
  Settings settings;
  WordList words;
  ASSERT_TRUE(start_word_list(&words, "apple"));
  // Switched on only after the word list has been started, so that the allocation which fails is
  // the scan's own line buffer.
  g_fail_everything = true;
  WriterSink sink(out.get());
  SearchContext context{&settings, &words, &sink, nullptr};
  EXPECT_EQ(scan_dictionary(context, &words.head, "D.DIC", file.get()), -1);
  // Switched off and the filter removed before anything else runs, since the filter would
  // otherwise stay in force for later tests.
  g_fail_everything = false;
  set_allocation_filter(nullptr);
  flush_writer(out.get());
  // Not even the header may appear, because the failure comes before the first entry is read.
  EXPECT_EQ(printed, "");
  release_word_list(&words);
}

// With whole units, a body line matches only where the word begins and
// ends on character boundaries: "、" (0x81 0x41) lies in the bytes of "堰A"
// (0x89 0x81 0x41) but is no character there.
TEST(ReaderTest, WholeUnitsKeepMatchesOnCharacterBoundaries) {
  // The literal is split before "A" because A is a hexadecimal digit and would otherwise be taken
  // into the escape \x81.
  const std::string dictionary =
      "-\r\n#one\r\n\x89\x81" "A\r\n#two\r\nx" + sj("、") + "y\r\n";
  for (bool fuzzy : {false, true}) {
    SCOPED_TRACE(fuzzy);
    Settings settings = with(false, true);
    settings.fuzzy = fuzzy;
    // Without the header line the expected text consists of the entries alone.
    settings.quiet_mask = kQuietHeader;
    EXPECT_EQ(scan(dictionary, sj("、"), settings, SIZE_MAX, true).out,
              "#two\r\nx" + sj("、") + "y\r\n");
    // The counterpart without whole units: the same bytes inside "堰A" now count, so "#one" is
    // printed as well. This is checked for the search that is not fuzzy only.
    if (!fuzzy) {
      EXPECT_EQ(scan(dictionary, sj("、"), settings).out,
                "#one\r\n\x89\x81" "A\r\n#two\r\nx" + sj("、") + "y\r\n");
    }
  }
}

}  // namespace
}  // namespace navu

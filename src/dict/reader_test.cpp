#include "dict/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

struct ScanResult {
  int status;
  std::string out;
  std::vector<std::string> words;  // the word list after the scan
};

// Scans `dictionary` (LF line ends are written as CR LF unless `raw`) for
// `word` and returns what was printed and what the word list holds.
ScanResult scan(const std::string& dictionary, const std::string& word, Settings settings,
                std::size_t read_limit = kBlockSize, bool whole_units = false) {
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), dictionary);
  file->read_limit = read_limit;
  auto out = std::make_unique<TextWriter>();
  ScanResult result;
  init_writer(out.get(), -1);
  out->capture = &result.out;
  WordList words;
  EXPECT_TRUE(start_word_list(&words, word));
  WriterSink sink(out.get());
  SearchContext context{&settings, &words, &sink, nullptr, whole_units};
  result.status = scan_dictionary(context, &words.head, "D.DIC", file.get());
  flush_writer(out.get());
  for (const WordNode* node = &words.head; node != nullptr; node = node->next) {
    result.words.emplace_back(node->word, node->length);
  }
  release_word_list(&words);
  EXPECT_EQ(allocations_outstanding(), 0u);
  return result;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Settings with(bool prefix, bool full_text, bool references = false) {
  Settings settings;
  settings.prefix_match = prefix;
  settings.full_text = full_text;
  settings.follow_references = references;
  return settings;
}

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
    for (std::size_t limit : {std::size_t{1}, std::size_t{5}, kBlockSize}) {
      ScanResult result = scan(kDictionary, c.word, c.settings, limit);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, crlf(c.out));
    }
  }
}

TEST(ReaderTest, QuietMaskDropsTheHeaderLine) {
  Settings settings;
  settings.quiet_mask = 1;
  EXPECT_EQ(scan(kDictionary, "apple", settings).out, crlf("#apple\na fruit\nred or green\n"));
  settings.quiet_mask = 4;  // only messages
  EXPECT_EQ(scan(kDictionary, "apple", settings).out,
            crlf("--- D.DIC ---\n#apple\na fruit\nred or green\n"));
}

TEST(ReaderTest, WithoutTheClosingPreambleLineNothingIsRead) {
  EXPECT_EQ(scan("#apple\na fruit\n", "apple", Settings{}).status, -1);
  EXPECT_EQ(scan("", "apple", Settings{}).status, -1);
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
  const std::string long_line(1500, 'L');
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
    for (std::size_t limit : {std::size_t{3}, kBlockSize}) {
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
  EXPECT_EQ(result.words,
            (std::vector<std::string>{"start " + arrow + "in headword", "in headword", "Y and Z",
                                      "A" + arrow + "B", "N", ""}));

  // The search word itself is never added again; nothing without /J.
  ScanResult plain = scan(dictionary, "start " + arrow + "in headword", Settings{});
  EXPECT_EQ(plain.words.size(), 1u);
}

TEST(ReaderTest, ArrowBytesAcrossACharacterBoundaryCount) {
  // 0x82 0x81 is a full-width letter and 0xA8 a half-width katakana, yet the
  // bytes 0x81 0xA8 between them are found.
  std::string line = std::string("x") + "\x82\x81\xA8" + "ref";
  ScanResult result = scan("-\r\n#a\r\n" + line + "\r\n", "a", with(false, false, true));
  EXPECT_EQ(result.words, (std::vector<std::string>{"a", "ref"}));
}

bool g_fail_everything = false;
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
  g_fail_everything = true;
  WriterSink sink(out.get());
  SearchContext context{&settings, &words, &sink, nullptr};
  EXPECT_EQ(scan_dictionary(context, &words.head, "D.DIC", file.get()), -1);
  g_fail_everything = false;
  set_allocation_filter(nullptr);
  flush_writer(out.get());
  EXPECT_EQ(printed, "");
  release_word_list(&words);
}

// With whole units, a body line matches only where the word begins and
// ends on character boundaries: "、" (0x81 0x41) lies in the bytes of "堰A"
// (0x89 0x81 0x41) but is no character there.
TEST(ReaderTest, WholeUnitsKeepMatchesOnCharacterBoundaries) {
  const std::string dictionary =
      "-\r\n#one\r\n\x89\x81" "A\r\n#two\r\nx" + sj("、") + "y\r\n";
  for (bool fuzzy : {false, true}) {
    SCOPED_TRACE(fuzzy);
    Settings settings = with(false, true);
    settings.fuzzy = fuzzy;
    settings.quiet_mask = kQuietHeader;
    EXPECT_EQ(scan(dictionary, sj("、"), settings, kBlockSize, true).out,
              "#two\r\nx" + sj("、") + "y\r\n");
    if (!fuzzy) {
      EXPECT_EQ(scan(dictionary, sj("、"), settings).out,
                "#one\r\n\x89\x81" "A\r\n#two\r\nx" + sj("、") + "y\r\n");
    }
  }
}

}  // namespace
}  // namespace navu

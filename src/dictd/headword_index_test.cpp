// SPDX-License-Identifier: MIT
// The headword index against the reader: every headword strategy, on
// dictionaries shaped where reading pieces is tricky and on random ones,
// must answer with the index exactly as without it, and both exactly as a
// filter over every entry the reader itself finds (for lev, a filter by an
// edit distance worked out here in full).
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dict/entry_sink.h"
#include "dict/reader.h"
#include "dict/search_context.h"
#include "dictd/databases.h"
#include "dictd/entry_text.h"
#include "dictd/headword_index.h"
#include "dictd/key_rule.h"
#include "dictd/library.h"
#include "dictd/search_pool.h"
#include "process.h"
#include "sjis/char_unit.h"
#include "sjis/normalize.h"
#include "sjis_literal.h"
#include "utf8/piece_text.h"

namespace navu::dictd {
namespace {

using navu::testing::sj;
using navu::testing::TempDir;
using navu::testing::write_file;

// The key is kept apart from the lines because the headword line still holds its "#" and whatever
// headword_key cuts off, such as a homonym number.
struct Entry {
  std::string key;                 // Shift_JIS
  std::vector<std::string> lines;  // as read, headword line first
};

// Every entry, as the reader finds them: a plain prefix search for the
// empty word matches every key.
class AllEntries final : public EntrySink {
 public:
  void header(std::string_view) override {}
  bool line(LineKind kind, std::string_view text) override {
    // Every line is added to the newest entry, so the first line to arrive has to be a headword
    // line: back() on an empty vector is undefined.
    if (kind == LineKind::kHeadword) entries.push_back({std::string(headword_key(text)), {}});
    entries.back().lines.emplace_back(text);
    return true;
  }
  std::vector<Entry> entries;
};

std::vector<Entry> read_all_entries(const std::string& path) {
  Settings settings;
  settings.prefix_match = true;
  settings.quiet_mask = kQuietHeader | kQuietMissing;
  AllEntries sink;
  // The node points into this string, which therefore has to live until the scan is over.
  std::string empty;
  WordNode node;
  node.word = empty.data();
  node.length = 0;
  TextFile file;
  // The function returns a value, so a fatal ASSERT cannot be used here; a file that fails to open
  // marks the test as failed and the code goes on.
  EXPECT_TRUE(open_text_file(&file, path.c_str()));
  SearchContext context{&settings, nullptr, &sink, nullptr, true};
  scan_dictionary(context, &node, path, &file);
  close_text_file(&file);
  return sink.entries;
}

// A define request is judged by the caseless rule whatever its strategy says. Exact matching
// reaches the same rule through the default, and so would any strategy added without a case of its
// own.
KeyRule rule_of(const Request& request) {
  if (request.kind == Request::Kind::kDefine) return KeyRule::kCaseless;
  switch (request.strategy) {
    case Strategy::kPrefix: return KeyRule::kCaselessPrefix;
    case Strategy::kFuzzy: return KeyRule::kFuzzy;
    case Strategy::kFuzzyPrefix: return KeyRule::kFuzzyPrefix;
    case Strategy::kLev: return KeyRule::kNearby;
    default: return KeyRule::kCaseless;
  }
}

// Whether the key is within one edit of the word: the whole table of the
// edit distance (insertions, deletions, replacements and swaps of
// neighbours) over their normalized units.
bool one_edit_apart(std::string_view word, std::string_view key) {
  // Distances are counted in normalized units, not bytes, so a change of a whole two-byte
  // character is one edit. A unit of 0 ends the text.
  auto units = [](std::string_view text) {
    std::vector<CharUnit> out;
    std::size_t at = 0;
    for (CharUnit u = next_unit(text, &at); u != 0; u = next_unit(text, &at)) {
      out.push_back(normalize_unit(u));
    }
    return out;
  };
  const std::vector<CharUnit> a = units(word), b = units(key);
  // Each insertion or deletion changes the length by one, so a difference of two or more units
  // already rules the key out.
  if (a.size() > b.size() + 1 || b.size() > a.size() + 1) return false;
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  // Cell (i, j) holds the edits between the first i units of the word and the first j of the key;
  // the table is stored row by row in one vector.
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  // The borders compare with nothing: i units against an empty text take i deletions, and j units
  // on the other side take j insertions.
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                           at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap is looked at only where the two last units cross over. For "ab" against "ba" the
      // three steps above give 2 in the last cell; the swap takes cell (0, 0) plus 1 and brings it
      // down to 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size()) <= 1;
}

// What a request must answer: the reader's entries filtered by the rule.
std::vector<std::string> expected(const std::vector<Entry>& entries, const Request& request,
                                  Converter* from_shift_jis) {
  std::vector<std::string> out;
  // Match answers list a key once, while definitions repeat for every entry that has it. The keys
  // are compared as bytes, so with limit 3 the keys ab, AB, ab, Ab give ab, AB, Ab.
  std::unordered_set<std::string> seen;
  const KeyRule rule = rule_of(request);
  for (const Entry& entry : entries) {
    if (rule == KeyRule::kNearby ? !one_edit_apart(request.word, entry.key)
                                 : !key_matches_rule(rule, request.word, entry.key)) {
      continue;
    }
    if (request.kind == Request::Kind::kMatch) {
      if (!seen.insert(entry.key).second) continue;
      if (out.size() >= request.limit) break;
      out.push_back(as_utf8(from_shift_jis, entry.key));
    } else {
      if (out.size() >= request.limit) break;
      std::string text = as_utf8(from_shift_jis, entry.key);
      // Made anew for each entry and fed its lines in order, so nothing kept from one entry's
      // pieces can reach the next.
      PieceText pieces(from_shift_jis, TextEncoding::kShiftJis);
      for (const std::string& line : entry.lines) {
        PieceLink link;
        const std::string shown = pieces.piece(line, &link);
        text += "\n" + with_link_braces(shown, {link.begin, link.end});
      }
      out.push_back(text);
    }
  }
  return out;
}

// Flattens an answer into the same layout that expected() builds: the word, then each line behind
// a line feed. The two must change together, or every definition would compare as different.
std::vector<std::string> shown(const Answer& answer) {
  std::vector<std::string> out;
  for (const MatchEntry& match : answer.matches) out.push_back(match.word);
  for (const Definition& definition : answer.definitions) {
    std::string text = definition.word;
    for (std::size_t i = 0; i < definition.lines.size(); ++i) {
      // The link goes into the text as braces, so a wrong link position shows up as a difference
      // between the strings.
      text += "\n" + with_link_braces(definition.lines[i], definition.link(i));
    }
    out.push_back(text);
  }
  return out;
}

// The words to try on a dictionary: its keys, their first bytes and
// halves, the keys with the case of their ASCII letters changed, and some;
// with `typos`, also the keys with a byte dropped, swapped with the next,
// changed or added (for lev).
std::vector<std::string> words_for(const std::vector<Entry>& entries,
                                   const std::vector<std::string>& more, bool typos = false) {
  // A set keeps each word once and in order; check relies on that order for its binary search.
  std::set<std::string> words(more.begin(), more.end());
  words.insert("");
  for (const Entry& entry : entries) {
    // Looked at between entries only, so the last entry may carry the set a few words past 400.
    if (words.size() > 400) break;
    const std::string& key = entry.key;
    words.insert(key);
    // One byte, not one character: for a key that begins with a two-byte character this is a lead
    // byte on its own.
    words.insert(key.substr(0, 1));
    words.insert(key.substr(0, key.size() / 2));
    std::string flipped = key;
    // This goes byte by byte, so a second byte in the range of the ASCII letters is changed too
    // and the word then holds another character.
    for (char& c : flipped) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    words.insert(flipped);
    if (typos && !key.empty()) {
      // A place inside the key, since the key is not empty. For "abcdef" it is 2, and the words
      // are "abdef", "abqdef", "abqcdef" and "abdcef".
      const std::size_t at = key.size() / 3;
      words.insert(key.substr(0, at) + key.substr(at + 1));
      words.insert(key.substr(0, at) + "q" + key.substr(at + 1));
      words.insert(key.substr(0, at) + "q" + key.substr(at));
      std::string swapped = key;
      // A one-byte key has no neighbour to swap with and goes in unchanged.
      if (at + 1 < key.size()) std::swap(swapped[at], swapped[at + 1]);
      words.insert(swapped);
    }
  }
  return {words.begin(), words.end()};
}

class DictdIndexAgainstReader : public ::testing::Test {
 protected:
  // Checks every strategy and several limits for every word on the
  // dictionary `bytes`; returns how many answers were not empty.
  std::size_t check(const std::string& bytes, const std::vector<std::string>& more_words) {
    const std::string path = dir_.file("D.DIC");
    write_file(path, bytes);
    std::vector<DatabaseFile> databases = {{"d", path, "d"}};
    LibrarySettings scanning;
    scanning.index = false;
    DictionaryLibrary indexed(databases, LibrarySettings{}, [](std::string_view) {});
    DictionaryLibrary scanned(databases, scanning, [](std::string_view) {});
    // Until its index is ready a library answers by scanning; without the wait the comparison
    // could be of one scan with another.
    EXPECT_TRUE(indexed.wait_until_indexed(std::chrono::seconds(20)));
    const std::vector<Entry> entries = read_all_entries(path);
    Converter from_shift_jis;
    EXPECT_TRUE(open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis));
    std::size_t found = 0;
    const std::vector<std::string> words = words_for(entries, more_words);
    // With typos each entry brings more words, so that list reaches its limit after fewer entries
    // and may lack some plain words. Starting from the plain list keeps them all.
    std::set<std::string> all(words.begin(), words.end());
    for (const std::string& word : words_for(entries, more_words, true)) all.insert(word);
    for (const std::string& word : all) {
      // The typos are tried with lev alone.
      const bool typo = !std::binary_search(words.begin(), words.end(), word);
      // The kind is an index into the strategies below: 0 is a define, 1 to 5 are matches, and 5
      // is lev. A typo starts at 5 and so runs once.
      for (int kind = typo ? 5 : 0; kind < 6; ++kind) {
        Request request;
        request.kind = kind == 0 ? Request::Kind::kDefine : Request::Kind::kMatch;
        // The first element only fills the place of the define request, whose strategy rule_of
        // does not look at.
        const Strategy strategies[] = {Strategy::kExact, Strategy::kExact, Strategy::kPrefix,
                                       Strategy::kFuzzy, Strategy::kFuzzyPrefix, Strategy::kLev};
        request.strategy = strategies[kind];
        request.word = word;
        request.databases = {0};
        // The small limits test order as well as content: with limit 1 all sides must agree on
        // which answer comes first in the file.
        for (std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{2000}}) {
          request.limit = limit;
          const std::vector<std::string> want = expected(entries, request, &from_shift_jis);
          EXPECT_EQ(shown(indexed.run(request)), want);
          EXPECT_EQ(shown(scanned.run(request)), want);
          if (HasFailure()) {
            ADD_FAILURE() << "word " << ::testing::PrintToString(word) << " kind " << kind
                          << " limit " << limit;
            // This early return needs its own close; the one after the loops is not reached.
            close_converter(&from_shift_jis);
            return found;
          }
          // Answers are counted, not words: one word can add up to 18, from six kinds and three
          // limits.
          if (!want.empty()) ++found;
          if (!want.empty() && request.strategy == Strategy::kLev) ++lev_found_;
        }
      }
    }
    close_converter(&from_shift_jis);
    return found;
  }

  TempDir dir_;
  std::size_t lev_found_ = 0;  // answers of lev that were not empty
};

// Pads the headword to 22 bytes and puts the tail behind it: "word" gets 18 spaces. The min keeps
// the subtraction from wrapping around for a longer headword, which gets no padding.
std::string padded(const std::string& headword, const std::string& tail) {
  return headword + std::string(22 - std::min<std::size_t>(22, headword.size()), ' ') + tail;
}

TEST_F(DictdIndexAgainstReader, HazardDictionaries) {
  // The words listed are tried besides those taken from the entries. The text with NUL bytes is
  // given its length, 36, since it would otherwise end at the first NUL; literals such as "\x83"
  // "a" are split because the letter would be read as another hex digit.
  const struct {
    const char* name;
    std::string dictionary;
    std::vector<std::string> words;
  } hazards[] = {
      {"stray carriage returns, one at a headword's start",
       "-\r\n#wo\rrd\r\nbody\r\n\r\n\r#word\r\nx\r\n#Word\r\r\n#ref\r\nword\rs\r\n", {"word", "wo"}},
      {"1023-byte lines whose later pieces begin with #",
       "-\r\n#a\r\n" + std::string(1023, 'x') + "#word here\r\nbody\r\n\r\n" +
           std::string(2046, 'y') + "#Word\r\n" + std::string(1022, 'z') + "#no\r\n" +
           std::string(1021, 'r') + "\r\r#cr\r\n",
       {"word", "WORD here", "no", "cr"}},
      {"0x1A inside an entry and behind a headword",
       "-\r\n#entry\r\nbody\r\n#end\x1a\r\n#hidden\r\n", {"entry", "end", "hidden"}},
      {"padded headwords and homonym numbers",
       "-\r\n#" + padded("word", " [" + sj("よみ") + "]") + "\r\nA\r\n#word (2)\r\nB\r\n#Word (a)\r\nC\r\n" +
           "#" + padded(std::string(22, ' '), " [r]") + "\r\nD\r\n# (1)\r\nE\r\n#" +
           padded("wordy", " [word]") + "\r\nF\r\n",
       {"word", "word (a)", " ", "WORDY"}},
      {"half-width sound marks, lead bytes that end a key, keys that normalization changes",
       "-\r\n#\x81 (1)\r\nA\r\n#\x82\r\nB\r\n#" + sj("ｶﾞ") + "\r\nD\r\n#" + sj("ガ") + "\r\nE\r\n#" +
           sj("カ゛") + "\r\nF\r\n#" + sj("ａｂｃ") + "\r\nG\r\n#" + sj("ｶﾞｰﾄﾞ") + "\r\n#" + sj("ｰ") +
           "\xDE\r\n#a\xDE\r\n#A\xDE\r\n#" + sj("ア") + "\r\n#" + sj("ｱ") + "\r\n",
       {sj("ｶ"), sj("が"), "ABC", sj("かーど"), sj("ｰ"), "a", "A", sj("あ"), sj("ア")}},
      {"second bytes that look like letters", "-\r\n#" + sj("アイ") + "\r\n#\x83" "a\r\n#\x83" "A\r\n",
       {"\x83" "a", "\x83" "A", "\x83"}},
      {"lines that end in carriage returns alone", "-\r#word\rbody\r\r#word\n#Word\rx\n", {"word"}},
      {"NUL bytes", std::string("-\r\n#wo\0rd\r\nword\r\n\0#x\r\n#word\r\n\0word\r\n", 36), {"wo", "word"}},
      {"no entries", "-\r\n", {"x"}},
  };
  for (const auto& hazard : hazards) {
    SCOPED_TRACE(hazard.name);
    // The count is not checked here, as a dictionary without entries has nothing to find; what
    // matters is that all sides agree.
    check(hazard.dictionary, hazard.words);
    if (HasFailure()) return;
  }
}

TEST_F(DictdIndexAgainstReader, RandomDictionaries) {
  // Joined at random, the pieces also form characters across their borders: the lone byte 0x83
  // followed by "A" is read as one two-byte character.
  const std::vector<std::string> pieces = {
      "a", "B", "cd", "Ab", "x", sj("カ"), sj("ｶ"), "\xDE", sj("が"), sj("ａ"), sj("Ａ"), sj("ｰ"),
      sj("ー"), " (2)", " (x)", " ", "\r", "\x81", "\x83", "A", "#", "-", sj("漢")};
  // The seed is fixed and the standard defines this generator's sequence. Taking the remainder
  // keeps the picks the same with every library, which a standard distribution would not promise.
  std::mt19937 random(20261220);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::size_t found = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string text = "preamble\r\n-\r\n";
    for (int e = 0; e < 60; ++e) {
      std::string headword;
      for (std::size_t n = 1 + pick(4); n > 0; --n) headword += pieces[pick(pieces.size())];
      if (pick(4) == 0) headword = padded(headword, " [" + sj("よみ") + "]");
      // CR LF stands twice, so it ends about half of the lines, and LF and CR alone about a
      // quarter each.
      const char* ends[] = {"\r\n", "\n", "\r\n", "\r"};
      text += "#" + headword + ends[pick(4)];
      for (std::size_t lines = pick(3); lines > 0; --lines) {
        switch (pick(5)) {
          // Puts the "#" behind 1021 to 1023 bytes, just around the place where a long line is
          // split into pieces, so that some later pieces look like headword lines.
          case 0: text += std::string(1023 - pick(3), 'l') + "#" + headword + "\r\n"; break;
          // The NUL is made as a string of its own: a literal beginning with it would be taken as
          // empty.
          case 1: text += std::string(1, '\0') + "body\r\n"; break;
          default: text += "body " + headword + ends[pick(4)]; break;
        }
      }
      if (pick(3) == 0) text += "\r\n";
    }
    // Goes into the last quarter of the text, or at its very end when the pick is 0, so most
    // entries stay in front of it.
    if (pick(3) == 0) text.insert(text.size() - pick(text.size() / 4), "\x1a");
    found += check(text, {"a", "A", "ab", "AB", sj("ｶ"), sj("か")});
    if (HasFailure()) return;
  }
  // Sides that all found nothing would agree too; these bounds make sure that the comparisons
  // above were about real answers.
  EXPECT_GT(found, 100u);  // the random words do find things
  EXPECT_GT(lev_found_, 100u);
}

// A file replaced while it is served is answered from its new contents at
// once (by scanning), and then from a new index of them.
TEST_F(DictdIndexAgainstReader, AFileReplacedIsAnsweredFromItsNewContents) {
  const std::string path = dir_.file("D.DIC");
  write_file(path, "-\r\n#old\r\nthe old entry\r\n");
  DictionaryLibrary library({{"d", path, "d"}}, LibrarySettings{}, [](std::string_view) {});
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  Request define;
  define.kind = Request::Kind::kDefine;
  define.word = "old";
  define.databases = {0};
  define.limit = 10;
  EXPECT_EQ(shown(library.run(define)), (std::vector<std::string>{"old\n#old\nthe old entry"}));

  // Renamed over it; then rewritten in place, offsets moved, same inode.
  const std::string replacement = dir_.file("NEW.DIC");
  // The headword "old" moves from offset 3 to offset 16, and offset 3 now holds "#new": an answer
  // read through the old offsets would show the wrong entry.
  write_file(replacement, "-\r\n#new\r\nfirst\r\n#old\r\nthe new old entry\r\n");
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  const std::vector<std::string> renamed = {"old\n#old\nthe new old entry"};
  // Asked without waiting first, so the answer has to be right whether or not the new index is
  // ready; the same question after the wait then tests that index.
  EXPECT_EQ(shown(library.run(define)), renamed);
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  EXPECT_EQ(shown(library.run(define)), renamed);

  write_file(path, "-\r\n#a much longer first entry\r\nfiller\r\n#old\r\nrewritten\r\n");
  const std::vector<std::string> rewritten = {"old\n#old\nrewritten"};
  EXPECT_EQ(shown(library.run(define)), rewritten);
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  EXPECT_EQ(shown(library.run(define)), rewritten);
  Request match = define;
  match.kind = Request::Kind::kMatch;
  match.strategy = Strategy::kPrefix;
  // Only the rewritten file has a key beginning with this letter, so the keys as well as the
  // offsets must come from the new contents.
  match.word = "A";
  EXPECT_EQ(shown(library.run(match)), (std::vector<std::string>{"a much longer first entry"}));

  // Rewritten in place to the same size, its modification time set back
  // (as rsync --inplace -t does): only the status change time tells.
  write_file(path, "-\r\n#K000123\r\nthe old key\r\n");
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  write_file(path, "-\r\n#K000124\r\nthe new key\r\n");
  // Both contents are 26 bytes long and the old times are put back, so size and modification time
  // match. Setting the times itself updates the status change time, which this call cannot choose.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  define.word = "K000124";
  const std::vector<std::string> kept_time = {"K000124\n#K000124\nthe new key"};
  EXPECT_EQ(shown(library.run(define)), kept_time);
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  EXPECT_EQ(shown(library.run(define)), kept_time);
  match.strategy = Strategy::kExact;
  match.word = "K000123";
  // The other half of the check: the key that was replaced must no longer be found.
  EXPECT_EQ(shown(library.run(match)), std::vector<std::string>{});
}

TEST(DictdHeadwordIndex, CandidatesComeInFileOrderAndCoverEveryMatch) {
  std::string text = "-\r\n";
  for (const char* key : {"b", "ab", "AB", "a", "Ab", "abc", "b (2)", "aB"}) {
    text += std::string("#") + key + "\r\n";
  }
  TextFile file;
  open_text_memory(&file, text);
  std::unique_ptr<HeadwordIndex> index = HeadwordIndex::build(&file);
  ASSERT_NE(index, nullptr);
  // The second "b" counts, although its key equals the first one's: the index has a place for each
  // headword line, not for each distinct key.
  ASSERT_EQ(index->size(), 8u);
  EXPECT_EQ(index->key(6), "b");  // the key, without its homonym number
  HeadwordIndex::Candidates ab = index->candidates(KeyRule::kCaseless, "ab");
  // Four of eight keys is more than the share of an eighth, but a set of up to 64 candidates is
  // listed all the same.
  EXPECT_FALSE(ab.all);
  EXPECT_EQ(ab.ordinals, (std::vector<std::uint32_t>{1, 2, 4, 7}));
  HeadwordIndex::Candidates a = index->candidates(KeyRule::kCaselessPrefix, "A");
  // In the order of their forms these would come as 3, 1, 2, 4, 7, 5, as "a" sorts before "ab" and
  // "abc"; the index has to sort them back into file order.
  EXPECT_EQ(a.ordinals, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 7}));
  EXPECT_TRUE(index->candidates(KeyRule::kFuzzy, "c").ordinals.empty());
  EXPECT_GT(index->memory(), 0u);
}

// lev's candidates: every key one edit away is among them, whichever
// character the edit touches, in file order.
TEST(DictdHeadwordIndex, LevCandidatesHoldEveryKeyOneEditAway) {
  const std::vector<std::string> keys = {
      sj("カード"), sj("ｶｰﾄﾞ"), sj("カート"), sj("ガード"), sj("カーボ"), sj("カド"),
      sj("カーード"), sj("ーカド"), sj("漢ード"), "\x83", "\x83 ", sj("ド"), sj("カードA"),
      "abc", sj("かあど")};
  std::string text = "-\r\n";
  // One headword line for each key, in the same order, so a position in `keys` is also an ordinal
  // of the index.
  for (const std::string& key : keys) text += "#" + key + "\r\n";
  TextFile file;
  open_text_memory(&file, text);
  std::unique_ptr<HeadwordIndex> index = HeadwordIndex::build(&file);
  ASSERT_NE(index, nullptr);
  // The last word has 40 units, over the 32 up to which candidates are searched for, and so takes
  // the path that sets `all`.
  for (const std::string& word : {sj("カード"), sj("ｶﾄﾞ"), std::string("\x83"), sj("ア"),
                                  std::string(), std::string(40, 'a')}) {
    SCOPED_TRACE(::testing::PrintToString(word));
    const HeadwordIndex::Candidates found = index->candidates(KeyRule::kNearby, word);
    std::vector<std::uint32_t> near;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
      if (one_edit_apart(word, keys[i])) near.push_back(i);
    }
    if (found.all) {
      EXPECT_GT(word.size(), 32u);  // only for long words
      continue;
    }
    EXPECT_TRUE(std::is_sorted(found.ordinals.begin(), found.ordinals.end()));
    // Only coverage is asked for: candidates that are no match are allowed, since the caller
    // checks each one against the rule.
    for (std::uint32_t i : near) {
      EXPECT_TRUE(std::binary_search(found.ordinals.begin(), found.ordinals.end(), i))
          << ::testing::PrintToString(keys[i]);
    }
  }
  // カード: itself, its other width, one changed (ト, ガ, ボ, 漢, あ for
  // ー), dropped (ー), added (ー, A) or swapped (ーカ).
  std::vector<std::string> matched;
  for (std::uint32_t i : index->candidates(KeyRule::kNearby, sj("カード")).ordinals) {
    if (key_matches_rule(KeyRule::kNearby, sj("カード"), index->key(i))) {
      matched.push_back(std::string(index->key(i)));
    }
  }
  // Eleven of the fifteen keys. Among those left out is ド, which has one unit against the word's
  // three and so needs two edits.
  EXPECT_EQ(matched, (std::vector<std::string>{sj("カード"), sj("ｶｰﾄﾞ"), sj("カート"), sj("ガード"),
                                               sj("カーボ"), sj("カド"), sj("カーード"),
                                               sj("ーカド"), sj("漢ード"), sj("カードA"),
                                               sj("かあど")}));
}

// A part that hangs: its watch calls back after the deadline, its
// database counts as stuck until it returns, and its lane (one thread
// here) still serves other work meanwhile.
TEST(DictdSearchPool, AHungPartIsReportedAndTakesNoLaneAway) {
  SearchPool pool(1, 1);
  auto first = std::make_shared<StuckCount>(0);
  auto second = std::make_shared<StuckCount>(0);
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  bool late = false;
  bool other_ran = false;
  bool hung_returned = false;
  auto until = [&](const std::function<bool()>& what) {
    // A condition that never comes true gives false after 20 seconds and fails the test instead of
    // hanging it. The condition is evaluated with the mutex held, as the flags need.
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), what);
  };
  ASSERT_TRUE(pool.submit(SearchPool::Lane::kLookup, [&]() {
    // Declared before the lock, so that the lock is released first when the job ends and the watch
    // does not end with the mutex held.
    SearchPool::Watch watch(&pool, first, std::chrono::milliseconds(50), [&]() {
      std::lock_guard<std::mutex> lock(mutex);
      late = true;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting gives up the mutex, which the watch's callback needs in order to set `late`.
    changed.wait(lock, [&]() { return release; });
  }));
  EXPECT_TRUE(until([&]() { return late; }));
  EXPECT_TRUE(SearchPool::stuck(*first));
  EXPECT_FALSE(SearchPool::stuck(*second));
  // The lane's one thread is still held by the first job, so this one can only run if the lane is
  // given another.
  ASSERT_TRUE(pool.submit(SearchPool::Lane::kLookup, [&]() {
    SearchPool::Watch watch(&pool, second, std::chrono::seconds(20), [] {});
    std::lock_guard<std::mutex> lock(mutex);
    other_ran = true;
    changed.notify_all();
  }));
  EXPECT_TRUE(until([&]() { return other_ran; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  // Back from its hang, the database is no longer stuck.
  ASSERT_TRUE(pool.submit(SearchPool::Lane::kLookup, [&]() {
    std::lock_guard<std::mutex> lock(mutex);
    hung_returned = true;
    changed.notify_all();
  }));
  EXPECT_TRUE(until([&]() { return hung_returned; }));
  // The flag above is set by the third job, which may run before the first has ended its watch. So
  // the count is polled, for about 10 seconds at most.
  for (int i = 0; i < 2000 && SearchPool::stuck(*first); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(SearchPool::stuck(*first));
  pool.stop();
  // Once stopped, the pool takes no more work, and submit tells so by returning false.
  EXPECT_FALSE(pool.submit(SearchPool::Lane::kScan, [] {}));
}

TEST(DictdIndexState, ShowInfoAndServerTellWhetherTheIndexIsReady) {
  TempDir dir;
  const std::string path = dir.file("D.DIC");
  // "two (2)" has the same key as "two" but is a headword line of its own, hence 3 headwords
  // below.
  write_file(path, "title\r\n-\r\n#one\r\n#two\r\n#two (2)\r\n");
  Request info;
  info.kind = Request::Kind::kShowInfo;
  info.databases = {0};
  Request server = info;
  server.kind = Request::Kind::kShowServer;
  DictionaryLibrary library({{"d", path, "d"}}, LibrarySettings{}, [](std::string_view) {});
  ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
  // The state of the index is the last line of the answer, behind whatever else is told about the
  // dictionary.
  const std::string ready = library.run(info).lines.back();
  EXPECT_TRUE(ready.starts_with("Index ready, 3 headwords, built 20")) << ready;
  EXPECT_TRUE(ready.ends_with(" ms.")) << ready;
  const std::vector<std::string> lines = library.run(server).lines;
  // One line for each database asked about, beginning with the database's name.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("d: index ready, 3 headwords, built ")) << lines[0];

  LibrarySettings off;
  off.index = false;
  DictionaryLibrary scanning({{"d", path, "d"}}, off, [](std::string_view) {});
  // No wait is needed here, as no index is being built, and the whole line can be compared because
  // nothing in it varies.
  EXPECT_EQ(scanning.run(info).lines.back(), "No index (switched off); look-ups read the file.");
}

}  // namespace
}  // namespace navu::dictd

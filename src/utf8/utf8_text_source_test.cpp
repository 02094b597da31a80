// SPDX-License-Identifier: MIT
// A UTF-8 dictionary read where it lies gives what the same file converted
// as a whole gives: every kind of look-up, printed as navu-utf8's JSON (so
// with each entry's offset in the file), over the hazard dictionaries'
// UTF-8 twins, dictionaries with characters CP932 has not, and random
// ones; with the fast paths and without, through views of a few bytes and
// the real one, in place and copied.
#include "utf8/utf8_text_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dict/reader.h"
#include "dict/word_list.h"
#include "hazard_dictionaries.h"
#include "utf8/converter.h"
#include "utf8/entry_printer.h"
#include "utf8/kept_character.h"
#include "utf8/utf8_source.h"
#include "utf8/utf8_to_cp932.h"

namespace navu {
namespace {

std::string cp932_to_utf8(const std::string& cp932) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(cp932.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(cp932.data());
  std::size_t in_left = cp932.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(::iconv(cd, &in, &in_left, &o, &out_left), static_cast<std::size_t>(-1));
  ::iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

std::string cp932_of(std::string_view utf8) {
  std::string cp932;
  convert_utf8_text(utf8, &cp932);
  return cp932;
}

// How a scan reads the dictionary.
struct Way {
  const char* name;
  bool whole = false;  // converted as a whole (the reference), else where it lies
  unsigned shortcuts = 0;
  ReadHooks hooks;
};

std::vector<Way> ways() {
  std::vector<Way> all;
  all.push_back({"converted as a whole", true, 0, {}});
  all.push_back({"where it lies, plainly", false, 0, {}});
  all.push_back({"where it lies, fast", false, kAllShortcuts, {}});
  Way small{"where it lies, fast, views of a few bytes", false, kAllShortcuts, {}};
  small.hooks.block_size = 7;
  small.hooks.kept_room = 5;
  all.push_back(small);
  Way copied{"where it lies, fast, copied by reads", false, kAllShortcuts, {}};
  copied.hooks.in_place = false;
  copied.hooks.block_size = 61;
  copied.hooks.kept_room = 1100;
  all.push_back(copied);
  Way small_plain{"where it lies, plainly, views of a few bytes", false, 0, {}};
  small_plain.hooks.block_size = 4;
  small_plain.hooks.kept_room = 4;
  all.push_back(small_plain);
  return all;
}

void open_way(TextFile* file, const std::string& utf8, const Way& way) {
  if (way.whole) {
    open_text_source(file, make_utf8_memory_source(utf8, 0), way.hooks);
  } else {
    open_converted_memory(file, utf8, std::make_unique<Utf8ToCp932>(), way.hooks);
  }
}

struct Look {
  bool fuzzy = false, prefix = false, full_text = false, references = false, whole_units = false;
};

std::string describe(const Look& look) {
  std::string s;
  if (look.prefix) s += "/A";
  if (look.fuzzy) s += "/Z";
  if (look.full_text) s += "/T";
  if (look.references) s += "/J";
  if (look.whole_units) s += " whole units";
  return s.empty() ? "exact" : s;
}

// What navu-utf8 prints for the look-up, as JSON, and the words the scans
// went through.
std::string scan(const std::string& utf8, const Look& look, const std::string& word,
                 const Way& way) {
  Settings settings;
  settings.fuzzy = look.fuzzy;
  settings.prefix_match = look.prefix;
  settings.full_text = look.full_text;
  settings.follow_references = look.references;
  Converter from_shift_jis;
  EXPECT_TRUE(open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis));
  std::string printed;
  auto out = std::make_unique<TextWriter>();
  init_writer(out.get(), -1);
  out->capture = &printed;
  PrintStyle style;
  style.json = true;
  EntryPrinter printer(&settings, style, &from_shift_jis, out.get());
  WordList words;
  EXPECT_TRUE(start_word_list(&words, word));
  SearchContext context{&settings, &words, &printer, nullptr, look.whole_units, way.shortcuts};
  auto file = std::make_unique<TextFile>();
  auto follower = std::make_unique<TextFile>();
  std::string went_through;
  int scans = 0;
  for (WordNode* node = &words.head; node != nullptr && scans < 6; node = node->next, ++scans) {
    open_way(file.get(), utf8, way);
    open_way(follower.get(), utf8, way);
    ScanTarget target;
    target.name = "t";
    target.file = "t";
    target.encoding = TextEncoding::kUtf8;
    target.reading = file.get();
    target.follower = follower.get();
    target.word = std::string_view(node->word, node->length);
    target.is_reference = node != &words.head;
    printer.begin(&target);
    const int status = scan_dictionary(context, node, "t", file.get());
    printer.end();
    went_through += std::to_string(status) + ":" + std::string(node->word, node->length) + "\n";
  }
  flush_writer(out.get());
  release_word_list(&words);
  close_converter(&from_shift_jis);
  return printed + "--\n" + went_through;
}

std::vector<Look> looks() {
  std::vector<Look> all;
  for (int bits = 0; bits < 16; ++bits) {
    Look look;
    look.fuzzy = bits & 1;
    look.prefix = bits & 2;
    look.full_text = bits & 4;
    look.references = bits & 8;
    all.push_back(look);
  }
  // Whole units, as navu-dictd asks for them, in full text.
  for (bool fuzzy : {false, true}) {
    Look look;
    look.fuzzy = fuzzy;
    look.full_text = true;
    look.whole_units = true;
    all.push_back(look);
  }
  return all;
}

// Every look-up of every word gives the same output every way; returns how
// many printed anything, so that a caller can tell that the comparison
// showed something.
int expect_alike(const std::string& name, const std::string& utf8,
                 const std::vector<std::string>& words_utf8, const std::vector<Look>& all_looks) {
  SCOPED_TRACE(name);
  const std::vector<Way> all_ways = ways();
  int found = 0;
  for (const std::string& word_utf8 : words_utf8) {
    const std::string word = cp932_of(word_utf8);
    for (const Look& look : all_looks) {
      const std::string want = scan(utf8, look, word, all_ways[0]);
      found += want.find("\"type\"") != std::string::npos;
      for (std::size_t w = 1; w < all_ways.size(); ++w) {
        const std::string got = scan(utf8, look, word, all_ways[w]);
        EXPECT_EQ(got, want) << all_ways[w].name << ", " << describe(look) << " "
                             << ::testing::PrintToString(word_utf8);
        if (got != want) return found;  // one report per dictionary is enough
      }
    }
  }
  return found;
}

const std::vector<std::string> kWords = {"カード", "カ",   "ｶｰﾄﾞ", "ram",  "キー", "本文",
                                         "CPU",    "a",    "①",    "～",   "髙",   "ー",
                                         "メモリ", "一",   "あ",    "😀",   "é",    "¥",
                                         "\\",     "ガ",   "ﾊﾟ",    "x",    "#",    ""};

TEST(Utf8TextSource, HazardTwinsReadAsTheWholeConversionReadsThem) {
  int found = 0;
  for (const auto& [name, cp932] : testing::hazard_dictionaries()) {
    found += expect_alike(name, cp932_to_utf8(cp932), kWords, looks());
  }
  EXPECT_GT(found, 50);
}

// Lines that the kept forms of characters CP932 has not make longer than a
// piece, a headword that begins a piece inside such a line, a line of
// exactly a piece, one-way characters, bytes that are no UTF-8.
TEST(Utf8TextSource, CharactersCp932HasNotAndLongConvertedLinesReadAlike) {
  std::vector<std::pair<std::string, std::string>> dictionaries;
  {
    // 85 kept forms and 3 bytes: a headword piece begins inside the line.
    std::string line;
    for (int i = 0; i < 85; ++i) line += "😀";
    dictionaries.push_back({"a headword inside a line",
                            "t\n-\n#e\n" + line + "abc#カード\nカードの本文\n\n#キー\n" + line +
                                "x😀yz\n"});
  }
  {
    // 1023 converted bytes and its line feed: an empty piece ends the entry.
    std::string line;
    for (int i = 0; i < 85; ++i) line += "é";
    dictionaries.push_back({"a line of exactly a piece",
                            "t\n-\n#キー\n" + line + "abc\nカード外\n#カード\n中\n"});
  }
  {
    std::string line;
    for (int i = 0; i < 300; ++i) line += i % 7 == 0 ? "한" : "カ";
    dictionaries.push_back({"characters cut at piece ends",
                            "t\n-\n#한\n" + line + "\n#カ\n" + line + "ード\n#ー\n\xe3\x81\x80\x80\xff\n"});
  }
  dictionaries.push_back({"one-way characters and bad bytes",
                          "t\n-\n#¥\n円\n#\\\n逆\n#〜\n波\n#～\n全角\n#caf\xc3\n\xe3\x82\n#é\n😀é\n"});
  // Full text matches the word's bytes wherever they stand: "一" in ヨ鵝,
  // "メモリ" in ャ＜ｃ魁 (CP932 83 88 EA 40, and 83 83 81 83 82 83 8A 40).
  dictionaries.push_back({"matches across characters",
                          "t\n-\n#キー\nヨ鵝と書く。\n\n#メモ\nャ＜ｃ魁\n#一\n本\n"});
  dictionaries.push_back({"stray carriage returns and a mark",
                          "t\r\n-\r\n#カ\rード\r\n本\r文\r\n\r#キー\r\r\n\r\n#ｶﾞ\r\nﾊﾟ\r\x1a#カード\n"});
  int found = 0;
  for (const auto& [name, utf8] : dictionaries) found += expect_alike(name, utf8, kWords, looks());
  EXPECT_GT(found, 20);
}

// Random dictionaries of a small alphabet that holds every hazard.
TEST(Utf8TextSource, RandomDictionariesReadAlike) {
  const std::vector<std::string> alphabet = {
      "a",  "N",  "x",  " ",  "[",  "(2)", "#",  "-",  "カ", "ー",  "ド", "あ", "か",
      "ｶ",  "ﾞ",  "ガ", "一", "本", "錆",  "¥",  "\\", "‾",  "~",   "〜", "～", "é",
      "😀", "한", "\xe3\x81", "\x80", "\xff", "\n", "\n", "\n", "\r", "\r\n", std::string(1, '\0')};
  std::mt19937 random(32);
  auto token = [&] { return alphabet[random() % alphabet.size()]; };
  int found = 0;
  for (int round = 0; round < 40; ++round) {
    std::string utf8 = "t\n-\n";
    std::vector<std::string> words = {"カ", "a", "一", "😀", "é"};
    const int lines = 5 + static_cast<int>(random() % 30);
    for (int l = 0; l < lines; ++l) {
      std::string line = random() % 3 == 0 ? "#" : "";
      std::string word;
      const int length = random() % 9 == 0 ? 80 + static_cast<int>(random() % 400)
                                           : static_cast<int>(random() % 12);
      for (int i = 0; i < length; ++i) {
        const std::string t = token();
        line += t;
        if (i < 3 && t != "\n" && t != "\r" && t != "\r\n" && t[0] != '\0') word += t;
      }
      if (!word.empty() && words.size() < 9) words.push_back(word);
      utf8 += line + (random() % 5 == 0 ? "\r\n" : "\n");
    }
    std::vector<Look> some;
    for (const Look& look : looks()) {
      if (random() % 3 == 0) some.push_back(look);
    }
    found += expect_alike("random " + std::to_string(round), utf8, words, some);
  }
  EXPECT_GT(found, 40);
}

// A piece that begins inside a line is told as the character it begins in,
// and a seek to that offset goes back to it.
TEST(Utf8TextSource, PiecesInsideALineAreToldAndSoughtAsTheirCharacters) {
  std::string line;
  for (int i = 0; i < 600; ++i) line += "é";  // 12 converted bytes for each 2 raw ones
  const std::string utf8 = "t\n-\n" + line + "\nz\n";
  TextFile file;
  open_converted_memory(&file, utf8, std::make_unique<Utf8ToCp932>(), {});
  char buffer[kLineBufferSize];
  Piece piece;
  std::vector<std::int64_t> starts;
  std::vector<std::string> texts;
  for (;;) {
    const std::int64_t start = tell_text_file(&file);
    if (!read_piece(&file, buffer, &piece)) break;
    starts.push_back(start);
    texts.emplace_back(piece.data, piece.size);
  }
  // 7200 converted bytes: 7 pieces of the line, the last 39 bytes long.
  ASSERT_EQ(texts.size(), 2u + 8u + 1u);
  EXPECT_EQ(starts[2], 4);
  // The first cut falls inside the 86th é (1023 = 85 * 12 + 3): its piece is
  // told as that character's raw offset.
  EXPECT_EQ(starts[3], 4 + 85 * 2);
  ASSERT_EQ(texts[2].size(), kPieceLimit);
  EXPECT_EQ(read_kept(texts[2].substr(1020) + texts[3].substr(0, 9)), 0xE9);
  EXPECT_EQ(texts[9].size(), 7200u - 7u * kPieceLimit);
  EXPECT_EQ(texts[10], "z");
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(seek_text_file(&file, starts[i]));
    EXPECT_EQ(tell_text_file(&file), starts[i]);
    ASSERT_TRUE(read_piece(&file, buffer, &piece));
    EXPECT_EQ(std::string(piece.data, piece.size), texts[i]);
  }
}

}  // namespace
}  // namespace navu

namespace navu {
namespace {

// How many pieces a look-up reads (and so converts) in a UTF-8 dictionary
// of many entries, with its fast paths or without.
std::size_t pieces_read(const std::string& utf8, const Look& look, const std::string& word,
                        unsigned shortcuts) {
  Settings settings;
  settings.fuzzy = look.fuzzy;
  settings.prefix_match = look.prefix;
  settings.full_text = look.full_text;
  ReadStats stats;
  ReadHooks hooks;
  hooks.stats = &stats;
  TextFile file;
  open_converted_memory(&file, utf8, std::make_unique<Utf8ToCp932>(), hooks);
  std::string printed;
  TextWriter out;
  init_writer(&out, -1);
  out.capture = &printed;
  WriterSink sink(&out);
  std::string text = word;
  WordNode node;
  node.word = text.data();
  node.length = text.size();
  SearchContext context{&settings, nullptr, &sink, nullptr, look.whole_units, shortcuts};
  EXPECT_EQ(scan_dictionary(context, &node, "t", &file), 0);
  flush_writer(&out);
  return stats.pieces;
}

// The fast paths leave all but a few lines unread: those around the places
// that may hold the word, found in the raw bytes.
TEST(Utf8TextSource, LookUpsConvertOnlyTheLinesAroundTraces) {
  std::string utf8 = "辞書\n-\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    utf8 += "#見出し" + n + "                 [みだし]\n本文" + n +
            "、カードの説明。ｶﾅも①も。→見出し" + std::to_string(i + 1) + "\n\n";
  }
  struct Case {
    Look look;
    const char* word;
  };
  Look exact, prefix, fuzzy, text, whole_text;
  prefix.prefix = true;
  fuzzy.fuzzy = true;
  text.full_text = true;
  whole_text.full_text = true;
  whole_text.whole_units = true;
  const Case cases[] = {
      {exact, "見出し1234"}, {exact, "テスト不在"}, {prefix, "見出し123"}, {fuzzy, "見出し12"},
      {fuzzy, "ﾐﾀﾞｼ"},       {text, "本文1234、"},  {text, "テスト不在"},  {whole_text, "本文77、"},
      {text, "NAVU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.look) + " " + c.word);
    const std::string word = cp932_of(c.word);
    const std::size_t all = pieces_read(utf8, c.look, word, 0);
    const std::size_t fast = pieces_read(utf8, c.look, word, kAllShortcuts);
    EXPECT_GT(all, 9000u);
    EXPECT_LT(fast, all / 50);
  }
}

}  // namespace
}  // namespace navu

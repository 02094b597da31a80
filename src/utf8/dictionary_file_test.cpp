// SPDX-License-Identifier: MIT
// UTF-8 dictionaries: telling the encoding, the converting source against
// the platform's converter, the kept form of characters CP932 has not, the
// way back to UTF-8, and a UTF-8 dictionary read where it lies, mapped or
// read.
#include "utf8/dictionary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sjis_literal.h"
#include "utf8/converter.h"
#include "utf8/detect_encoding.h"
#include "utf8/kept_character.h"
#include "utf8/search_word.h"
#include "utf8/utf8.h"
#include "utf8/utf8_output.h"
#include "utf8/utf8_source.h"

namespace navu {
namespace {

using testing::sj;

// What the reader must see for UTF-8 text, worked out with the platform's
// converter one character at a time: its CP932 bytes, or the kept form.
std::string expected_cp932(std::string_view utf8) {
  Converter to_cp932;
  EXPECT_TRUE(open_converter(&to_cp932, Encoding::kShiftJis, Encoding::kUtf8));
  std::string out;
  for (std::size_t at = 0, size = 0; at < utf8.size(); at += size) {
    const std::int32_t c = decode_utf8(utf8.substr(at), &size);
    if (c == kInvalidUtf8) {
      append_kept(&out, kKeptInvalidBase + static_cast<unsigned char>(utf8[at]));
      continue;
    }
    char bytes[16];
    ConvertResult r = convert(&to_cp932, utf8.substr(at, size), bytes, sizeof bytes);
    if (r.status == ConvertStatus::kDone && r.inexact == 0) {
      out.append(bytes, r.written);
    } else {
      append_kept(&out, static_cast<std::uint32_t>(c));
    }
  }
  close_converter(&to_cp932);
  return out;
}

std::string to_utf8(std::string_view cp932) {
  Converter from_cp932;
  EXPECT_TRUE(open_converter(&from_cp932, Encoding::kUtf8, Encoding::kShiftJis));
  std::string out;
  append_shift_jis_as_utf8(&out, &from_cp932, cp932);
  close_converter(&from_cp932);
  return out;
}

// Text of every kind: ASCII, kana, kanji, half-width kana, NEC and IBM
// extensions, the characters CP932 maps one way only, characters it has
// not (Latin, Hangul, beyond U+FFFF), carriage returns, NULs, a 0x1A, and
// bytes that are no UTF-8.
const std::string kMixed =
    "#カード [card]\r\nｶｰﾄﾞの①と髙と～と∥と－と￢。\r\r\n"
    "café 한국 𠮷野家 😀 — ¥100 ‾ 〜\n"
    "ab\0cd\x1a" "after\n"
    "\xff\xc3 bad \xe3\x81 cut\n"
    "\xef\xbb\xbf inner mark\n";

TEST(Utf8Source, GivesWhatTheConverterGivesCharacterByCharacter) {
  const std::string utf8(kMixed.data(), kMixed.size());
  const std::string want = expected_cp932(utf8);
  // Nothing but the kept forms holds a 0xFF.
  EXPECT_EQ(want.find('\xff'), want.find("\xff"));
  std::string got;
  convert_utf8_text(utf8, &got);
  EXPECT_EQ(got, want);

  // Through the source, in reads of every small size and of big ones.
  for (std::size_t room : {1, 2, 3, 5, 11, 12, 13, 64, 4096}) {
    SCOPED_TRACE(room);
    auto source = make_utf8_memory_source(utf8, 0);
    std::string read;
    std::vector<char> buffer(room);
    while (std::size_t n = source->read(buffer.data(), room)) read.append(buffer.data(), n);
    EXPECT_EQ(read, want);
  }
}

TEST(Utf8Source, KeepsCharactersCp932HasNotAndNothingElse) {
  struct Case {
    const char* utf8;
    std::string cp932;  // kept forms written out below
  };
  auto kept = [](std::uint32_t value) {
    std::string s;
    append_kept(&s, value);
    return s;
  };
  const Case cases[] = {
      {"カード", sj("カード")},
      {"①髙ⅰ", sj("①髙ⅰ")},
      {"café", "caf" + kept(0xE9)},
      {"😀", kept(0x1F600)},
      {"a\xc3z", "a" + kept(kKeptInvalidBase + 0xC3) + "z"},
      {"\xe3\x81", kept(kKeptInvalidBase + 0xE3) + kept(kKeptInvalidBase + 0x81)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string got;
    convert_utf8_text(c.utf8, &got);
    EXPECT_EQ(got, c.cp932);
  }
  // The form itself: 0xFF and eleven digits, read back whole only.
  const std::string form = kept(0x1F600);
  ASSERT_EQ(form.size(), kKeptSize);
  EXPECT_EQ(read_kept(form), 0x1F600);
  EXPECT_EQ(read_kept(form.substr(0, kKeptSize - 1)), -1);
  EXPECT_EQ(read_kept(kept(0xE9) + "x"), 0xE9);
  for (char c : form.substr(1)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == 0x80 || byte == 0xA0 || byte == 0xFD || byte == 0xFE) << int(byte);
  }
}

TEST(Utf8Source, ComesBackAsTheSameUtf8) {
  // Everything that is valid UTF-8 comes back as it was, the characters
  // CP932 maps one way only as CP932 reads them back; invalid bytes as
  // U+FFFD.
  struct Case {
    const char* utf8;
    const char* shown;
  };
  const Case cases[] = {
      {"カード①髙 café 한국 𠮷 😀", "カード①髙 café 한국 𠮷 😀"},
      {"— ¥ 〜", "― \\ ～"},
      {"a\xc3z", "a\xEF\xBF\xBDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string cp932;
    convert_utf8_text(c.utf8, &cp932);
    EXPECT_EQ(to_utf8(cp932), c.shown);
  }
  // A kept form cut short by a piece's end is one U+FFFD.
  std::string cut;
  convert_utf8_text("x😀", &cut);
  EXPECT_EQ(to_utf8(cut.substr(0, 6)), "x\xEF\xBF\xBD");
  // Shift_JIS text with stray 0xFF bytes is shown as before.
  EXPECT_EQ(to_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf8Source, SearchWordsTakeTheFormOfTheText) {
  Converter to_cp932;
  ASSERT_TRUE(open_converter(&to_cp932, Encoding::kShiftJis, Encoding::kUtf8));
  for (const char* word : {"café", "😀カード", "한국", "〜¥", "カード"}) {
    SCOPED_TRACE(word);
    std::string as_word;
    std::string as_text;
    EXPECT_EQ(convert_search_word(&to_cp932, word, &as_word, Unrepresentable::kKeep).status,
              WordStatus::kConverted);
    convert_utf8_text(word, &as_text);
    EXPECT_EQ(as_word, as_text);
  }
  std::string refused;
  EXPECT_EQ(convert_search_word(&to_cp932, "café", &refused).status,
            WordStatus::kNotRepresentable);
  close_converter(&to_cp932);
}

TEST(Utf8Source, SeeksBackToAnyOffsetItTold) {
  // Long enough for several checkpoints, with kept characters across them.
  std::string utf8;
  std::mt19937 random(7);
  const char* const pieces[] = {"カード", "a", "😀", "\r\n", "café", "髙", "ｶﾞ", " ", "\n#"};
  while (utf8.size() < 3 * 1024 * 1024) utf8 += pieces[random() % 9];
  const std::string want = expected_cp932(utf8);

  auto source = make_utf8_memory_source(utf8, 0);
  std::vector<char> buffer(100000);
  std::int64_t delivered = 0;
  for (int turn = 0; turn < 60; ++turn) {
    if (turn % 3 == 2) {
      // Back (or forward) to somewhere already delivered, even inside a
      // character's bytes.
      delivered = static_cast<std::int64_t>(random() % want.size());
      ASSERT_TRUE(source->seek(delivered));
    }
    const std::size_t room = 1 + random() % buffer.size();
    const std::size_t n = source->read(buffer.data(), room);
    ASSERT_EQ(std::string_view(buffer.data(), n),
              std::string_view(want).substr(static_cast<std::size_t>(delivered), n))
        << "turn " << turn << " at " << delivered;
    delivered += static_cast<std::int64_t>(n);
  }

  // Where line starts of the converted text stand in the file: the UTF-8
  // before that point converts to exactly the text before the line.
  // Asked in no order, and then in the file's order as entries are printed,
  // which counts on from the answer before.
  std::vector<std::size_t> lines;
  for (int turn = 0; turn < 20; ++turn) lines.push_back(want.find('\n', random() % want.size()));
  for (std::size_t line = want.find('\n'); line != std::string::npos;
       line = want.find('\n', line + 1 + random() % 20000)) {
    lines.push_back(line);
  }
  // Where each line of the converted text begins in the file.
  std::vector<std::int64_t> line_origin(want.size() + 1, -1);
  std::string one;
  for (std::size_t at = 0, out = 0; at < utf8.size();) {
    std::size_t size = 0;
    decode_utf8(std::string_view(utf8).substr(at), &size);
    convert_utf8_text(std::string_view(utf8).substr(at, size), &one);
    at += size;
    out += one.size();
    if (one == "\n") line_origin[out] = static_cast<std::int64_t>(at);
  }
  for (const std::size_t line : lines) {
    if (line == std::string::npos) continue;
    ASSERT_NE(line_origin[line + 1], -1);
    EXPECT_EQ(source->origin(static_cast<std::int64_t>(line + 1)), line_origin[line + 1]);
  }
  EXPECT_EQ(make_utf8_memory_source("\xef\xbb\xbf" "ab", 3)->origin(0), 3);
}

// UTF-8 text in another encoding, with iconv(3); the fixture is wrong if
// that fails.
std::string encoded(const char* encoding, const std::string& utf8) {
  iconv_t cd = ::iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(::iconv(cd, &in, &in_left, &o, &out_left), static_cast<std::size_t>(-1)) << utf8;
  EXPECT_NE(::iconv(cd, nullptr, nullptr, &o, &out_left), static_cast<std::size_t>(-1));
  ::iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// EUC-JP, ISO-2022-JP and UTF-16 files read as the same text in UTF-8
// does, through seeks back and forth (ISO-2022-JP's character set is taken
// up again at a checkpoint), and each line's start is found in the file.
TEST(ConvertingSource, OtherEncodingsReadAsTheirUtf8Does) {
  const struct {
    TextEncoding encoding;
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {TextEncoding::kEucJp, "EUC-JP-MS", {"カード", "a", "髙", "ｶﾞ", "①", "〜", " ", "#"}},
      {TextEncoding::kIso2022Jp, "ISO-2022-JP", {"カード", "a", "漢字", "。", " ", "#", "\t"}},
      {TextEncoding::kUtf16Le, "UTF-16LE", {"カード", "a", "😀", "café", "ｶﾞ", "\r", " "}},
      {TextEncoding::kUtf16Be, "UTF-16BE", {"カード", "a", "😀", "한국", "ｶﾞ", " "}},
  };
  std::mt19937 random(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw;
    std::string want;
    std::vector<std::pair<std::int64_t, std::int64_t>> lines;  // {converted, raw} offsets
    std::string cp932;
    while (want.size() < 700 * 1024) {
      std::string line;
      for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) line += c.pieces[random() % c.pieces.size()];
      line += "\n";
      lines.push_back({static_cast<std::int64_t>(want.size()), static_cast<std::int64_t>(raw.size())});
      raw += encoded(c.name, line);
      convert_utf8_text(line, &cp932);
      want += cp932;
    }
    auto source = make_converting_memory_source(raw, 0, c.encoding);
    std::vector<char> buffer(50000);
    std::int64_t delivered = 0;
    for (int turn = 0; turn < 60; ++turn) {
      if (turn % 3 == 2) {
        delivered = static_cast<std::int64_t>(random() % want.size());
        ASSERT_TRUE(source->seek(delivered));
      }
      const std::size_t n = source->read(buffer.data(), 1 + random() % buffer.size());
      ASSERT_EQ(std::string_view(buffer.data(), n),
                std::string_view(want).substr(static_cast<std::size_t>(delivered), n))
          << "turn " << turn << " at " << delivered;
      delivered += static_cast<std::int64_t>(n);
    }
    for (std::size_t i = 0; i < lines.size(); i += 1 + random() % 300) {
      EXPECT_EQ(source->origin(lines[i].first), lines[i].second) << "line " << i;
    }
  }
}

TEST(CutCharacters, AKeptCharacterCutByAPiecesEndComesWholeWithTheNext) {
  std::string face;
  append_kept(&face, 0x1F600);
  const std::string text = "ab" + face + face + "cd";
  // Every cut of the text in two pieces shows every character once.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    CutCharacters pieces;
    std::string shown;
    for (const std::string_view piece :
         {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}) {
      const CutCharacters::Split split = pieces.split(piece);
      shown += split.completed + "|";
      std::string rest(piece.substr(split.begin, split.end - split.begin));
      for (std::size_t at = 0; at < rest.size();) {
        const std::int32_t kept = read_kept(std::string_view(rest).substr(at));
        ASSERT_GE(kept, -1);
        if (kept >= 0) {
          append_kept_as_utf8(&shown, static_cast<std::uint32_t>(kept));
          at += kKeptSize;
        } else {
          shown += rest[at++];
        }
      }
      shown += "/";
    }
    std::string expected = shown;
    for (const char* mark : {"|", "/"}) {
      for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) expected.erase(at, 1);
    }
    EXPECT_EQ(expected, "ab😀😀cd") << shown;
  }
  // Digits that do not complete the form held show as U+FFFD, and the
  // piece as it is.
  CutCharacters broken;
  EXPECT_EQ(broken.split(face.substr(0, 5)).end, 0u);
  const CutCharacters::Split after = broken.split("xyz");
  EXPECT_EQ(after.completed, kReplacementCharacter);
  EXPECT_EQ(after.begin, 0u);
  EXPECT_EQ(after.end, 3u);
}

// Writes `bytes` to a file of its own and opens it as a dictionary.
struct OpenedFile {
  explicit OpenedFile(const std::string& bytes) {
    char name[] = "/tmp/navu-dictionary-file-XXXXXX";
    const int fd = ::mkstemp(name);
    path = name;
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
    opening = open_dictionary_text(&file, path.c_str());
  }
  ~OpenedFile() { std::remove(path.c_str()); }
  std::string read_all() {
    std::string all;
    char buffer[kLineBufferSize];
    Piece piece;
    while (read_piece(&file, buffer, &piece)) {
      all.append(piece.data, piece.size);
      if (piece.ends_line) all += '\n';
    }
    return all;
  }
  std::string path;
  TextFile file;
  OpenedDictionary opening;
};

// What opens, read as what, and what does not, with the reason; the
// decision itself has a table of its own (detect_encoding_test.cpp).
TEST(DictionaryFile, OpensWhatItsBytesTellAndSaysWhatItCannot) {
  const std::string utf8 = "辞書\r\n-\r\n#カード\r\n札。\r\n\x1a";
  const std::string cp932 = sj("辞書\n-\n#カード\n札。\n");
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20) +
                          std::string(200, '\0');
  std::string utf16be;
  for (char16_t c : std::u16string(u"辞書\n-\n#カード\n札。\n")) {
    utf16be += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c & 0xFF);
  }
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::string text;  // what the reader reads; for a problem, its reason
    DictionaryProblem problem = DictionaryProblem::kNone;
  };
  const Case cases[] = {
      {"Shift_JIS", sj("辞書\r\n-\r\n#カード\r\n札。\r\n") + "\x1a", TextEncoding::kShiftJis,
       cp932},
      {"empty", "", TextEncoding::kShiftJis, ""},
      {"UTF-8", utf8, TextEncoding::kUtf8, cp932},
      {"UTF-8 behind its mark", "\xef\xbb\xbf" "t\n-\n", TextEncoding::kUtf8, "t\n-\n"},
      {"EUC-JP", "\xbc\xad\xbd\xf1\n-\n#\xa5\xab\xa1\xbc\xa5\xc9\n\xbb\xa5\xa1\xa3\n",
       TextEncoding::kEucJp, cp932},
      {"ISO-2022-JP", "\x1b$B<-=q\x1b(B\n-\n#\x1b$B%+!<%I\x1b(B\n\x1b$B;%!#\x1b(B\n",
       TextEncoding::kIso2022Jp, cp932},
      {"UTF-16BE without a mark", utf16be, TextEncoding::kUtf16Be, cp932},
      {"UTF-16BE behind its mark", "\xfe\xff" + utf16be, TextEncoding::kUtf16Be, cp932},
      {"UTF-32", std::string("\xff\xfe\0\0t\0\0\0", 8), TextEncoding::kShiftJis,
       "stored in UTF-32, an encoding that cannot be read (Shift_JIS, UTF-8, EUC-JP, ISO-2022-JP "
       "and UTF-16 can)",
       DictionaryProblem::kEncoding},
      {"binary", elf, TextEncoding::kShiftJis, "a binary file, not a text dictionary",
       DictionaryProblem::kEncoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenedFile file(c.bytes);
    EXPECT_EQ(file.opening.problem, c.problem);
    if (c.problem == DictionaryProblem::kNone) {
      EXPECT_EQ(file.opening.encoding, c.encoding);
      EXPECT_EQ(file.read_all(), c.text);
    } else {
      EXPECT_EQ(describe_problem(file.opening), c.text);
    }
  }

  // An encoding told is taken as it is: the same UTF-8 bytes as Shift_JIS.
  OpenedFile told(utf8);
  TextFile as_told;
  OpenOptions options;
  options.encoding = TextEncoding::kShiftJis;
  EXPECT_EQ(open_dictionary_text(&as_told, told.path.c_str(), options).encoding,
            TextEncoding::kShiftJis);

  EXPECT_EQ(open_dictionary_text(nullptr, "/").problem, DictionaryProblem::kDirectory);
  EXPECT_EQ(open_dictionary_text(nullptr, "/nonexistent/navu").problem,
            DictionaryProblem::kNotFound);

  // With its preamble read: the title of a UTF-8 dictionary is its CP932 form.
  OpenedFile titled(utf8);
  TextFile again;
  const OpenedDictionary read = open_dictionary_file(&again, titled.path);
  EXPECT_EQ(read.problem, DictionaryProblem::kNone);
  EXPECT_EQ(read.encoding, TextEncoding::kUtf8);
  EXPECT_EQ(read.title, sj("辞書"));
}

// A server opens the same file for every request; what its bytes tell is
// kept, but only while the file keeps its size and times.
TEST(DictionaryFile, TellsTheEncodingAfreshWhenTheFileChanges) {
  const std::string utf8 = "辞書\n-\n#カード\n札。\n";
  std::string sjis = sj("辞書\n-\n#カード\n札。\n");
  sjis.resize(utf8.size(), ' ');
  const std::string binary = std::string(utf8.size(), '\0');
  OpenedFile file(utf8);
  ASSERT_EQ(file.opening.encoding, TextEncoding::kUtf8);
  struct Step {
    const std::string* bytes;
    DictionaryProblem problem;
    TextEncoding encoding;
  };
  const Step steps[] = {
      {&sjis, DictionaryProblem::kNone, TextEncoding::kShiftJis},
      {&utf8, DictionaryProblem::kNone, TextEncoding::kUtf8},
      {&binary, DictionaryProblem::kEncoding, TextEncoding::kShiftJis},
      {&utf8, DictionaryProblem::kNone, TextEncoding::kUtf8},
  };
  long second = 1'000'000'000;
  for (const Step& step : steps) {
    // Rewritten in place: the same inode and size. Its modification time
    // is set to a new second, so that the change shows even where the
    // clock that stamps files is coarse.
    const int fd = ::open(file.path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, step.bytes->data(), step.bytes->size(), 0),
              static_cast<ssize_t>(step.bytes->size()));
    const timespec times[2] = {{second, 0}, {second, 0}};
    second += 1000;
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    for (int again = 0; again < 2; ++again) {
      TextFile reopened;
      const OpenedDictionary opened = open_dictionary_text(&reopened, file.path.c_str());
      EXPECT_EQ(opened.problem, step.problem);
      EXPECT_EQ(opened.encoding, step.encoding);
    }
  }
}

// Whether the file at `path` is mapped into this process.
bool mapped(const std::string& path) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  std::string all;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, maps)) > 0;) all.append(chunk, n);
  std::fclose(maps);
  return all.find(path) != std::string::npos;
}

// Every piece with where it begins in the file (origin_of what tell said
// before it), as "origin:bytes" and a "+" for a line feed.
std::vector<std::string> origins_of(TextFile* file) {
  std::vector<std::string> pieces;
  char buffer[kLineBufferSize];
  for (;;) {
    const std::int64_t at = tell_text_file(file);
    Piece piece;
    if (!read_piece(file, buffer, &piece)) return pieces;
    pieces.push_back(std::to_string(origin_of(file, at)) + ":" + std::string(piece.data, piece.size) +
                     (piece.ends_line ? "+" : ""));
  }
}

// The file's pieces as converting it whole from memory gives them.
std::vector<std::string> origins_of(const std::string& utf8) {
  TextFile file;
  open_text_source(&file, make_utf8_memory_source(utf8, 0));
  return origins_of(&file);
}

struct FileCut {
  std::string path;
  off_t size = 0;
  bool done = false;
};

// Cuts the file short at the first read or window beyond 256 KiB.
void cut_file(void* context, std::int64_t offset) {
  auto* cut = static_cast<FileCut*>(context);
  if (cut->done || offset < 256 * 1024) return;
  cut->done = true;
  ASSERT_EQ(::truncate(cut->path.c_str(), cut->size), 0);
}

// A UTF-8 dictionary read where it lies, mapped or read by reads, gives the
// pieces of its CP932 text, each where the whole conversion says it begins,
// and seeks back to every offset it told; cut short while it is read, it
// ends where it was cut, either way.
TEST(DictionaryFile, AUtf8DictionaryReadWhereItLiesGivesItsText) {
  // Over a megabyte: moves of the window and reads. Lines longer than a
  // piece, two-byte characters across its cuts, carriage returns alone,
  // NULs and kept characters.
  std::string utf8 = "辞書\r\n-\r\n";
  std::mt19937 random(11);
  const char* const parts[] = {"カード", "a", "😀", "\r\n", "café", "髙", "ｶﾞ", " ", "\n#", "\r"};
  while (utf8.size() < (1 << 20)) {
    const std::size_t part = random() % 12;
    if (part < 10) {
      utf8 += parts[part];
    } else if (part == 10) {
      utf8 += '\0';
    } else {
      utf8 += std::string(1500 + random() % 1000, 'x') + "カ";
    }
  }
  const std::vector<std::string> expected = origins_of(utf8);
  ASSERT_GT(expected.size(), 1000u);
  OpenedFile dictionary(utf8);
  close_text_file(&dictionary.file);
  for (bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "mapped" : "read");
    TextFile file;
    OpenOptions options;
    options.hooks.in_place = in_place;
    ASSERT_EQ(open_dictionary_text(&file, dictionary.path.c_str(), options).encoding,
              TextEncoding::kUtf8);
    EXPECT_EQ(mapped(dictionary.path), in_place);
    std::vector<std::int64_t> told;
    for (;;) {
      told.push_back(tell_text_file(&file));
      char buffer[kLineBufferSize];
      Piece piece;
      if (!read_piece(&file, buffer, &piece)) break;
    }
    ASSERT_EQ(told.size(), expected.size() + 1);
    ASSERT_TRUE(seek_text_file(&file, 0));
    EXPECT_EQ(origins_of(&file), expected);
    for (std::size_t i = 0; i < expected.size(); i += 1 + expected.size() / 97) {
      ASSERT_TRUE(seek_text_file(&file, told[i]));
      EXPECT_EQ(tell_text_file(&file), told[i]);
      const std::vector<std::string> rest = origins_of(&file);
      ASSERT_FALSE(rest.empty());
      EXPECT_EQ(rest.front(), expected[i]);
      EXPECT_EQ(rest.size(), expected.size() - i);
    }
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "mapped, cut" : "read, cut");
    OpenedFile whole(utf8);
    close_text_file(&whole.file);
    FileCut cut;
    cut.path = whole.path;
    // At a page boundary well ahead of where the cut is made, so that
    // every byte before it is read first.
    cut.size = static_cast<off_t>((700 * 1024) / page * page);
    TextFile file;
    OpenOptions options;
    options.hooks.in_place = in_place;
    options.hooks.largest_read = 64 * 1024;
    options.hooks.before_read = cut_file;
    options.hooks.context = &cut;
    ASSERT_EQ(open_dictionary_text(&file, whole.path.c_str(), options).encoding,
              TextEncoding::kUtf8);
    EXPECT_EQ(origins_of(&file), origins_of(utf8.substr(0, static_cast<std::size_t>(cut.size))));
    EXPECT_TRUE(cut.done);
  }
}

}  // namespace
}  // namespace navu

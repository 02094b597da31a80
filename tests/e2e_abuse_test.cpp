// SPDX-License-Identifier: MIT
// End-to-end tests with hostile input: NUL bytes and binary garbage in
// dictionaries, a 20 MB line and a million short lines, lone lead bytes at
// piece boundaries, stray 0x1A bytes, broken dictionary files and names,
// hostile list files, oversized option strings and search words, long and
// cyclic reference walks, and standard output that cannot be written.
// Every case states the exact bytes navu must write and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

const std::string kNul(1, '\0');
const std::string kArrow = "\x81\xA8";  // "→"
constexpr std::size_t kPiece = 1023;

// Runs navu with these argument bytes exactly as given (no conversion), in
// `directory`, with exactly this environment.
Outcome run_bytes(const std::string& directory, const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {},
                  StdoutTarget target = StdoutTarget::kCapture) {
  Command command;
  command.program = NAVU_BINARY;
  command.argv.push_back("navu");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.environment = environment;
  command.directory = directory;
  command.stdout_target = target;
  return run_command(command);
}

// Output lines as navu writes them: each line followed by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

// `unit` `count` times over, built by doubling: cheap also in a debug build.
std::string times(std::string_view unit, std::size_t count) {
  if (count == 0) return "";
  std::string s(unit);
  s.reserve(unit.size() * count);
  while (s.size() * 2 <= unit.size() * count) s += s;
  s.append(s.data(), unit.size() * count - s.size());
  return s;
}

// A line of a printed entry as navu writes it: cut into 1023-byte pieces,
// each written as a line of its own. The line must not be empty.
std::string printed_pieces(std::string_view line) {
  std::string s;
  for (std::size_t at = 0; at < line.size(); at += kPiece) {
    s.append(line.substr(at, kPiece));
    s += "\r\n";
  }
  return s;
}

std::string escaped(std::string_view bytes, std::size_t limit = 160) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char e[8];
      std::snprintf(e, sizeof e, "\\x%02X", c);
      s += e;
    }
  }
  if (bytes.size() > limit) s += "...";
  return s;
}

// For outputs too large to show whole: where the bytes first differ.
std::string first_difference(std::string_view actual, std::string_view expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  std::size_t from = i > 40 ? i - 40 : 0;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(i) + "\n  actual:   " +
         escaped(actual.substr(std::min(from, actual.size())), 120) +
         "\n  expected: " + escaped(expected.substr(std::min(from, expected.size())), 120);
}

// expect_outcome, but fit for outputs of many megabytes.
void expect_run(const Outcome& outcome, const std::string& out, const std::string& err,
                int status = 0) {
  if (out.size() + err.size() < 8192) {
    expect_outcome(outcome, out, err, status);
    return;
  }
  ASSERT_EQ(outcome.failure, "");
  ASSERT_FALSE(outcome.hung) << "navu did not end and was killed";
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_status, status);
  EXPECT_TRUE(outcome.out == out) << "standard output: " << first_difference(outcome.out, out);
  EXPECT_TRUE(outcome.err == err) << "standard error: " << first_difference(outcome.err, err);
}

struct Lookup {
  std::string trace;
  std::vector<std::string> args;  // bytes
  std::string out;
  std::string err = "";
};

void run_lookups(const TempDir& dir, const std::vector<Lookup>& lookups,
                 const std::vector<std::string>& environment = {}) {
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.trace);
    expect_run(run_bytes(dir.path(), l.args, environment), l.out, l.err);
  }
}

// ---------------------------------------------------------------------------
// NUL bytes. A line's text ends at its first NUL: what follows the NUL is
// neither compared, nor searched, nor printed, nor taken into a reference.
// A line that begins with NUL is an empty line and so ends an entry. Line
// boundaries are still only the line feeds.

TEST(AbuseE2eTest, NulBytesInDictionaryLines) {
  TempDir dir;
  const std::string dictionary =
      sj("前書き\r\n") +
      kNul + "-\r\n" +  // begins with NUL, not "-": the preamble goes on
      sj("#EARLY\r\n早すぎる\r\n") +
      "-" + kNul + "ignored\r\n" +            // begins with "-": ends the preamble
      "#AB" + kNul + "CD\r\n" +               // the key is AB
      sj("本文") + kNul + sj("隠れた文字\r\n") +  // printed as 本文
      sj("続き\r\n") +
      kNul + "#HIDDEN\r\n" +  // an empty line: ends the entry, opens none
      sj("外の行\r\n") +       // behind the empty line: in no entry
      sj("#AB\r\n二つ目\r\n\r\n") +
      "#" + kNul + "EMPTYKEY\r\n" + sj("空キー\r\n") +  // the key is empty
      sj("#REF\r\n") + kArrow + "LATER" + kNul + kArrow + "AB\r\n" +  // refers to LATER
      sj("\r\n#LATER\r\n後の項目\r\n") + "\x1A";
  write_file(dir.file("NUL.DIC"), dictionary);

  const std::string h = header("NUL.DIC");
  const std::string ab1 = crlf_lines({"#AB", sj("本文"), sj("続き")});
  const std::string ab2 = crlf_lines({"#AB", sj("二つ目")});
  const std::string later = crlf_lines({"#LATER", sj("後の項目")});
  run_lookups(dir, {
      {"the key stops at the NUL", {"AB", "NUL.DIC"}, h + ab1 + ab2},
      {"bytes behind the NUL are no part of the key", {"ABCD", "NUL.DIC"}, ""},
      {"bytes behind the NUL, by prefix", {"/A", "ABC", "NUL.DIC"}, ""},
      {"fuzzy", {"/Z", "ab", "NUL.DIC"}, h + ab1 + ab2},
      {"a preamble line beginning with NUL does not end the preamble",
       {"EARLY", "NUL.DIC"}, ""},
      {"a line beginning with NUL opens no entry", {"HIDDEN", "NUL.DIC"}, ""},
      {"full text: text behind a NUL is not searched", {"/T", sj("隠れた"), "NUL.DIC"}, ""},
      {"fuzzy full text: neither", {"/Z/T", sj("隠れた"), "NUL.DIC"}, ""},
      {"full text: text before the NUL is", {"/T", sj("本文"), "NUL.DIC"}, h + ab1},
      {"full text: the line behind the NUL line is in no entry",
       {"/T", sj("外の行"), "NUL.DIC"}, ""},
      {"full text: headword text behind its NUL", {"/T", "CD", "NUL.DIC"}, ""},
      {"a headword NUL right after # gives the empty key", {"", "NUL.DIC"},
       h + crlf_lines({"#", sj("空キー")})},
      {"a reference ends at the NUL", {"/J", "REF", "NUL.DIC"},
       h + crlf_lines({"#REF", kArrow + "LATER"}) + h + later},
      {"later entries are still found", {"LATER", "NUL.DIC"}, h + later},
  });
}

// ---------------------------------------------------------------------------
// Binary garbage. The generator is seeded, so every run sees the same bytes.

// Random bytes with every kind of byte in them (NUL, CR, LF, lead bytes,
// the arrow's bytes), and some stretches without any line feed, so that
// lines of every length up to several pieces occur. 0x1A is left out: it
// would end the file.
std::string garbage(std::mt19937* random, std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    std::uint32_t kind = (*random)() % 8;
    std::size_t length = (*random)() % 3000;
    for (std::size_t i = 0; i < length && bytes.size() < size; ++i) {
      std::uint32_t r = (*random)();
      unsigned char c = static_cast<unsigned char>(r & 0xFF);
      if (kind == 0 && c == '\n') c = ' ';  // a stretch without line ends
      if (kind == 1 && (r >> 8) % 16 == 0) c = '\n';  // many short lines
      if (kind == 2 && (r >> 8) % 16 == 0) c = '\r';
      if (c == 0x1A) c = 0x1B;
      bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

// Walks `bytes` as navu cuts them into pieces, from a piece start on, and
// replaces the first byte of every piece that is one of `avoid` with "+".
// Changing such a byte moves no piece boundary. Returns how many it changed.
int defuse_piece_starts(std::string* bytes, std::string_view avoid) {
  int changed = 0;
  std::size_t in_piece = 0;
  for (char& c : *bytes) {
    if (c == '\r') continue;  // dropped: counts for no piece
    if (in_piece == 0 && avoid.find(c) != std::string_view::npos) {
      c = '+';
      ++changed;
    }
    ++in_piece;
    if (c == '\n' || in_piece == kPiece) in_piece = 0;
  }
  return changed;
}

TEST(AbuseE2eTest, BinaryGarbage) {
  TempDir dir;
  std::mt19937 random(20240601);
  const std::string planted = sj("#PLANTED\r\n植えた本文 ZQXJ\r\n");

  // Without any piece that begins with "-" the file has no end of preamble:
  // nothing in it is an entry, not even the planted one, whatever is asked.
  std::string head = garbage(&random, 1 << 20);
  std::string headwords = head;  // how many pieces begin with "#"
  ASSERT_GT(defuse_piece_starts(&headwords, "#"), 10);
  ASSERT_GT(defuse_piece_starts(&head, "-"), 0);
  std::string tail = garbage(&random, 1 << 18);
  defuse_piece_starts(&tail, "-");
  write_file(dir.file("NODASH.DIC"), head + "\r\n" + planted + "\r\n" + tail + "\x1A");

  // With an end of preamble, but no piece behind it that begins with "#":
  // the only entry is the planted one. Garbage in the preamble may hold
  // lines beginning with "#"; they are no entries.
  std::string preamble = garbage(&random, 1 << 18);
  defuse_piece_starts(&preamble, "-");
  std::string before = garbage(&random, 1 << 20);
  ASSERT_GT(defuse_piece_starts(&before, "#"), 0);
  std::string after = garbage(&random, 1 << 19);
  defuse_piece_starts(&after, "#");
  write_file(dir.file("GARBAGE.DIC"), preamble + "\r\n-\r\n" + before + "\r\n" + planted +
                                          "\r\n" + after + "\x1A");

  const std::string found = header("GARBAGE.DIC") + planted;
  run_lookups(dir, {
      {"no preamble end: exact", {"PLANTED", "NODASH.DIC"}, ""},
      {"no preamble end: every key by prefix", {"/A", "", "NODASH.DIC"}, ""},
      {"no preamble end: every body line", {"/T", "", "NODASH.DIC"}, ""},
      {"no preamble end: fuzzy, full text, references", {"/Z/T/J/A", "", "NODASH.DIC"}, ""},
      {"planted: exact", {"PLANTED", "GARBAGE.DIC"}, found},
      {"planted: fuzzy", {"/Z", "planted", "GARBAGE.DIC"}, found},
      {"planted: every key by prefix", {"/A", "", "GARBAGE.DIC"}, found},
      {"planted: full text", {"/T", "ZQXJ", "GARBAGE.DIC"}, found},
      {"planted: fuzzy full text", {"/Z/T", sj("ｚｑｘｊ"), "GARBAGE.DIC"}, found},
      {"planted: every body line, with references", {"/J/T", "", "GARBAGE.DIC"}, found},
      {"nothing else is found", {"/Z/T", "\x82\xA0", "GARBAGE.DIC"}, ""},
  });
}

// ---------------------------------------------------------------------------
// Size: a 20 MB line, and a million one-byte lines.

// 20 MB of two-byte characters and ASCII, with no "#", "-", CR, LF or 0x1A.
// Because 1023 is odd, pieces end inside a two-byte character.
std::string huge_line() {
  const std::string unit = sj("あいうえおカキクケコ") + "0123456789";
  std::string line = times(unit, (20u << 20) / unit.size() + 1);
  line.resize(20u << 20);
  return line;
}

TEST(AbuseE2eTest, TwentyMegabyteLine) {
  TempDir dir;
  const std::string line = huge_line();
  ASSERT_EQ(line.size(), 20u << 20);
  write_file(dir.file("LONG.DIC"),
             sj("-\r\n#LONG\r\n") + line + sj("\r\n次の行\r\n\r\n#AFTER\r\n後\r\n") + "\x1A");

  const std::string long_entry = header("LONG.DIC") + crlf_lines({"#LONG"}) +
                                 printed_pieces(line) + crlf_lines({sj("次の行")});
  const std::string after = crlf_lines({"#AFTER", sj("後")});
  ASSERT_EQ((line.size() + kPiece - 1) / kPiece, 20501u);
  run_lookups(dir, {
      {"the line is printed as 1023-byte pieces", {"LONG", "LONG.DIC"}, long_entry},
      {"a headword behind it", {"AFTER", "LONG.DIC"}, header("LONG.DIC") + after},
      {"full text passes over the long line", {"/T", sj("後"), "LONG.DIC"},
       header("LONG.DIC") + after},
  });
}

TEST(AbuseE2eTest, MillionOneByteLines) {
  TempDir dir;
  constexpr int kLines = 1000000;
  std::string body = times("a\r\n", kLines);
  body[3 * (kLines / 2)] = 'b';
  write_file(dir.file("LINES.DIC"), sj("-\r\n#W\r\n") + body + sj("#END\r\n終\r\n") + "\x1A");
  // A million entries with empty keys.
  write_file(dir.file("KEYS.DIC"), "-\n" + times("#\n", kLines));

  const std::string w_entry = header("LINES.DIC") + "#W\r\n" + body;
  const std::string empty_keys = header("KEYS.DIC") + times("#\r\n", kLines);
  run_lookups(dir, {
      {"a million body lines", {"W", "LINES.DIC"}, w_entry},
      {"the entry behind them", {"END", "LINES.DIC"}, header("LINES.DIC") + sj("#END\r\n終\r\n")},
      {"full text: a line in the middle, printed from the headword", {"/T", "b", "LINES.DIC"},
       w_entry},
      {"fuzzy full text", {"/Z/T", sj("Ｂ"), "LINES.DIC"}, w_entry},
      {"a million empty keys", {"", "KEYS.DIC"}, empty_keys},
  });
}

// ---------------------------------------------------------------------------
// A lone lead byte at the end of a 1023-byte piece: the character's trail
// byte is the first byte of the next piece, which is a line of its own.

TEST(AbuseE2eTest, LoneLeadByteAtPieceEnd) {
  TempDir dir;
  const std::string k(1021, 'K');  // "#", 1021 bytes and 0x82 fill the piece
  const std::string lower(1021, 'k');
  const std::string b(1022, 'b');
  write_file(dir.file("LEAD.DIC"), "-\r\n#" + k + sj("あTAIL\r\n本文\r\n\r\n#BODY\r\n") + b +
                                       sj("あrest\r\n\r\n") + "\x1A");
  const std::string h = header("LEAD.DIC");
  const std::string lead_entry = h + crlf_lines({"#" + k + "\x82", "\xA0TAIL", sj("本文")});
  const std::string body_entry = h + crlf_lines({"#BODY", b + "\x82", "\xA0rest"});
  run_lookups(dir, {
      {"plain: the key ends with the lead byte", {k + "\x82", "LEAD.DIC"}, lead_entry},
      {"plain: the whole character is not in the key", {k + "\x82\xA0", "LEAD.DIC"}, ""},
      {"plain prefix", {"/A", k, "LEAD.DIC"}, lead_entry},
      {"fuzzy: word and key end in the same lone byte", {"/Z", lower + "\x82", "LEAD.DIC"},
       lead_entry},
      {"fuzzy: a whole character against the lone byte", {"/Z", lower + "\x82\xA0", "LEAD.DIC"},
       ""},
      {"fuzzy prefix, word ending before the lone byte", {"/Z/A", lower, "LEAD.DIC"}, lead_entry},
      // navu takes a lone lead byte at the end of a text as a one-byte unit,
      // so the key is one unit longer than this word.
      {"fuzzy: the key goes on with the lone byte", {"/Z", lower, "LEAD.DIC"}, ""},
      {"fuzzy full text, headword match", {"/Z/T", lower + "\x82", "LEAD.DIC"}, lead_entry},
      {"plain full text: the character is split over two lines", {"/T", "\x82\xA0", "LEAD.DIC"},
       ""},
      {"fuzzy full text: neither", {"/Z/T", "\x82\xA0", "LEAD.DIC"}, ""},
      {"plain full text: the lead byte ends the line", {"/T", "b\x82", "LEAD.DIC"}, body_entry},
      {"fuzzy full text: likewise", {"/Z/T", "B\x82", "LEAD.DIC"}, body_entry},
      // Again because the lone byte is a unit of its own: it stays in the
      // normalized word and line, and is found in the one line ending in it.
      {"fuzzy full text: the lone byte as the word", {"/Z/T", "\x82", "LEAD.DIC"}, body_entry},
  });
}

// ---------------------------------------------------------------------------
// 0x1A ends the file where it stands, inside a headword line or between the
// two bytes of a character too.

TEST(AbuseE2eTest, EndOfFileMarkInsideLines) {
  TempDir dir;
  write_file(dir.file("HEAD.DIC"),
             sj("-\r\n#FIRST\r\n一\r\n\r\n#SEC\x1AOND\r\n本文\r\n#HIDDEN\r\n隠れ\r\n"));
  write_file(dir.file("CHAR.DIC"), sj("-\r\n#") + "\x82\x1A\xA0" + sj("後\r\n本文\r\n"));
  write_file(dir.file("BODY.DIC"), sj("-\r\n#E\r\n一行目WORD\r\n二行目") + "\x82\x1A\xA0" +
                                       sj("後ろWORD2\r\n#F\r\nWORD2\r\n"));
  const std::string first = crlf_lines({"#FIRST", sj("一")});
  const std::string e_entry = header("BODY.DIC") +
                              crlf_lines({"#E", sj("一行目WORD"), sj("二行目") + "\x82"});
  run_lookups(dir, {
      {"the headword is cut at the mark", {"SEC", "HEAD.DIC"}, header("HEAD.DIC") + "#SEC\r\n"},
      {"its rest is never read", {"SECOND", "HEAD.DIC"}, ""},
      {"nor any entry behind it", {"HIDDEN", "HEAD.DIC"}, ""},
      {"every key by prefix", {"/A", "", "HEAD.DIC"}, header("HEAD.DIC") + first + "#SEC\r\n"},
      {"full text behind the mark", {"/T", sj("隠れ"), "HEAD.DIC"}, ""},
      {"the key is the lead byte alone", {"\x82", "CHAR.DIC"}, header("CHAR.DIC") + "#\x82\r\n"},
      {"fuzzy, likewise", {"/Z", "\x82", "CHAR.DIC"}, header("CHAR.DIC") + "#\x82\r\n"},
      {"the whole character is not there", {"\x82\xA0", "CHAR.DIC"}, ""},
      {"fuzzy, neither", {"/Z", "\x82\xA0", "CHAR.DIC"}, ""},
      {"full text: the entry ends at the mark, also when read again", {"/T", "WORD", "BODY.DIC"},
       e_entry},
      {"fuzzy full text, likewise", {"/Z/T", "word", "BODY.DIC"}, e_entry},
      {"full text behind the mark", {"/T", "WORD2", "BODY.DIC"}, ""},
      {"full text: the lead byte before the mark", {"/T", "\x82", "BODY.DIC"}, e_entry},
  });
}

// ---------------------------------------------------------------------------
// Files that are no dictionaries, and names that are directories. A file
// that opens counts as opened whatever it holds, so the default dictionary
// is not tried. A directory does not open as a dictionary.

TEST(AbuseE2eTest, BrokenDictionariesAndDirectoryNames) {
  TempDir dir;
  const std::string entry = sj("#CPU\r\n中央処理装置\r\n");
  write_file(dir.file("NODASH.DIC"), entry + "\x1A");
  write_file(dir.file("EMPTY.DIC"), "");
  write_file(dir.file("MARKONLY.DIC"), "\x1A-\r\n" + entry);
  write_file(dir.file("DASHONLY.DIC"), "-");
  std::filesystem::create_directory(dir.file("WAVE"));  // beside WAVE.DIC
  write_file(dir.file("WAVE.DIC"), "-\r\n" + entry + "\x1A");
  std::filesystem::create_directory(dir.file("SUB"));  // beside SUB.DIC
  write_file(dir.file("SUB.DIC"), "-\r\n" + entry);
  std::filesystem::create_directory(dir.file("DIRONLY"));
  std::filesystem::create_directory(dir.file("BOTH"));
  std::filesystem::create_directory(dir.file("BOTH.DIC"));

  const std::string wave = header("WAVE.DIC") + entry;
  run_lookups(dir, {
      {"no end of preamble", {"CPU", "NODASH.DIC"}, ""},
      {"empty file", {"CPU", "EMPTY"}, ""},
      {"0x1A first", {"CPU", "MARKONLY"}, ""},
      {"only the preamble end, without a line feed", {"CPU", "DASHONLY"}, ""},
      {"all of them, and every key by prefix", {"/A/T", "", "NODASH", "EMPTY", "MARKONLY",
                                                "DASHONLY"}, ""},
      {"default: the directory WAVE is passed over for WAVE.DIC", {"CPU"}, wave},
      {"a directory beside NAME.DIC", {"CPU", "SUB"}, header("SUB.DIC") + entry},
      {"a directory alone", {"CPU", "DIRONLY"}, wave, not_found("DIRONLY")},
      {"a directory with the suffix too", {"CPU", "BOTH"}, wave, not_found("BOTH")},
      {"the working directory", {"CPU", "."}, wave, not_found(".")},
      {"the parent directory", {"CPU", ".."}, wave, not_found("..")},
      {"an empty name", {"CPU", ""}, wave, not_found("")},
      {"a list file that is a directory", {"/@SUB", "CPU"}, wave},
  });
}

// ---------------------------------------------------------------------------
// Hostile list files.

TEST(AbuseE2eTest, ListFiles) {
  TempDir dir;
  const std::string entry = sj("#CPU\r\n中央処理装置\r\n");
  write_file(dir.file("WAVE.DIC"), "-\r\n" + entry);
  write_file(dir.file("D1.DIC"), sj("-\r\n#CPU\r\nD1の本文\r\n"));
  const std::string d1 = header("D1.DIC") + sj("#CPU\r\nD1の本文\r\n");
  const std::string wave = header("WAVE.DIC") + entry;

  // A list file that is also a dictionary and names itself: it is opened
  // a second time while it is being read, and every other line of it is
  // a name too.
  write_file(dir.file("SELF.LST"), sj("SELF.LST\r\n-\r\n#CPU\r\n自分\r\n"));

  // Thousands of missing names; with one that opens at the end or not.
  std::string missing_list;
  std::vector<std::string> missing;
  for (int i = 0; i < 4000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MISSING-%04d", i);
    missing.push_back(name);
    missing_list += std::string(name) + "\r\n";
  }
  write_file(dir.file("MANY.LST"), missing_list);
  write_file(dir.file("MANYD1.LST"), missing_list + "D1");

  // Empty names: an empty line, a line of carriage returns, a line that
  // begins with NUL; and a name cut at a NUL.
  write_file(dir.file("EMPTY.LST"), "\r\n\r\r\r\n" + kNul + "junk\r\nD1" + kNul + "junk\r\n");
  TempDir dotted;  // the same, where the empty name opens ".DIC"
  write_file(dotted.file("EMPTY.LST"), "\r\n\r\r\r\n" + kNul + "junk\r\nD1" + kNul + "junk\r\n");
  write_file(dotted.file(".DIC"), sj("-\r\n#CPU\r\n点\r\n"));
  write_file(dotted.file("D1.DIC"), sj("-\r\n#CPU\r\nD1の本文\r\n"));

  run_lookups(dir, {
      {"a list file that names itself", {"/@SELF.LST", "CPU"},
       header("SELF.LST") + sj("#CPU\r\n自分\r\n"),
       not_found("-") + not_found("#CPU") + not_found(sj("自分"))},
      {"4000 missing names, then the default", {"/@MANY.LST", "CPU"}, wave,
       not_found_all(missing)},
      {"4000 missing names, silenced", {"/S4/@MANY.LST", "CPU"}, wave, ""},
      {"4000 missing names and one that opens", {"/@MANYD1.LST", "CPU"}, d1,
       not_found_all(missing)},
      {"silenced, and one that opens", {"/S4/@MANYD1.LST", "CPU"}, d1, ""},
      {"empty names", {"/@EMPTY.LST", "CPU"}, d1, not_found_all({"", "", ""})},
      {"empty names, silenced", {"/S4/@EMPTY.LST", "CPU"}, d1, ""},
  });
  run_lookups(dotted, {
      {"empty names open .DIC", {"/@EMPTY.LST", "CPU"},
       header(".DIC") + sj("#CPU\r\n点\r\n") + header(".DIC") + sj("#CPU\r\n点\r\n") +
           header(".DIC") + sj("#CPU\r\n点\r\n") + header("D1.DIC") + sj("#CPU\r\nD1の本文\r\n")},
  });
}

// ---------------------------------------------------------------------------
// Oversized option strings (100 kB) and search words.

// `block` repeated until the text is at least 100 kB long.
std::string repeated(std::string_view block) {
  std::string s;
  while (s.size() < 100 * 1024) s += block;
  return s;
}

TEST(AbuseE2eTest, OptionStringOfHundredKilobytes) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"),
             sj("-\r\n#CPU\r\n中央\r\n#CPUクーラー\r\n冷やす→ファン\r\n#ファン\r\n風\r\n"));
  const std::string h = header("WAVE.DIC");
  const std::string cpu = sj("#CPU\r\n中央\r\n");
  const std::string cooler = sj("#CPUクーラー\r\n冷やす→ファン\r\n");
  // Every flag on, a list file named, then every flag off again: only the
  // last letter and the list-file name (which does not open) are left.
  const std::string toggles = repeated("ZTJA9S5@NOLIST.LST z-t-j-a-9-s-/ ") + "Z";
  // Every byte that is no option character.
  std::string ignored_block;
  for (int c = 1; c < 256; ++c) {
    if (std::string_view("ZzTtJjAaSs@0123456789").find(static_cast<char>(c)) ==
        std::string_view::npos) {
      ignored_block += static_cast<char>(c);
    }
  }
  const std::string ignored = repeated(ignored_block);
  // ア is 0x83 0x41: its second byte is "A".
  const std::string katakana_a = repeated(sj("ア"));
  struct Case {
    const char* name;
    std::string option;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"toggled on and off", toggles, {"cpu", "NONE"}, h + cpu, not_found("NONE")},
      {"hexadecimal mask of 100000 digits: 0xFFF1", "S0x" + std::string(100000, 'F') + "1",
       {"CPU", "NONE"}, cpu, not_found("NONE")},
      {"decimal mask of 100000 digits: 0, then A", "S1" + std::string(100000, '0') + "A",
       {"CPU", "NONE"}, h + cpu + cooler, not_found("NONE")},
      {"octal mask of 100000 digits: 0xFFFF", "S0" + std::string(100000, '7'), {"CPU", "NONE"},
       cpu, ""},
      {"a list-file name of 100 kB", "@" + std::string(100000, 'L'), {"CPU"}, h + cpu, ""},
      {"no option character at all", ignored, {"CPU", "NONE"}, h + cpu, not_found("NONE")},
      {"second bytes of characters are option letters", katakana_a, {"CPU"}, h + cpu + cooler,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.option.size(), 100000u);
    {
      SCOPED_TRACE("in NAVUOPT");
      expect_run(run_bytes(dir.path(), c.args, {"NAVUOPT=" + c.option}), c.out, c.err);
    }
    {
      SCOPED_TRACE("as an argument");
      std::vector<std::string> args = {"/" + c.option};
      args.insert(args.end(), c.args.begin(), c.args.end());
      expect_run(run_bytes(dir.path(), args), c.out, c.err);
    }
  }
}

// A search word far longer than any key (keys and lines are at most 1023
// bytes). One argument can be at most 128 kB on this platform, so that is
// the size used. Nothing matches; nothing is printed.
TEST(AbuseE2eTest, HugeSearchWord) {
  TempDir dir;
  const std::size_t size = 128 * 1024 - 1;  // the longest argument Linux passes
  const std::string word(size, 'A');
  write_file(dir.file("WAVE.DIC"), "-\r\n#" + std::string(1022, 'A') + "\r\n" +
                                       std::string(1023, 'A') + "\r\n" + std::string(3000, 'A') +
                                       "\r\n#A\r\n" + kArrow + word.substr(0, 1000) + "\r\n");
  run_lookups(dir, {
      {"exact", {word}, ""},
      {"prefix: the key is shorter than the word", {"/A", word}, ""},
      {"fuzzy", {"/Z", std::string(size, 'a')}, ""},
      {"fuzzy prefix", {"/Z/A", std::string(size, 'a')}, ""},
      {"full text", {"/T", word}, ""},
      {"fuzzy full text", {"/Z/T", std::string(size, 'a')}, ""},
      {"everything", {"/J/A/Z/T", word}, ""},
      // The same size as a dictionary name: it does not open; the message
      // holds the whole name.
      {"as a dictionary name", {"/S", "A", word}, sj("#A\r\n") + kArrow + word.substr(0, 1000) +
                                                      "\r\n", not_found(word)},
  });
}

// ---------------------------------------------------------------------------
// Reference walks that are long, or circular. Every word is looked up once,
// in the order collected, and the walk ends.

std::string word_name(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d", prefix, i);
  return name;
}

// A chain through every entry of one dictionary in an order unlike the
// file's, whose last link points back to the first word. A dictionary is
// read in full for every word, so a chain of L links reads L * L headword
// lines; 2003 keeps that cheap under the sanitizers as well.
TEST(AbuseE2eTest, LongChainOfReferences) {
  TempDir dir;
  constexpr int kWords = 2003;  // a prime: i * 1009 runs through them all
  auto at = [](int k) { return static_cast<int>((static_cast<long>(k) * 1009) % kWords); };
  std::vector<int> next(kWords);
  for (int k = 0; k < kWords; ++k) next[at(k)] = at((k + 1) % kWords);
  std::string dictionary = "chain\r\n-\r\n";
  for (int i = 0; i < kWords; ++i) {
    dictionary += "#" + word_name("W", i) + "\r\n" + kArrow + word_name("W", next[i]) + "\r\n";
  }
  write_file(dir.file("CHAIN.DIC"), dictionary + "\x1A");
  std::string expected;
  for (int k = 0; k < kWords; ++k) {
    expected += header("CHAIN.DIC") + "#" + word_name("W", at(k)) + "\r\n" + kArrow +
                word_name("W", at((k + 1) % kWords)) + "\r\n";
  }
  Outcome outcome = run_bytes(dir.path(), {"/J", word_name("W", 0), "CHAIN.DIC"});
  expect_run(outcome, expected, "");
  std::size_t headers = 0;
  for (std::size_t p = 0; (p = outcome.out.find("--- CHAIN.DIC ---", p)) != std::string::npos;
       ++p) {
    ++headers;
  }
  EXPECT_EQ(headers, static_cast<std::size_t>(kWords));
}

// Ten thousand references collected from one entry, each looked up once:
// the missing dictionary's message comes once per word looked up.
TEST(AbuseE2eTest, TenThousandReferences) {
  TempDir dir;
  constexpr int kRefs = 10000;
  std::string root = "#ROOT\r\n";
  std::vector<int> order;
  for (int i = 0; i < kRefs; ++i) {
    int n = static_cast<int>((static_cast<long>(i) * 3001) % kRefs);
    order.push_back(n);
    root += kArrow + word_name("N", n) + "\r\n";
    if (i % 100 == 99) root += kArrow + word_name("N", order[i / 2]) + " (2)\r\n";  // again
  }
  root += kArrow + "ROOT\r\n";
  // Three of the words have entries, in the file in another order than the
  // one in which they are collected.
  const int found[] = {9876, 1234, 4321};
  std::string dictionary = "-\r\n" + root + "\r\n";
  for (int n : found) dictionary += "#" + word_name("N", n) + "\r\nbody\r\n";
  write_file(dir.file("FAN.DIC"), dictionary);

  std::string expected = header("FAN.DIC") + root;
  for (int n : order) {
    for (int f : found) {
      if (n == f) expected += header("FAN.DIC") + "#" + word_name("N", n) + "\r\nbody\r\n";
    }
  }
  std::string messages;
  for (int i = 0; i <= kRefs; ++i) messages += not_found("MISSING");
  expect_run(run_bytes(dir.path(), {"/J", "ROOT", "FAN.DIC", "MISSING"}), expected, messages);
}

TEST(AbuseE2eTest, CyclesOfReferences) {
  TempDir dir;
  std::string ring = "-\r\n";
  for (int i = 0; i < 100; ++i) {
    ring += "#" + word_name("R", i) + "\r\n" + kArrow + word_name("R", (i + 1) % 100) + "\r\n";
  }
  write_file(dir.file("RING.DIC"), ring);
  write_file(dir.file("SELF.DIC"), "-\r\n#SELF\r\n" + kArrow + "SELF\r\n");
  // Fuzzy: the two keys are the same word in other widths; each refers to
  // the other. The second is byte for byte new, so it is looked up too.
  const std::string fuzzy = sj("#ｶｰﾄﾞ\r\n→カード\r\n#カード\r\n→ｶｰﾄﾞ\r\n");
  write_file(dir.file("WIDTH.DIC"), "-\r\n" + fuzzy);

  auto ring_from = [](int first) {
    std::string s;
    for (int k = 0; k < 100; ++k) {
      int i = (first + k) % 100;
      s += header("RING.DIC") + "#" + word_name("R", i) + "\r\n" + kArrow +
           word_name("R", (i + 1) % 100) + "\r\n";
    }
    return s;
  };
  run_lookups(dir, {
      {"a ring of 100", {"/J", word_name("R", 0), "RING.DIC"}, ring_from(0)},
      {"entered in the middle", {"/J", word_name("R", 50), "RING.DIC"}, ring_from(50)},
      {"a word that refers to itself", {"/J", "SELF", "SELF.DIC"},
       header("SELF.DIC") + "#SELF\r\n" + kArrow + "SELF\r\n"},
      {"fuzzy: the other width is looked up once", {"/Z/J", sj("ｶｰﾄﾞ"), "WIDTH.DIC"},
       header("WIDTH.DIC") + fuzzy + header("WIDTH.DIC") + fuzzy},
  });
}

// ---------------------------------------------------------------------------
// Standard output that cannot be written: a closed pipe, /dev/full, no
// descriptor at all. The run goes on to its end with status 0 and no
// signal, and standard error still gets every message.

TEST(AbuseE2eTest, UnwritableStandardOutputWithLargeOutput) {
  TempDir dir;
  constexpr int kWords = 30;
  std::string dictionary = "-\r\n";
  std::string expected_out;
  for (int i = 0; i < kWords; ++i) {
    std::string entry = "#" + word_name("W", i) + "\r\n";
    for (int j = 0; j < 200; ++j) {
      entry += std::string(90, static_cast<char>('a' + j % 26)) + std::to_string(j) + "\r\n";
    }
    if (i + 1 < kWords) entry += kArrow + word_name("W", i + 1) + "\r\n";
    dictionary += entry;
    expected_out += header("BIG.DIC") + entry;
  }
  write_file(dir.file("BIG.DIC"), dictionary);
  std::vector<std::string> args = {"/J", word_name("W", 0), "BIG.DIC"};
  std::vector<std::string> missing;
  for (int m = 0; m < 20; ++m) missing.push_back("M" + std::to_string(m));
  args.insert(args.end(), missing.begin(), missing.end());
  std::string expected_err;
  for (int i = 0; i < kWords; ++i) expected_err += not_found_all(missing);
  ASSERT_GT(expected_out.size(), 500000u);

  expect_run(run_bytes(dir.path(), args), expected_out, expected_err);
  for (const NamedTarget& t : kUnwritableStdout) {
    SCOPED_TRACE(t.name);
    expect_run(run_bytes(dir.path(), args, {}, t.target), "", expected_err);
  }
}

}  // namespace
}  // namespace navu::testing

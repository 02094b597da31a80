// SPDX-License-Identifier: MIT
// End-to-end tests of what navu-utf8 and navu-dictd make of dictionaries as
// users have them: the encoding told from the text (or told by the user),
// every character shown whole, every code of a character found, offsets in
// the file's own bytes, file names that are no UTF-8 given so that they can
// be opened, control characters shown rather than sent. One table: a small
// fixture for each way a file could be misread, what navu-utf8 prints for
// it, and what navu-dictd's JSON API answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "sjis_literal.h"
#if NAVU_HAVE_DICTD
#include "dictd/dictd_harness.h"
#endif

namespace navu::testing {
namespace {

using nlohmann::json;

struct Call {
  std::vector<std::string> args;
  std::string out;
  std::string err = {};
  int status = 0;
};

// A request to navu-dictd's JSON API and what one field of the answer
// holds (a JSON pointer into it).
struct WebCheck {
  std::string target;
  std::string pointer;
  json value;
};

struct Row {
  std::string id;     // the test's name
  std::string what;
  std::string file;   // the fixture's name
  std::string bytes;  // and its bytes
  std::vector<Call> runs;
  std::vector<WebCheck> web = {};
  std::string server_says = {};  // a line navu-dictd writes at start-up
};

Outcome navu_utf8(const std::string& directory, const std::vector<std::string>& args) {
  Command command;
  command.program = NAVU_UTF8_BINARY;
  command.argv = {command.program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.directory = directory;
  Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(outcome.exited);
  return outcome;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string header(const std::string& file) { return "--- " + file + " ---\n"; }

std::vector<Row> rows() {
  std::vector<Row> all;
  // Shift_JIS whose bytes are valid UTF-8 too (half-width kana pairs):
  // read as Shift_JIS, and the doubt said.
  all.push_back(
      {"HalfWidthKanaPair", "Shift_JIS half-width kana that are valid UTF-8",
       "HWK.DIC",
       "-\r\n#\xc8\xba\r\ncat\r\n",
       {{{"ﾈｺ", "HWK"},
         header("HWK.DIC") + "#ﾈｺ\ncat\n",
         "navu-utf8: HWK.DIC: read as Shift_JIS, though it may be EUC-JP: too little of its text "
         "tells them apart (--encoding=euc-jp reads it so)\n"},
        {{"-s", "-a", "", "HWK"}, header("HWK.DIC") + "#ﾈｺ\ncat\n"},
        {{"--encoding=shift_jis", "ﾈｺ", "HWK"}, header("HWK.DIC") + "#ﾈｺ\ncat\n"}},
       {{"/api/define?q=%EF%BE%88%EF%BD%BA", "/entries/0/headword", "#ﾈｺ"}},
       "navu-dictd: HWK.DIC: read as Shift_JIS, though it may be EUC-JP: too little of its text "
       "tells them apart (--encoding=euc-jp reads it so)\n"});
  all.push_back({"HalfWidthKanaBeforeKatakana", "Shift_JIS: ﾈ before a full-width katakana is valid UTF-8",
                 "HWK2.DIC",
                 "-\r\n#\xc8\x83\x41\r\nx\r\n",
                 {{{"-s", "ﾈア", "HWK2"}, header("HWK2.DIC") + "#ﾈア\nx\n"}}});
  // One stray Latin-1 byte in a UTF-8 file.
  const std::string stray =
      "\xe8\xbe\x9e\xe6\x9b\xb8\n-\n#\xe3\x82\xab\xe3\x83\xbc\xe3\x83\x89\ncard\n\n#caf\xe9\n";
  all.push_back({"Utf8WithALatin1Byte", "UTF-8 with one Latin-1 byte",
                 "X.DIC",
                 stray,
                 {{{"カード", "X"}, header("X.DIC") + "#カード\ncard\n"},
                  {{"-a", "caf", "X"}, header("X.DIC") + "#caf\uFFFD\n"},
                  {{"-l", "X"}, "x  X.DIC  " + std::to_string(stray.size()) + "  辞書\n"}},
                 {{"/api/define?q=%E3%82%AB%E3%83%BC%E3%83%89", "/entries/0/body/0", "card"}}});
  // UTF-8 whose first 64 KiB is ASCII.
  all.push_back({"Utf8BehindAscii", "UTF-8 behind 64 KiB of ASCII",
                 "A.DIC",
                 "-\n#a\n" + std::string(65600, 'x') + "\n\n#\xe3\x82\xab\xe3\x83\xbc\xe3\x83\x89\ncard\n",
                 {{{"カード", "A"}, header("A.DIC") + "#カード\ncard\n"}},
                 {{"/api/define?q=%E3%82%AB%E3%83%BC%E3%83%89", "/entries/0/headword", "#カード"}}});
  // EUC-JP, ISO-2022-JP and UTF-16LE without a mark are read; Latin-1 is
  // named as what it looks like.
  all.push_back({"EucJp", "EUC-JP",
                 "E.DIC",
                 "EUC \xbc\xad\xbd\xf1\n-----\n#\xa4\xcd\xa4\xb3\n\xc7\xad\xa1\xa3\n",
                 {{{"ねこ", "E"}, header("E.DIC") + "#ねこ\n猫。\n"},
                  {{"-l", "E"}, "e  E.DIC  26  EUC 辞書\n"}},
                 {{"/api/define?q=%E3%81%AD%E3%81%93", "/entries/0/body/0", "猫。"}}});
  all.push_back({"Iso2022Jp", "ISO-2022-JP",
                 "I.DIC",
                 "ISO \x1b$B<-=q\x1b(B\n-\n#\x1b$B$M$3\x1b(B\n\x1b$BG-!#\x1b(B\n",
                 {{{"ねこ", "I"}, header("I.DIC") + "#ねこ\n猫。\n"},
                  {{"-l", "I"}, "i  I.DIC  40  ISO 辞書\n"}}});
  {
    std::string utf16;
    for (char16_t c : std::u16string(u"辞書\r\n-\r\n#ねこ\r\n猫。ネコ科の動物。\r\n")) {
      utf16 += static_cast<char>(c & 0xFF);
      utf16 += static_cast<char>(c >> 8);
    }
    all.push_back({"Utf16LeWithoutMark", "UTF-16LE without a mark, mostly Japanese",
                   "W.DIC",
                   utf16,
                   {{{"ねこ", "W"}, header("W.DIC") + "#ねこ\n猫。ネコ科の動物。\n"}},
                   {{"/api/define?q=%E3%81%AD%E3%81%93", "/entries/0/offset", 14}}});
  }
  all.push_back({"Latin1", "Latin-1",
                 "L.DIC",
                 "Lexique\n-\n#caf\xe9\nUn caf\xe9 tr\xe8s chaud, \xe0 c\xf4t\xe9 de la cr\xe8me.\n",
                 {{{"caf", "L"},
                   "",
                   "navu-utf8: L.DIC: looks like Latin-1 (ISO-8859-1) text, an encoding that cannot "
                   "be read (Shift_JIS, UTF-8, EUC-JP, ISO-2022-JP and UTF-16 can; --encoding tells "
                   "which)\n",
                   2},
                  {{"--encoding=utf-8", "-a", "caf", "L"}, header("L.DIC") + "#caf\uFFFD\n"
                   "Un caf\uFFFD tr\uFFFDs chaud, \uFFFD c\uFFFDt\uFFFD de la cr\uFFFDme.\n"}}});
  // A line of characters CP932 has not, longer in its CP932 form than a
  // piece: no character is lost where the piece ends, and the reference
  // behind it stays a link.
  {
    const std::string faces = repeated("😀", 85);
    all.push_back(
        {"CharactersCutByAPiece", "characters CP932 has not, across a piece's end",
         "EMO.DIC",
         "-\n#e\n" + repeated("😀", 86) + "→e\n",
         {{{"e", "EMO"}, header("EMO.DIC") + "#e\n" + faces + "\n😀→e\n"},
          {{"--json", "e", "EMO"},
           R"({"type":"entry","dictionary":"emo","file":"EMO.DIC","offset":2,"match":"key",)"
           R"("word":"e","headword":"#e","key":"e","body":[")" +
               faces + R"(","😀→e"]})" + "\n"}},
         {{"/api/define?q=e", "/entries/0/body", json::array({faces, "😀→e"})},
          {"/api/define?q=e", "/entries/0/links", json::parse(R"([{"line":1,"word":"e"}])")}}});
  }
  // One character, several codes: NEC-selected and IBM 髙, ≒ in NEC row
  // 13 (its own code is in row 2), 纊 NEC-selected (its own code is IBM's).
  all.push_back({"OneCharacterSeveralCodes", "one character, several codes",
                 "NEC.DIC",
                 "-\r\n#\xee\xe0\r\nA\r\n\r\n#\xfb\xfc\r\nB\r\n\r\n#\x87\x90\r\nC\r\n\r\n#\xed\x40\r\nD\r\n",
                 {{{"髙", "NEC"}, header("NEC.DIC") + "#髙\nA\n#髙\nB\n"},
                  {{"-z", "髙", "NEC"}, header("NEC.DIC") + "#髙\nA\n#髙\nB\n"},
                  {{"-a", "髙", "NEC"}, header("NEC.DIC") + "#髙\nA\n#髙\nB\n"},
                  {{"≒", "NEC"}, header("NEC.DIC") + "#≒\nC\n"},
                  {{"-z", "纊", "NEC"}, header("NEC.DIC") + "#纊\nD\n"},
                  {{"-t", "纊", "NEC"}, header("NEC.DIC") + "#纊\nD\n"}},
                 {{"/api/define?q=%E9%AB%99&strategy=exact", "/entries/1/body/0", "B"},
                  {"/api/match?q=%E2%89%92&strategy=exact", "/matches/0/word", "≒"},
                  {"/api/match?q=%E7%BA%8A&strategy=fuzzy", "/matches/0/word", "纊"}}});
  // Offsets count the file's own bytes.
  {
    const std::string birds = "T\n-----\n#とり\n鳥。\n\n#CPU\nx\n";
    const std::string cafe = "T\n-----\n#とり\ncafé。\n\n#CPU\nx\n";
    const auto offset_json = [](std::size_t offset) {
      return R"({"type":"entry","dictionary":"t","file":"T.DIC","offset":)" +
             std::to_string(offset) +
             R"(,"match":"key","word":"CPU","headword":"#CPU","key":"CPU","body":["x"]})" "\n";
    };
    all.push_back({"OffsetsInUtf8", "offsets in a UTF-8 file",
                   "T.DIC",
                   birds,
                   {{{"--json", "CPU", "T"}, offset_json(24)}},
                   {{"/api/define?q=CPU", "/entries/0/offset", 24}}});
    all.push_back({"OffsetsBesideAKeptCharacter", "offsets in a UTF-8 file with a character CP932 has not",
                   "T.DIC",
                   cafe,
                   {{{"--json", "CPU", "T"}, offset_json(cafe.find("#CPU"))}},
                   {{"/api/define?q=CPU", "/entries/0/offset", cafe.find("#CPU")}}});
  }
  // A file name in Shift_JIS ("辞書.DIC"), and a title that would set the
  // terminal's title and colour.
  {
    const std::string name = "\x8e\xab\x8f\x91.DIC";
    const std::string bytes = sj("\x1b]0;x\x07\x1b[31mT\r\n-\r\n#CPU\r\nx\r\n");
    const std::string size = std::to_string(bytes.size());
    all.push_back(
        {"NameNotUtf8AndTitleEscapes", "a file name that is no UTF-8, a title with escape sequences",
         name,
         bytes,
         {{{"-l", "--json"},
           R"({"type":"dictionary","name":{"bytes":"jquPkQ=="},"file":{"bytes":"jquPkS5ESUM="},)"
           R"("size":)" + size + R"(,"title":"\u001b]0;x\u0007\u001b[31mT"})" "\n"},
          {{"-l"}, "\x8e\xab\x8f\x91  " + name + "  " + size + "  ^[]0;x^G^[[31mT\n"},
          {{"--json", "CPU"},
           R"({"type":"entry","dictionary":{"bytes":"jquPkQ=="},"file":{"bytes":"jquPkS5ESUM="},)"
           R"("offset":17,"match":"key","word":"CPU","headword":"#CPU","key":"CPU","body":["x"]})"
           "\n"}}});
  }
  all.push_back({"ControlCharactersInAnEntry", "control characters in an entry",
                 "C.DIC",
                 "-\n#bell\nring \x07 and \x1b[2J clear, tab\tkept\n",
                 {{{"bell", "C"}, header("C.DIC") + "#bell\nring ^G and ^[[2J clear, tab\tkept\n"}}});
  return all;
}

#if NAVU_HAVE_DICTD
// The JSON answer of navu-dictd's web side at `port` for `target`.
json fetch_json(int port, const std::string& target) {
  const std::string received =
      testing::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::size_t body = received.find("\r\n\r\n");
  EXPECT_NE(body, std::string::npos) << received;
  if (body == std::string::npos) return json();
  return json::parse(received.substr(body + 4), nullptr, false);
}
#endif

const std::vector<Row>& table() {
  static const std::vector<Row> all = rows();
  return all;
}

class EncodingEndToEnd : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EncodingEndToEnd, TheFileIsReadAsWhatItIsAndEveryCharacterShownAndFound) {
  const Row& row = table()[GetParam()];
  SCOPED_TRACE(row.what);
  TempDir dir;
  write_file(dir.file(row.file), row.bytes);
  for (const Call& run : row.runs) {
    std::string args;
    for (const std::string& arg : run.args) args += " " + arg;
    SCOPED_TRACE("navu-utf8" + args);
    const Outcome outcome = navu_utf8(dir.path(), run.args);
    EXPECT_EQ(outcome.out, run.out);
    EXPECT_EQ(outcome.err, run.err);
    EXPECT_EQ(outcome.exit_status, run.status);
  }
#if NAVU_HAVE_DICTD
  if (row.web.empty()) return;
  ServerProcess server(NAVU_DICTD_BINARY,
                       {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", row.file}, dir.path());
  const std::vector<int> ports = server.wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server.err();
  if (!row.server_says.empty()) {
    EXPECT_NE(server.err().find(row.server_says), std::string::npos) << server.err();
  }
  for (const WebCheck& check : row.web) {
    SCOPED_TRACE(check.target);
    const json answer = fetch_json(ports[1], check.target);
    const json::json_pointer pointer(check.pointer);
    EXPECT_EQ(answer.contains(pointer) ? answer[pointer] : json(), check.value) << answer.dump();
  }
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, EncodingEndToEnd, ::testing::Range<std::size_t>(0, table().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return table()[info.param].id;
                         });

}  // namespace
}  // namespace navu::testing

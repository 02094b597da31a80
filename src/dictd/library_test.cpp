// SPDX-License-Identifier: MIT
#include "dictd/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "dictd/databases.h"
#include "dictd/entry_text.h"
#include "process.h"
#include "sjis_literal.h"
#include "utf8/piece_text.h"
#include "utf8/search_word.h"

namespace navu::dictd {
namespace {

using navu::testing::sj;
using navu::testing::TempDir;
using navu::testing::write_file;

// A dictionary file: lines in UTF-8 here, CP932 with CR LF and 0x1A there.
std::string dictionary(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  // The 0x1A comes behind the last CR LF, on a line of its own, so readers must not take it for
  // text of the last entry.
  return text + "\x1a";
}

// Six headword lines but five different keys: what follows the word on a "#" line, the bracketed
// reading or the number of a homonym, is not part of the key, so "キー" is there twice. カード and ｶｰﾄﾞ
// differ in width alone, which tells the strategies that fold from those that do not. The empty
// first line makes the description come from the second. Many expected lists below rest on this
// order and these words.
const std::vector<std::string> kWave = {
    "",
    "ＷＡＶＥ辞書　見本",
    "二行目",
    "----------",
    "#CPU                    [シーピーユー]",
    "中央処理装置。",
    "→プロセッサ",
    "",
    "#キー (1)",
    "キーボードのボタン。",
    "",
    "#キー (2)",
    "鍵。→キー (1)",
    "",
    "#カード",
    "厚紙の札。→",
    "",
    "#ｶｰﾄﾞ",
    "半角。→カード",
    "",
    "#アイコン",
    "絵。",
};

// Each test gets its own directory with two dictionaries. Where library() serves them, place 0 is
// wave and place 1 is misc, and those places are the numbers in the expected keys.
class DictdLibrary : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test may overwrite or remove these files
  // without touching another.
  void SetUp() override {
    write_file(dir_.file("WAVE.DIC"), dictionary(kWave));
    write_file(dir_.file("Misc.dic"), dictionary({"Misc words", "-", "#cpu", "lower-case cpu.",
                                                   "#キー", "another key, キー again.",
                                                   "#only here", "in misc alone."}));
  }

  // Names and list are file names inside the test's directory; an empty list means no list file.
  // Failure comes back as an empty vector with the reason in *error, even if load_databases had
  // filled in some databases before it gave up.
  std::vector<DatabaseFile> load(std::vector<std::string> names, std::string* error,
                                 std::string list = "") {
    ServerOptions options;
    for (std::string& name : names) options.dictionaries.push_back(dir_.file(name));
    if (!list.empty()) {
      options.has_list_file = true;
      options.list_file = dir_.file(list);
    }
    std::vector<DatabaseFile> databases;
    if (!load_databases(options, &databases, error)) databases.clear();
    return databases;
  }

  // The callback keeps a pointer to the fixture, so the library must not outlive the test. It
  // takes the lock because a report may come from another thread than the one the test runs on.
  DictionaryLibrary library() {
    std::string error;
    std::vector<DatabaseFile> databases = load({"WAVE", "Misc.dic"}, &error);
    EXPECT_EQ(error, "");
    return DictionaryLibrary(databases, [this](std::string_view message) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.emplace_back(message);
    });
  }

  // The word is given in UTF-8 and handed on in Shift_JIS, the form a request carries it in. The
  // databases are places in the served list, not names.
  static Request request(Request::Kind kind, Strategy strategy, const std::string& utf8_word,
                         std::vector<std::size_t> databases = {0, 1}, std::size_t limit = 100) {
    Request r;
    r.kind = kind;
    r.strategy = strategy;
    r.word = sj(utf8_word);
    r.databases = std::move(databases);
    r.limit = limit;
    return r;
  }

  // Writes each hit as place and word, such as "1:cpu", matches first and definitions behind them.
  // Both kinds go into one list, so a request that answered with the wrong kind as well would fail
  // the comparison.
  static std::vector<std::string> keys(const Answer& answer) {
    std::vector<std::string> found;
    for (const MatchEntry& m : answer.matches) found.push_back(std::to_string(m.database) + ":" + m.word);
    for (const Definition& d : answer.definitions) found.push_back(std::to_string(d.database) + ":" + d.word);
    return found;
  }

  TempDir dir_;
  std::mutex mutex_;
  // Guarded by mutex_, in the callback and wherever a test reads it.
  std::vector<std::string> reports_;
};

TEST_F(DictdLibrary, LoadsDatabasesInNavuOrderAndRefusesBadSets) {
  std::string error;
  write_file(dir_.file("LIST"), dir_.file("Misc.dic") + "\r\n\r\n" + dir_.file("WAVE.DIC") + "\r\n");
  // One name that cannot be opened fails the whole load, though both files in the list are good.
  std::vector<DatabaseFile> loaded = load({"Other"}, &error, "LIST");
  EXPECT_EQ(error, "cannot open the dictionary \"" + dir_.file("Other") + "\" (nor \"" +
                       dir_.file("Other") + ".DIC\")");
  write_file(dir_.file("OTHER.DIC"), dictionary({"-", "#x"}));
  loaded = load({"OTHER"}, &error, "LIST");
  // The databases of the list file come first, in its order and past its blank line, then those
  // named in the options: misc, wave, other. "OTHER" is found by adding ".DIC".
  ASSERT_EQ(loaded.size(), 3u) << error;
  EXPECT_EQ(loaded[0].name, "misc");
  EXPECT_EQ(loaded[0].path, dir_.file("Misc.dic"));
  EXPECT_EQ(loaded[0].description, "Misc words");
  EXPECT_EQ(loaded[1].name, "wave");
  EXPECT_EQ(loaded[1].description, "ＷＡＶＥ辞書　見本");  // the first line that is not empty
  EXPECT_EQ(loaded[2].name, "other");
  EXPECT_EQ(loaded[2].description, "OTHER.DIC");  // no preamble text: the file's name

  // The first three files are well-formed dictionaries, so only their names can be the reason for
  // a refusal: "wave" yields the same database name as WAVE.DIC, the other two a blank and a "*".
  // PLAIN.TXT has an acceptable name and fails on its content.
  write_file(dir_.file("wave"), dictionary({"-"}));
  write_file(dir_.file("two words.DIC"), dictionary({"-"}));
  write_file(dir_.file("*.DIC"), dictionary({"-"}));
  write_file(dir_.file("PLAIN.TXT"), "no preamble line\r\n#x\r\n");
  const struct {
    std::vector<std::string> names;
    std::string list;
    std::string error;
  } refused[] = {
      {{"WAVE.DIC", "wave"}, "", dir_.file("wave") + ": the database name \"wave\" is taken already, by " + dir_.file("WAVE.DIC")},
      {{"two words"}, "", dir_.file("two words.DIC") + ": the database name \"two words\" is no valid DICT name (blanks, quotes, control characters, \"*\" and \"!\" cannot be used)"},
      {{"*"}, "", dir_.file("*.DIC") + ": the database name \"*\" is no valid DICT name (blanks, quotes, control characters, \"*\" and \"!\" cannot be used)"},
      {{"PLAIN.TXT"}, "", dir_.file("PLAIN.TXT") + ": no line beginning with \"-\" closes the preamble: not a dictionary"},
      {{"WAVE"}, "NOLIST", "cannot open the list file \"" + dir_.file("NOLIST") + "\""},
  };
  // The same error string serves all the cases, so each failed load has to replace the message of
  // the one before.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    EXPECT_TRUE(load(c.names, &error, c.list).empty());
    EXPECT_EQ(error, c.error);
  }
  // Names need not be ASCII: "キー" passes as UTF-8, while the lone byte 0xFF in the next list,
  // which is not UTF-8, is refused.
  for (const char* name : {"wave", "wave.dic", "キー", "a-b_c.d"}) EXPECT_TRUE(valid_database_name(name)) << name;
  for (const char* name : {"", "!", "a\"b", "a'b", "a\\b", "a\tb", "a\x7f", "\xff"}) {
    EXPECT_FALSE(valid_database_name(name)) << name;
  }
  EXPECT_EQ(database_name_for("/x/y/WAVE.DIC"), "wave");
  EXPECT_EQ(database_name_for("Yogo.Dic"), "yogo");
  // Here nothing would be left without the extension, so the name keeps it, in lower case.
  EXPECT_EQ(database_name_for(".DIC"), ".dic");
}

// The word a line links to, as its text has it ("" for none).
std::string linked_word(const Definition& definition, std::size_t line) {
  const LineLink link = definition.link(line);
  // The link is a range of bytes in the UTF-8 line. In "→プロセッサ" the arrow takes 3 bytes and the
  // word 15, so the range is 3 to 18. A line without a link has an empty range, which gives "".
  return definition.lines[line].substr(link.begin, link.end - link.begin);
}

TEST_F(DictdLibrary, DefinitionsAreEntriesInUtf8WithLinks) {
  Answer answer = library().run(request(Request::Kind::kDefine, Strategy::kExact, "CPU"));
  // "cpu" in misc differs in case alone: ASCII letters match in either case.
  EXPECT_EQ(keys(answer), (std::vector<std::string>{"0:CPU", "1:cpu"}));
  ASSERT_EQ(answer.definitions.size(), 2u);
  // The entry runs from its headword line, kept whole with blanks and reading, up to the blank
  // line, which is not part of it.
  EXPECT_EQ(answer.definitions[0].lines,
            (std::vector<std::string>{"#CPU                    [シーピーユー]", "中央処理装置。",
                                      "→プロセッサ"}));
  // There is one link for each line, also for lines that refer to nothing; links and lines share
  // their indexes.
  ASSERT_EQ(answer.definitions[0].links.size(), 3u);
  EXPECT_EQ(linked_word(answer.definitions[0], 2), "プロセッサ");
  EXPECT_TRUE(answer.definitions[0].link(0).empty());
  EXPECT_EQ(answer.descriptions[0], "ＷＡＶＥ辞書　見本");
  EXPECT_EQ(answer.descriptions[1], "Misc words");

  answer = library().run(request(Request::Kind::kDefine, Strategy::kExact, "キー"));
  // Homonyms are separate definitions, in file order, whereas a match request lists their key
  // once.
  EXPECT_EQ(keys(answer), (std::vector<std::string>{"0:キー", "0:キー", "1:キー"}));
  // The link is the key: the homonym number stays outside it.
  EXPECT_EQ(answer.definitions[1].lines.back(), "鍵。→キー (1)");
  EXPECT_EQ(linked_word(answer.definitions[1], 1), "キー");
  // Braces go in at the ends of the range: "鍵。→" is 9 bytes and "キー" 6, so they stand at 9 and 15,
  // before the blank and the number.
  EXPECT_EQ(with_link_braces(answer.definitions[1].lines[1], answer.definitions[1].link(1)),
            "鍵。→{キー} (1)");
  // The line in misc contains "キー", a headword, but no arrow: a mention alone makes no link.
  EXPECT_TRUE(answer.definitions[2].link(1).empty());

  // Each line as a definition gives it, the word it refers to, and the line
  // as DICT shows it.
  struct Case {
    const char* what;
    std::string line;  // Shift_JIS
    std::string text;
    std::string word;
    std::string braced;
  };
  // Between them the cases fix where a link ends: at the end of the line, or before a homonym
  // number, but not at a blank or a second arrow. In the case of the arrow bytes the literal is
  // split before "A" because A is a hexadecimal digit and would otherwise be read as part of the
  // escape.
  const Case cases[] = {
      {"a plain reference", sj("→プロセッサ"), "→プロセッサ", "プロセッサ", "→{プロセッサ}"},
      {"a homonym number", sj("鍵。→キー (2)"), "鍵。→キー (2)", "キー", "鍵。→{キー} (2)"},
      {"an arrow with nothing behind it", sj("厚紙の札。→"), "厚紙の札。→", "", "厚紙の札。→"},
      {"two arrows", sj("→A →B"), "→A →B", "A →B", "→{A →B}"},
      {"a headword line", sj("#ABC →DEF"), "#ABC →DEF", "DEF", "#ABC →{DEF}"},
      // Braces in the word: the text stays whole, the word is the key, and
      // DICT leaves it without braces of its own.
      {"braces around a word", sj("→{x} y"), "→{x} y", "{x} y", "→{x} y"},
      {"a closing brace inside", sj("→a}b"), "→a}b", "a}b", "→a}b"},
      {"a closing brace alone", sj("→}"), "→}", "}", "→}"},
      // 0x81 0xA8 across two characters (the trail byte of 堰, 0x89 0x81,
      // and ｨ) is no arrow.
      {"arrow bytes inside characters", "\x89\x81\xA8" "A", "堰ｨA", "", "堰ｨA"},
      {"unreadable bytes", "\x85\x40" + sj("→語"), "\uFFFD→語", "語", "\uFFFD→{語}"},
  };
  Converter from_shift_jis;
  // The target encoding comes first, then the source.
  ASSERT_TRUE(open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new PieceText for each case, so nothing left from one line can affect the next.
    PieceText pieces(&from_shift_jis, TextEncoding::kShiftJis);
    PieceLink found;
    const std::string text = pieces.piece(c.line, &found);
    const LineLink link{found.begin, found.end};
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.substr(link.begin, link.end - link.begin), c.word);
    EXPECT_EQ(with_link_braces(text, link), c.braced);
  }
  // The loop has EXPECT checks only, which do not leave the function, so the converter is closed
  // even when a case fails.
  close_converter(&from_shift_jis);
}

TEST_F(DictdLibrary, MatchesListEachKeyOncePerDatabaseByStrategy) {
  struct Case {
    const char* what;
    Strategy strategy;
    std::string word;
    std::vector<std::string> keys;
  };
  // Exact and prefix keep the width apart: "カ" finds カード but not ｶｰﾄﾞ. The fuzzy strategies and
  // lev fold width, kana and case, so hiragana "かーど" finds both. Lev allows one edit after
  // folding: "かーと" is one character away from "かーど", "CP" lacks one of "CPU", and the swap in "ーキ"
  // counts as one edit, not two.
  const Case cases[] = {
      {"exact", Strategy::kExact, "キー", {"0:キー", "1:キー"}},
      {"prefix", Strategy::kPrefix, "カ", {"0:カード"}},
      {"fuzzy", Strategy::kFuzzy, "かーど", {"0:カード", "0:ｶｰﾄﾞ"}},
      {"fuzzy folds case", Strategy::kFuzzy, "cpu", {"0:CPU", "1:cpu"}},
      {"fuzzy prefix", Strategy::kFuzzyPrefix, "ｷ", {"0:キー", "1:キー"}},
      {"text: body lines and keys", Strategy::kText, "キー", {"0:キー", "1:キー"}},
      {"text in bodies only", Strategy::kText, "札", {"0:カード"}},
      {"fuzzy text", Strategy::kFuzzyText, "ｶｰﾄﾞ", {"0:カード", "0:ｶｰﾄﾞ"}},
      {"lev: one changed, folded", Strategy::kLev, "かーと", {"0:カード", "0:ｶｰﾄﾞ"}},
      {"lev: one dropped", Strategy::kLev, "CP", {"0:CPU", "1:cpu"}},
      {"lev: two swapped", Strategy::kLev, "ーキ", {"0:キー", "1:キー"}},
  };
  DictionaryLibrary lib = library();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keys(lib.run(request(Request::Kind::kMatch, c.strategy, c.word))), c.keys);
  }
}

TEST_F(DictdLibrary, TextStrategiesMatchWholeCharactersOnly) {
  // 堰 is 0x89 0x81; with "A" behind it the line holds the bytes 0x81
  // 0x41, which are "、". A byte-wise search finds "、" there; the text
  // strategies do not.
  write_file(dir_.file("UNITS.DIC"), "-\r\n#one\r\n\x89\x81" "A\r\n#two\r\n" + sj("、") + "\r\n\x1a");
  std::string error;
  DictionaryLibrary lib(load({"UNITS"}, &error), [](std::string_view) {});
  // Both strategies are asked because folding the text must not bring the false hit back; only
  // "two", whose body really holds the character, may be listed.
  for (Strategy strategy : {Strategy::kText, Strategy::kFuzzyText}) {
    Request r = request(Request::Kind::kMatch, strategy, "、", {0});
    EXPECT_EQ(keys(lib.run(r)), (std::vector<std::string>{"0:two"}));
  }
}

TEST_F(DictdLibrary, LimitsAndTheFirstDatabaseWithAMatch) {
  DictionaryLibrary lib = library();
  // An empty prefix matches every key. The limit counts keys listed, not entries passed: the
  // second キー uses up no place, so カード is still the third. With the limit reached in wave, nothing
  // comes from misc.
  Request all = request(Request::Kind::kMatch, Strategy::kPrefix, "", {0, 1}, 3);
  EXPECT_EQ(keys(lib.run(all)), (std::vector<std::string>{"0:CPU", "0:キー", "0:カード"}));
  // For definitions the limit counts entries, so the second homonym is cut off too.
  Request define = request(Request::Kind::kDefine, Strategy::kExact, "キー", {0, 1}, 1);
  EXPECT_EQ(keys(lib.run(define)), (std::vector<std::string>{"0:キー"}));
  Request first = request(Request::Kind::kDefine, Strategy::kExact, "キー", {0, 1});
  // The search ends with the first database that has a match, but gives all that database holds:
  // both homonyms from wave, and not the キー of misc.
  first.first_with_match = true;
  EXPECT_EQ(keys(lib.run(first)), (std::vector<std::string>{"0:キー", "0:キー"}));
  // ASCII words have the same bytes in Shift_JIS, so they are assigned without sj().
  first.word = "cpu";
  EXPECT_EQ(keys(lib.run(first)), (std::vector<std::string>{"0:CPU"}));
  // Wave has no such word, so the search goes on to misc. Databases without a match do not end it.
  first.word = "Only Here";
  EXPECT_EQ(keys(lib.run(first)), (std::vector<std::string>{"1:only here"}));
}

TEST_F(DictdLibrary, FilesAreReadAfreshForEveryRequest) {
  // One library is kept for the whole test, so each change below must be noticed by it without a
  // reload.
  DictionaryLibrary lib = library();
  Request show = request(Request::Kind::kShowDatabases, Strategy::kExact, "");
  EXPECT_EQ(lib.run(show).descriptions, (std::vector<std::string>{"ＷＡＶＥ辞書　見本", "Misc words"}));
  Request info = request(Request::Kind::kShowInfo, Strategy::kExact, "", {1});
  std::vector<std::string> lines = lib.run(info).lines;
  // Two preamble lines, a blank one, then name, file, size and the state of the index make seven.
  ASSERT_EQ(lines.size(), 7u);
  lines.pop_back();  // on the index: see IndexStateIsShown
  EXPECT_EQ(lines, (std::vector<std::string>{"Misc words", "-", "", "Database: misc",
                                             "File: " + dir_.file("Misc.dic"),
                                             "Size: " + std::to_string(std::filesystem::file_size(dir_.file("Misc.dic"))) + " bytes"}));

  // Replaced on disk: seen at once.
  write_file(dir_.file("Misc.dic"), dictionary({"New words", "-", "#new", "fresh."}));
  EXPECT_EQ(lib.run(show).descriptions[1], "New words");
  EXPECT_EQ(keys(lib.run(request(Request::Kind::kMatch, Strategy::kExact, "new"))),
            (std::vector<std::string>{"1:new"}));

  // Gone: reported, no match, and the description known from the start.
  std::remove(dir_.file("Misc.dic").c_str());
  EXPECT_TRUE(lib.run(request(Request::Kind::kDefine, Strategy::kExact, "new")).definitions.empty());
  // The fallback is the description read when the databases were loaded, not "New words", which
  // was the last one seen on disk.
  EXPECT_EQ(lib.run(show).descriptions[1], "Misc words");
  EXPECT_EQ(lib.run(info).lines.back(), "The file cannot be opened now.");
  // Told once, however many queries meet it, and once when it is back.
  for (int i = 0; i < 50; ++i) lib.run(request(Request::Kind::kMatch, Strategy::kPrefix, "n"));
  write_file(dir_.file("Misc.dic"), dictionary({"Misc words", "-", "#cpu", "back."}));
  EXPECT_EQ(keys(lib.run(request(Request::Kind::kMatch, Strategy::kExact, "cpu"))),
            (std::vector<std::string>{"0:CPU", "1:cpu"}));
  // Asks once more after the file is back, to show that its return is not reported a second time.
  lib.run(request(Request::Kind::kMatch, Strategy::kExact, "cpu"));
  // The library is still alive here and may report from another thread, so the list is read under
  // the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> about_misc;
  for (const std::string& line : reports_) {
    // Messages on indexing go to the same callback; they are left out because the test is about
    // opening the file.
    if (line.starts_with("misc: ") && line.find("indexed") == std::string::npos) {
      about_misc.push_back(line);
    }
  }
  const std::string file = dir_.file("Misc.dic");
  // While the file was gone it was met 53 times: by the definition, the list of databases, the
  // info and the 50 prefix queries. The first was reported at once, which leaves 52 for the second
  // message.
  EXPECT_EQ(about_misc, (std::vector<std::string>{
                            "misc: " + file + " cannot be opened now",
                            "misc: " + file + " can be read again (met 52 times more before)"}));
}

// A reload serves the new list from then on; a request made against the
// old one is carried out on it still. A database kept keeps its index.
TEST_F(DictdLibrary, AReloadServesTheNewListAndLeavesRequestsOnTheirOwn) {
  write_file(dir_.file("NEW.DIC"), dictionary({"New", "-", "#fresh", "new here."}));
  std::string error;
  DictionaryLibrary lib(load({"WAVE", "Misc.dic"}, &error), [](std::string_view) {});
  // Lets both indexes finish first, so the reload below starts from a settled state.
  ASSERT_TRUE(lib.wait_until_indexed(std::chrono::seconds(20)));
  const Databases before = lib.databases();
  ASSERT_EQ(before->databases.size(), 2u);
  // Place 1 means misc in the old list only. Pinning that list to the request keeps the number's
  // meaning through the reloads below.
  Request old_misc = request(Request::Kind::kDefine, Strategy::kExact, "only here", {1});
  old_misc.list = before;

  // Unchanged: nothing to tell.
  EXPECT_EQ(lib.reload(load({"WAVE", "Misc.dic"}, &error)),
            "dictionaries reloaded: 2 databases, none changed");
  // Even a reload that changes nothing puts a new list in place; the old one stays valid for
  // whoever holds it.
  EXPECT_NE(lib.databases(), before);
  // Misc dropped, NEW added, WAVE changed on disk.
  std::vector<std::string> wave = kWave;
  // The blank line ends the entry アイコン, so that ワード starts one of its own.
  wave.push_back("");
  wave.push_back("#ワード");
  wave.push_back("新しい。");
  write_file(dir_.file("WAVE.DIC"), dictionary(wave));
  // The databases are told apart by name, not by place: wave moves from place 0 to 1 and is
  // reported as changed only because its file is different.
  EXPECT_EQ(lib.reload(load({"NEW", "WAVE"}, &error)),
            "dictionaries reloaded: 2 databases; added new; dropped misc; changed, indexed anew: wave");
  const Databases after = lib.databases();
  ASSERT_EQ(after->databases.size(), 2u);
  EXPECT_EQ(after->databases[0].name, "new");
  EXPECT_EQ(after->databases[1].name, "wave");

  // The old list still reaches misc; the new one has no place 1 for it.
  EXPECT_EQ(keys(lib.run(old_misc)), (std::vector<std::string>{"1:only here"}));
  Request now = request(Request::Kind::kDefine, Strategy::kExact, "ワード", {0, 1});
  EXPECT_EQ(keys(lib.run(now)), (std::vector<std::string>{"1:ワード"}));
  now.word = sj("fresh");
  EXPECT_EQ(keys(lib.run(now)), (std::vector<std::string>{"0:fresh"}));
  now.word = sj("only here");
  EXPECT_TRUE(lib.run(now).definitions.empty());
  // A place past the end of the list gives an empty answer, not an error or an access out of
  // range.
  Request beyond = now;
  beyond.databases = {5};
  EXPECT_TRUE(lib.run(beyond).definitions.empty());
  // Both indexed for the files as they are now.
  EXPECT_TRUE(lib.wait_until_indexed(std::chrono::seconds(20)));
  Request show = request(Request::Kind::kShowDatabases, Strategy::kExact, "", {0, 1});
  const Answer shown = lib.run(show);
  ASSERT_EQ(shown.indexes.size(), 2u);
  EXPECT_TRUE(shown.indexes[0].ready);
  // The six headword lines of kWave, with both homonyms counted, and the added ワード.
  EXPECT_EQ(shown.indexes[1].headwords, 7u);
  EXPECT_EQ(shown.descriptions, (std::vector<std::string>{"New", "ＷＡＶＥ辞書　見本"}));
}

// 髙 in its NEC-selected and IBM codes, ≒ in NEC row 13, 纊 NEC-selected:
// a word finds each in any of its codes, from the index and by scanning.
TEST_F(DictdLibrary, ACharacterIsFoundInAnyOfItsCodes) {
  write_file(dir_.file("NEC.DIC"),
             "-\r\n#\xee\xe0\r\nA\r\n\r\n#\xfb\xfc\r\nB \xee\xe0\r\n\r\n#\x87\x90\r\nC\r\n\r\n"
             "#\xed\x40\r\nD\r\n");
  std::string error;
  const std::vector<DatabaseFile> databases = load({"NEC"}, &error);
  ASSERT_EQ(error, "");
  Converter to_shift_jis;
  ASSERT_TRUE(open_converter(&to_shift_jis, Encoding::kShiftJis, Encoding::kUtf8));
  // The word is converted by convert_search_word instead of sj(), as its result is what lets one
  // character be found under several codes. The check makes sure that nothing in it was left
  // unconverted.
  auto ask = [&](Request::Kind kind, Strategy strategy, const char* utf8) {
    Request r = request(kind, strategy, "", {0});
    EXPECT_EQ(convert_search_word(&to_shift_jis, utf8, &r.word).status, WordStatus::kConverted);
    return r;
  };
  // The same questions are put to a library without an index and to one with it; both ways of
  // searching must give the same answers.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "from the index" : "scanning");
    LibrarySettings settings;
    settings.index = indexed;
    DictionaryLibrary library(databases, settings, [](std::string_view) {});
    if (indexed) {
      // Without the wait a request could arrive before the index is ready, and the second round
      // would not test it.
      ASSERT_TRUE(library.wait_until_indexed(std::chrono::seconds(20)));
    }
    const Answer defined = library.run(ask(Request::Kind::kDefine, Strategy::kExact, "髙"));
    // Entry A spells its headword with one code of 髙 and entry B with the other. Both are found,
    // and both read the same once in UTF-8.
    ASSERT_EQ(defined.definitions.size(), 2u);
    EXPECT_EQ(defined.definitions[0].lines, (std::vector<std::string>{"#髙", "A"}));
    EXPECT_EQ(defined.definitions[1].lines, (std::vector<std::string>{"#髙", "B 髙"}));
    EXPECT_EQ(keys(library.run(ask(Request::Kind::kMatch, Strategy::kExact, "≒"))),
              (std::vector<std::string>{"0:≒"}));
    EXPECT_EQ(keys(library.run(ask(Request::Kind::kMatch, Strategy::kFuzzyPrefix, "纊"))),
              (std::vector<std::string>{"0:纊"}));
    // The two spellings count as one key, so it is listed once although two entries have it.
    EXPECT_EQ(keys(library.run(ask(Request::Kind::kMatch, Strategy::kPrefix, "髙"))),
              (std::vector<std::string>{"0:髙"}));
    EXPECT_EQ(keys(library.run(ask(Request::Kind::kMatch, Strategy::kText, "髙"))),
              (std::vector<std::string>{"0:髙"}));
  }
  close_converter(&to_shift_jis);
}

// An encoding told for one database, or for all, is the one it is read in;
// one told for a database that is not served is an error.
TEST_F(DictdLibrary, AnEncodingToldIsTheOneADictionaryIsReadIn) {
  // Two half-width kana in Shift_JIS, which win, or 蛤 in EUC-JP.
  write_file(dir_.file("E.DIC"), "-\n#\xc8\xba\nx\n");
  std::string error;
  const struct {
    std::optional<TextEncoding> all;
    std::vector<std::pair<std::string, TextEncoding>> one;
    std::string key;
    std::string doubt;
  } cases[] = {
      {std::nullopt, {}, "ﾈｺ",
       "read as Shift_JIS, though it may be EUC-JP: too little of its text tells them apart "
       "(--encoding=euc-jp reads it so)"},
      {std::nullopt, {{"e", TextEncoding::kEucJp}}, "蛤", ""},
      {TextEncoding::kEucJp, {}, "蛤", ""},
      {TextEncoding::kUtf8, {{"e", TextEncoding::kEucJp}}, "蛤", ""},
      {TextEncoding::kEucJp, {{"e", TextEncoding::kShiftJis}}, "ﾈｺ", ""},
  };
  // What is told for one database goes before what is told for all, and either goes before the
  // guess. The last two cases set the two against each other. Only a guess can leave a doubt, so
  // it is empty wherever an encoding was told.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ServerOptions options;
    options.dictionaries = {dir_.file("E")};
    options.encoding = c.all;
    options.database_encodings = c.one;
    std::vector<DatabaseFile> databases;
    ASSERT_TRUE(load_databases(options, &databases, &error)) << error;
    EXPECT_EQ(databases[0].doubt, c.doubt);
    DictionaryLibrary library(databases, LibrarySettings{}, [](std::string_view) {});
    // The empty prefix lists the only headword, whose spelling shows the encoding the file was
    // read in.
    Request all = request(Request::Kind::kMatch, Strategy::kPrefix, "", {0});
    EXPECT_EQ(keys(library.run(all)), (std::vector<std::string>{"0:" + c.key}));
  }
  ServerOptions options;
  options.dictionaries = {dir_.file("E")};
  // WAVE.DIC lies in the directory but is not among the dictionaries of these options, so the name
  // "wave" belongs to none that is served.
  options.database_encodings = {{"wave", TextEncoding::kUtf8}};
  std::vector<DatabaseFile> databases;
  EXPECT_FALSE(load_databases(options, &databases, &error));
  EXPECT_EQ(error, "--encoding wave=utf-8: no database \"wave\" is served");
}

TEST_F(DictdLibrary, AUtf8TwinServesTheSameAndKeepsWhatCp932HasNot) {
  // The same dictionary in UTF-8 (with a byte order mark), and one word
  // CP932 cannot spell.
  std::string utf8 = "\xef\xbb\xbf";
  for (const std::string& line : kWave) utf8 += line + "\r\n";
  utf8 += "#café\r\nコーヒー店。\r\n";
  write_file(dir_.file("U8.DIC"), utf8);
  std::string error;
  std::vector<DatabaseFile> databases = load({"WAVE", "U8"}, &error);
  ASSERT_EQ(databases.size(), 2u) << error;
  EXPECT_EQ(databases[1].description, "ＷＡＶＥ辞書　見本");
  DictionaryLibrary both(databases, [](std::string_view) {});

  for (Strategy strategy : {Strategy::kExact, Strategy::kPrefix, Strategy::kFuzzy, Strategy::kText,
                            Strategy::kFuzzyText}) {
    for (const char* word : {"CPU", "キー", "カード", "ｶｰﾄﾞ", "カ", "絵"}) {
      SCOPED_TRACE(word);
      // Both databases get the same Shift_JIS word; matching it against UTF-8 text is left to the
      // library.
      const Answer shift_jis = both.run(request(Request::Kind::kDefine, strategy, word, {0}));
      const Answer twin = both.run(request(Request::Kind::kDefine, strategy, word, {1}));
      // Must stop the test on a difference, since the loop uses one count to index both lists.
      ASSERT_EQ(twin.definitions.size(), shift_jis.definitions.size());
      for (std::size_t i = 0; i < twin.definitions.size(); ++i) {
        EXPECT_EQ(twin.definitions[i].word, shift_jis.definitions[i].word);
        EXPECT_EQ(twin.definitions[i].lines, shift_jis.definitions[i].lines);
      }
      // Descriptions are indexed by place in the served list, even when the request names one
      // database: the twin's stands at 1, not 0.
      EXPECT_EQ(twin.descriptions[1], shift_jis.descriptions[0]);
    }
  }
  // Rules out that the comparisons above held only because both sides were empty.
  EXPECT_FALSE(both.run(request(Request::Kind::kDefine, Strategy::kExact, "CPU", {1}))
                   .definitions.empty());

  Converter to_shift_jis;
  ASSERT_TRUE(open_converter(&to_shift_jis, Encoding::kShiftJis, Encoding::kUtf8));
  Request kept = request(Request::Kind::kDefine, Strategy::kExact, "CPU", {0, 1});
  // CP932 has no "é". With kKeep the character stays in the word in a form that can still match
  // text in UTF-8, and the conversion counts as done.
  ASSERT_EQ(convert_search_word(&to_shift_jis, "café", &kept.word, Unrepresentable::kKeep).status,
            WordStatus::kConverted);
  close_converter(&to_shift_jis);
  const Answer found = both.run(kept);
  ASSERT_EQ(found.definitions.size(), 1u);
  // Both databases were asked, but only the twin can hold the word.
  EXPECT_EQ(found.definitions[0].database, 1u);
  EXPECT_EQ(found.definitions[0].word, "café");
  EXPECT_EQ(found.definitions[0].lines, (std::vector<std::string>{"#café", "コーヒー店。"}));

  // A dictionary in UTF-32 is refused with the reason.
  write_file(dir_.file("U32.DIC"), std::string("\xff\xfe\0\0t\0\0\0\n\0\0\0-\0\0\0\n\0\0\0", 20));
  // The file is a complete small dictionary in five units of four bytes, byte order mark included,
  // so the encoding is the only reason to refuse it. The length 20 is given because the string
  // would otherwise end at its first zero byte.
  EXPECT_TRUE(load({"U32"}, &error).empty());
  EXPECT_EQ(error, dir_.file("U32") + ".DIC: stored in UTF-32, an encoding that cannot be read "
                                       "(Shift_JIS, UTF-8, EUC-JP, ISO-2022-JP and UTF-16 can)");
}

}  // namespace
}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dictd/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictd/framing.h"
#include "dictd/tokenizer.h"
#include "sjis_literal.h"

namespace navu::dictd {
namespace {

using navu::testing::sj;

// Checks tokenize() and text_after_first_atom() directly, with no session around them. Blanks part
// words only outside quotes and escapes, so touching pieces join into one word: ab"cd"'ef' gives
// abcdef. An empty pair of quotes still counts as a word, whereas an empty or blank line gives no
// words and succeeds.
TEST(DictdTokenizer, SplitsAtomsQuotesAndEscapes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"define * cpu", {"define", "*", "cpu"}},
      {"  DEFINE\twave   \"CPU\"  ", {"DEFINE", "wave", "CPU"}},
      {"define wave \"two words\"", {"define", "wave", "two words"}},
      {"define wave 'single \"quoted\"'", {"define", "wave", "single \"quoted\""}},
      {"define wave \"a \\\"b\\\" \\\\c\"", {"define", "wave", "a \"b\" \\c"}},
      {"define wave a\\ b", {"define", "wave", "a b"}},
      {"define wave ab\"cd\"'ef'", {"define", "wave", "abcdef"}},
      {"define wave \"\"", {"define", "wave", ""}},
      {"match wave . \"カード\"", {"match", "wave", ".", "カード"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> words;
    ASSERT_TRUE(tokenize(c.line, &words));
    EXPECT_EQ(words, c.words);
  }
  // Each of these ends while something is still open: a double quote, a single quote, or a
  // backslash with nothing after it. In the last one the quote pair around a closes, b joins on,
  // and the third quote opens a string that never ends.
  for (const char* bad : {"define * \"open", "define * 'open", "define * x\\", "d \"a\"b\"c"}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> words;
    EXPECT_FALSE(tokenize(bad, &words));
  }
  // The rest of the line comes back raw, so the unbalanced quote is kept instead of making the
  // call fail. That is what lets the CLIENT case further down answer 250 for free text that
  // tokenize() would reject.
  EXPECT_EQ(text_after_first_atom("  client  dict 1.13.0 \"x"), "dict 1.13.0 \"x");
  EXPECT_EQ(text_after_first_atom("client"), "");
}

// A library that answers from fixed data and keeps the requests it got.
class FakeLibrary : public Library {
 public:
  // Picks its answer by the request's word, which arrives in Shift_JIS: the kana word has to be
  // compared through sj(), while ASCII words such as "dots" have the same bytes in both encodings.
  // A word that is not listed here leaves the answer empty, which the session reports as 552.
  Answer run(const Request& request) override {
    // A copy is kept because request() hands out a reference to the session's own member, which
    // later commands fill again.
    requests.push_back(request);
    Answer answer;
    answer.descriptions = descriptions;
    switch (request.kind) {
      case Request::Kind::kDefine:
        for (std::size_t db : request.databases) {
          if (request.word == sj("カード")) {
            answer.definitions.push_back({db, "カード", {"#カード", "磁気カード。"}});
          }
          if (request.word == "dots") answer.definitions.push_back({db, "dots", {".NET", ".", ""}});
          if (request.word == "empty") answer.definitions.push_back({db, "empty", {}});
          if (request.word == "long") answer.definitions.push_back({db, long_key(), {"text"}});
          // Imitates "!": the search ends at the first database that gave a definition. This break
          // leaves the inner for loop, and the one after the loop leaves the switch. With "define
          // ! カード" database 0 answers and database 1 is not searched, hence a single 151.
          if (!answer.definitions.empty() && request.first_with_match) break;
        }
        break;
      case Request::Kind::kMatch:
        for (std::size_t db : request.databases) {
          // "first" and "second": a key that just fits in a match line
          // (1024 octets with "NAME " and the quotes and CR LF), one octet
          // more, and a long key of three-octet characters.
          const std::size_t fits = kLongestTextLine - 2 - (db == 0 ? 5 : 6) - 1 - 2;
          // With 1024-octet lines, fits is 1014 for "first" and 1013 for "second", whose name is
          // one octet longer. Of the four keys given for each database, the first and the last can
          // be sent and the middle two are too long, so a search of both databases yields eight
          // matches of which four reach the client.
          if (request.word == "edge") {
            answer.matches.push_back({db, std::string(fits, 'k')});
            answer.matches.push_back({db, std::string(fits + 1, 'k')});
            answer.matches.push_back({db, long_key()});
            answer.matches.push_back({db, "short"});
          }
          if (request.word == "toolong") answer.matches.push_back({db, long_key()});
        }
        if (request.word == "c") {
          for (std::size_t db : request.databases) {
            answer.matches.push_back({db, "CPU"});
            answer.matches.push_back({db, "key \"1\""});
          }
        }
        break;
      case Request::Kind::kShowDatabases:
        break;
      case Request::Kind::kShowInfo:
        answer.lines = {"Preamble", ".dot", "File: FIRST.DIC"};
        break;
      case Request::Kind::kShowServer:
        answer.lines = {"first: index ready"};
        break;
    }
    // Marks database 0 as unreadable whatever the kind of request. No branch above adds a result
    // for this word, so the session has an empty answer plus an unavailable database, and must say
    // 420 instead of 552.
    if (request.word == "unreadable") answer.unavailable = {0};
    return answer;
  }
  // 511 characters of three octets make 1533 octets, more than a whole 1024-octet line. Since 1022
  // is not a multiple of three, a cut made by counting octets alone would split a character, which
  // the tests can notice.
  static std::string long_key() {
    std::string key;
    for (int i = 0; i < 511; ++i) key += "ア";
    return key;
  }
  Databases databases() const override { return listed; }
  // Titles by database position, copied into each answer by run(). A test may change them between
  // two commands, and the next answer then carries the new title.
  std::vector<std::string> descriptions = {"First \"db\"", "Second"};
  std::vector<Request> requests;
  Databases listed;
};

// A list of databases of these names.
Databases named(std::vector<std::string> names) {
  auto list = std::make_shared<DatabaseList>();
  for (std::string& name : names) list->databases.push_back({name, name + ".DIC", ""});
  return list;
}

// The list is built once and the lambda holds its own reference to it, so it outlives this
// function and each command of the session sees the same databases at the same positions.
SessionSetup two_databases() {
  SessionSetup setup;
  setup.host = "host";
  setup.message_id = "<1.2.3@host>";
  const Databases list = named({"first", "second"});
  setup.databases = [list]() { return list; };
  return setup;
}

// Feeds the input and steps until the session wants more or closes,
// carrying out every request with the library.
std::string converse(Session* session, Library* library, std::string_view input,
                     SessionStep* last = nullptr) {
  std::string out;
  session->receive(input);
  for (;;) {
    SessionStep step = session->step(&out);
    if (step == SessionStep::kRequest) {
      session->complete(library->run(session->request()), &out);
      continue;
    }
    if (last != nullptr) *last = step;
    return out;
  }
}

// The status codes of the reply lines (those that begin with three digits
// and a blank, outside texts).
std::vector<int> codes(const std::string& reply) {
  std::vector<int> found;
  bool in_text = false;
  std::size_t at = 0;
  while (at < reply.size()) {
    std::size_t end = reply.find("\r\n", at);
    std::string line = reply.substr(at, end - at);
    at = end == std::string::npos ? reply.size() : end + 2;
    if (in_text) {
      if (line == ".") in_text = false;
      continue;
    }
    int code = std::stoi(line.substr(0, 3));
    found.push_back(code);
    // These codes are followed by a text. 150 is not among them: it announces the number of
    // definitions, and each definition then has its own 151 line and text. A new reply code that
    // carries a text must be added here, or its content would be read as status lines.
    in_text = code == 110 || code == 111 || code == 112 || code == 113 || code == 114 ||
              code == 151 || code == 152;
  }
  return found;
}

// Runs one command per session and compares the codes alone. Some rows also fix the order of the
// checks: "match nosuch nosuch c" gives 550, so the database is looked up before the strategy. A
// valid character without a Shift_JIS form is merely not found (552), whereas malformed UTF-8 or a
// NUL is a bad parameter (501).
TEST(DictdSession, EachCommandGetsItsCode) {
  using namespace std::string_literals;
  struct Case {
    // A std::string and not a const char*, because several rows hold a NUL. Those rows need the s
    // suffix: without it the string would be built from a pointer and end at the NUL, and the row
    // would test a shorter command.
    std::string line;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"DEFINE first \"カード\"", {150, 151, 250}},
      {"define * カード", {150, 151, 151, 250}},
      {"define ! カード", {150, 151, 250}},
      {"Define FIRST カード", {150, 151, 250}},
      {"define first nothing", {552}},
      {"define first \"한\"", {552}},           // no Shift_JIS form: nothing can match
      {"define first \"ab\xff\"", {501}},       // not UTF-8
      // A word that holds a NUL, on every strategy.
      {"define first \"c\0d\""s, {501}},
      {"match first exact c\0d"s, {501}},
      {"match first prefix c\0"s, {501}},
      {"match first fuzzy \"CP\0X\""s, {501}},
      {"match first fuzzyprefix \"CP\0X\""s, {501}},
      {"match first text c\0"s, {501}},
      {"define nosuch カード", {550}},
      {"define first", {501}},
      {"define first a b", {501}},
      {"define * \"it\"s \\x\"", {501}},
      {"match * prefix c", {152, 250}},
      {"MATCH first PREFIX c", {152, 250}},
      {"match first . c", {152, 250}},
      {"match first fuzzytext c", {152, 250}},
      {"match first nosuch c", {551}},
      {"match nosuch nosuch c", {550}},
      {"match first exact zzz", {552}},
      {"match first exact unreadable", {420}},  // a database could not be read in time
      {"define * unreadable", {420}},
      {"match first exact", {501}},
      {"show db", {110, 250}},
      {"SHOW DATABASES", {110, 250}},
      {"show strat", {111, 250}},
      {"show Strategies", {111, 250}},
      {"show info first", {112, 250}},
      {"show info nosuch", {550}},
      {"show info *", {550}},
      {"show info", {501}},
      {"show server", {114, 250}},
      {"show frob", {501}},
      {"show", {501}},
      {"client dict 1.13.0 \"unbalanced", {250}},
      {"CLIENT", {250}},
      {"status", {210}},
      {"help", {113, 250}},
      {"option mime", {250}},
      {"option frob", {503}},
      {"option", {501}},
      {"auth joe abc", {502}},
      {"saslauth PLAIN", {502}},
      {"frob", {500}},
      {"\"unterminated", {501}},
      {"quit", {221}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new session for each row keeps state such as OPTION MIME or the closing after QUIT from
    // reaching the next one.
    Session session(two_databases());
    ASSERT_TRUE(session.usable());
    FakeLibrary library;
    EXPECT_EQ(codes(converse(&session, &library, c.line + "\r\n")), c.codes);
  }
}

// Sends five commands in one input and inspects what the library was asked, in order. Database and
// strategy names match in any case, so SECOND becomes position 1 and FuzzyPrefix is recognised.
TEST(DictdSession, RequestsCarryTheWordInShiftJisAndTheChosenDatabases) {
  Session session(two_databases());
  FakeLibrary library;
  converse(&session, &library,
           "define ! \"ｶｰﾄﾞ\"\r\nmatch SECOND FuzzyPrefix 'キ'\r\nmatch * . x\r\n"
           "show info second\r\nshow db\r\n");
  ASSERT_EQ(library.requests.size(), 5u);
  const Request& define = library.requests[0];
  EXPECT_EQ(define.kind, Request::Kind::kDefine);
  EXPECT_EQ(define.strategy, Strategy::kExact);
  // The half-width kana reach the library as half-width Shift_JIS. The session converts the
  // encoding but does not fold the word to full width.
  EXPECT_EQ(define.word, sj("ｶｰﾄﾞ"));
  // "!" lists the databases just as "*" does. The difference lies in first_with_match, which tells
  // the library to stop at the first one that has a result.
  EXPECT_EQ(define.databases, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(define.first_with_match);
  // 200 and 2000 are the defaults of max_definitions and max_matches in SessionSetup, which
  // two_databases() leaves alone.
  EXPECT_EQ(define.limit, 200u);
  const Request& match = library.requests[1];
  EXPECT_EQ(match.strategy, Strategy::kFuzzyPrefix);
  EXPECT_EQ(match.word, sj("キ"));
  EXPECT_EQ(match.databases, (std::vector<std::size_t>{1}));
  EXPECT_FALSE(match.first_with_match);
  EXPECT_EQ(match.limit, 2000u);
  EXPECT_EQ(library.requests[2].strategy, kDefaultStrategy);
  EXPECT_EQ(library.requests[3].kind, Request::Kind::kShowInfo);
  EXPECT_EQ(library.requests[3].databases, (std::vector<std::size_t>{1}));
  EXPECT_EQ(library.requests[4].kind, Request::Kind::kShowDatabases);
}

// Compares replies octet for octet, all on one session. The order matters at the end: OPTION MIME
// stays on for the rest of the session, so the replies without headers have to be checked before
// it.
TEST(DictdSession, AnswersAreFramedWithQuotesDotsAndMimeHeaders) {
  Session session(two_databases());
  FakeLibrary library;
  std::string banner;
  session.greet(&banner);
  EXPECT_EQ(banner, std::string("220 host navu-dictd ") + NAVU_VERSION + " <mime> <1.2.3@host>\r\n");
  // The three text lines are ".NET", "." and an empty one. The first two go out with their dot
  // doubled, so that neither can be taken for the lone "." that ends the text, and the empty line
  // is sent as it is.
  EXPECT_EQ(converse(&session, &library, "define first dots\r\n"),
            "150 1 definitions retrieved\r\n"
            "151 \"dots\" first \"First \\\"db\\\"\"\r\n"
            "..NET\r\n..\r\n\r\n.\r\n"
            "250 ok\r\n");
  // A definition without any lines still gets a body, the placeholder "(no text)", between its 151
  // line and the closing dot.
  EXPECT_EQ(converse(&session, &library, "define first empty\r\n"),
            "150 1 definitions retrieved\r\n"
            "151 \"empty\" first \"First \\\"db\\\"\"\r\n"
            "(no text)\r\n.\r\n"
            "250 ok\r\n");
  EXPECT_EQ(converse(&session, &library, "match * exact c\r\n"),
            "152 4 matches found\r\n"
            "first \"CPU\"\r\nfirst \"key \\\"1\\\"\"\r\n"
            "second \"CPU\"\r\nsecond \"key \\\"1\\\"\"\r\n.\r\n"
            "250 ok\r\n");
  EXPECT_EQ(converse(&session, &library, "show db\r\n"),
            "110 2 databases present\r\n"
            "first \"First \\\"db\\\"\"\r\nsecond \"Second\"\r\n.\r\n250 ok\r\n");
  // The library's lines on the indexes close the server's text.
  EXPECT_TRUE(converse(&session, &library, "show server\r\n")
                  .ends_with("matches in one answer.\r\nfirst: index ready\r\n.\r\n250 ok\r\n"));
  // With OPTION MIME every text begins with the empty (default) header.
  EXPECT_EQ(converse(&session, &library, "option mime\r\ndefine second カード\r\nshow info first\r\n"),
            "250 ok - using MIME headers\r\n"
            "150 1 definitions retrieved\r\n"
            "151 \"カード\" second \"Second\"\r\n"
            "\r\n#カード\r\n磁気カード。\r\n.\r\n"
            "250 ok\r\n"
            "112 information for first\r\n"
            "\r\nPreamble\r\n..dot\r\nFile: FIRST.DIC\r\n.\r\n250 ok\r\n");
}

// A wire line holds 1022 octets plus CR LF, and a doubled dot uses one of them. For 341 kana, "x"
// and one more kana, 340 kana (1020 octets) fit, as another would need 1023; the line takes 1022
// with CR LF. The rest is 3 + 1 + 3 octets plus CR LF, which makes 9.
TEST(DictdFraming, LongLinesAreSplitOnCharacterBoundariesWithin1024Octets) {
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::size_t> sizes;  // of the lines on the wire, CR LF included
  };
  const std::string kana = "カ";  // three octets
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  const Case cases[] = {
      {"exactly full", std::string(1022, 'a'), {1024}},
      {"one over", std::string(1023, 'a'), {1024, 3}},
      {"a dot that fills the line", "." + std::string(1020, 'a'), {1024}},
      {"a dot one over", "." + std::string(1021, 'a'), {1024, 3}},
      {"three-octet characters", repeat(kana, 341) + "x" + kana, {1022, 9}},
      {"a character across the limit", "a" + repeat(kana, 341), {1023, 5}},
      {"many pieces", std::string(3000, 'b'), {1024, 1024, 958}},
      {"a piece that begins with a dot", std::string(1022, 'c') + ".d", {1024, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    append_text(&out, {c.line}, false);
    ASSERT_TRUE(out.ends_with("\r\n.\r\n"));
    // Drops only the closing ".\r\n" and keeps the CR LF of the last text line, so the find() in
    // the loop below succeeds for each line, the last one included.
    std::string body = out.substr(0, out.size() - 3);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (std::size_t at = 0; at < body.size();) {
      std::size_t end = body.find("\r\n", at) + 2;
      std::string wire = body.substr(at, end - at - 2);
      sizes.push_back(end - at);
      // Undoing the doubled dot on every wire line, continuations too, must give back the
      // original. In the last row the second piece ".d" travels as "..d", 5 octets with CR LF.
      if (wire.starts_with(".")) wire.erase(0, 1);  // what a client undoes
      joined += wire;
      at = end;
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined, c.line);
  }
}

// The lines of a reply, without their CR LF; false when a line is longer
// than 1024 octets on the wire.
bool wire_lines(const std::string& reply, std::vector<std::string>* lines) {
  lines->clear();
  bool fit = true;
  for (std::size_t at = 0; at < reply.size();) {
    std::size_t end = reply.find("\r\n", at);
    if (end == std::string::npos) end = reply.size();
    // Adds the two octets of CR LF to the line's length. A last line without a line end is
    // measured as if it had one.
    fit = fit && end + 2 - at <= kLongestTextLine;
    lines->push_back(reply.substr(at, end - at));
    at = end + 2;
  }
  return fit;
}

// The room includes both enclosing quotes, and an escape costs two octets. For a"b in 4 octets, 2
// remain after the quotes: a takes one, the escaped quote needs two, so the result is "a" in
// quotes and one octet stays unused. With a room of 2 just the empty quotes are left.
TEST(DictdFraming, QuotedTextIsCutBeforeACharacterAndNeverInsideAnEscape) {
  struct Case {
    std::string text;
    std::size_t room;
    std::string quoted;
  };
  const Case cases[] = {
      {"abc", 5, "\"abc\""},
      {"abc", 4, "\"ab\""},
      {"abc", 2, "\"\""},
      {"a\"b", 6, "\"a\\\"b\""},
      {"a\"b", 5, "\"a\\\"\""},
      {"a\"b", 4, "\"a\""},  // not half of the escape
      {"a\\", 4, "\"a\""},
      {"カナ", 8, "\"カナ\""},
      {"カナ", 7, "\"カ\""},
      {"カナ", 5, "\"カ\""},
      {"カナ", 4, "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.room));
    EXPECT_EQ(quoted_within(c.text, c.room), c.quoted);
    EXPECT_LE(quoted_within(c.text, c.room).size(), c.room);
  }
  // With room to spare nothing is cut, and the result has to equal that of quoted().
  EXPECT_EQ(quoted_within("a\"b\\c", 100), quoted("a\"b\\c"));
  EXPECT_TRUE(fits_one_line(std::string(1022, 'x')));
  EXPECT_FALSE(fits_one_line(std::string(1023, 'x')));
  EXPECT_FALSE(fits_one_line("." + std::string(1021, 'x')));  // the doubled dot counts
}

// No status or match line is split: a key too long for a match line is
// left out of the answer and its count, a definition of it is still
// given, and a long title is cut short where it is quoted.
TEST(DictdSession, MatchAndStatusLinesAreNeverSplit) {
  Session session(two_databases());
  FakeLibrary library;
  std::vector<std::string> lines;
  // The 1024-octet line less CR LF (2), "first" (5), the blank (1) and the two quotes (2), which
  // leaves 1014. The same sum is done in FakeLibrary::run(), so both must change together.
  const std::size_t fits = kLongestTextLine - 2 - 5 - 1 - 2;  // for "first"
  std::string reply = converse(&session, &library, "match * prefix edge\r\n");
  EXPECT_TRUE(wire_lines(reply, &lines)) << reply;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "152 4 matches found",
                       "first \"" + std::string(fits, 'k') + "\"",
                       "first \"short\"",
                       "second \"" + std::string(fits - 1, 'k') + "\"",
                       "second \"short\"",
                       ".",
                       "250 ok",
                   }));
  // Here the library did find something, but its one key does not fit a line. Nothing is left to
  // send, and the answer is 552 rather than a 152 with a count of zero.
  EXPECT_EQ(converse(&session, &library, "match first exact toolong\r\n"), "552 no match\r\n");

  reply = converse(&session, &library, "define first long\r\n");
  ASSERT_TRUE(wire_lines(reply, &lines)) << reply;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "150 1 definitions retrieved");
  const std::string tail = "\" first \"First \\\"db\\\"\"";
  ASSERT_TRUE(lines[1].ends_with(tail)) << lines[1];
  // Takes out the shortened word: 5 skips the code, the blank and the opening quote, and the tail
  // is 22 octets long. From 1022 octets that leaves 995 for the word, room for at most 331 whole
  // characters (993 octets). The check on the tail above must come first, since it makes sure that
  // this subtraction fits the line.
  const std::string word = lines[1].substr(5, lines[1].size() - 5 - tail.size());
  EXPECT_TRUE(FakeLibrary::long_key().starts_with(word));
  EXPECT_GT(word.size(), 900u);
  EXPECT_EQ(word.size() % 3, 0u);  // whole characters
  EXPECT_EQ(lines[2], "text");

  // A title too long for its line: SHOW DB cuts it; a 151 line keeps at
  // least half its room for it, and the word the rest.
  library.descriptions[0] = std::string(600, '"');
  reply = converse(&session, &library, "show db\r\ndefine first long\r\n");
  ASSERT_TRUE(wire_lines(reply, &lines)) << reply;
  ASSERT_GE(lines.size(), 6u);
  // The expected title is 507 escaped quotes: 1022 octets less "first", the blank and the two
  // enclosing quotes leave 1014, and each escaped quote takes two.
  EXPECT_EQ(lines[1], "first \"" + [] {
    std::string escaped;
    for (int i = 0; i < 507; ++i) escaped += "\\\"";
    return escaped;
  }() + "\"");
  EXPECT_EQ(lines[2], "second \"Second\"");
  const std::string& status = lines[6];
  ASSERT_TRUE(status.starts_with("151 \"ア")) << status;
  const std::size_t title = status.find("\" first \"");
  ASSERT_NE(title, std::string::npos) << status;
  // Skipping 8 octets from the word's closing quote leads to the title's opening quote, so the
  // title is measured with its quotes. The right side is half of what remains after "151 ", the
  // name and two blanks: 1011 / 2 = 505. One less is accepted because an escape takes two octets
  // and may not fit the odd one.
  EXPECT_GE(status.size() - title - 8, (kLongestTextLine - 2 - 4 - 5 - 2) / 2 - 1);
  EXPECT_LE(status.size() + 2, kLongestTextLine);
}

// Covers buffering across calls: a blank line gets no reply, a bare line feed ends a command as CR
// LF does, and the unfinished "show d" stays in the buffer without counting as a command.
TEST(DictdSession, PipelinedCommandsInOneChunkAreAnsweredInOrderAfterTheBanner) {
  Session session(two_databases());
  FakeLibrary library;
  // Everything arrives before the banner has been sent, in one chunk, and
  // the last command is cut short.
  session.receive("client \"dict 1.13.0\"\r\ndefine first カード\r\n\r\nSTATUS\n"
                  "show strat\r\nOption Mime\r\nmatch first prefix c\r\nshow d");
  std::string out;
  session.greet(&out);
  SessionStep last;
  out += converse(&session, &library, "", &last);
  EXPECT_EQ(last, SessionStep::kNeedInput);
  EXPECT_EQ(codes(out), (std::vector<int>{220, 250, 150, 151, 250, 210, 111, 250, 250, 152, 250}));
  EXPECT_FALSE(session.has_command());
  // The "b" completes the buffered "show d" to "show db", hence 110 first. The DEFINE sent after
  // QUIT gets no answer, although it arrived in the same chunk.
  out = converse(&session, &library, "b\r\nquit\r\ndefine first カード\r\n", &last);
  EXPECT_EQ(codes(out), (std::vector<int>{110, 250, 221}));
  EXPECT_EQ(last, SessionStep::kClosed);
}

TEST(DictdSession, AnOverLongLineIsRefusedAndTheNextCommandAnswered) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<int> codes;
  };
  // "define first " is 13 octets and CR LF 2, so with kLongestCommandLine - 15 letters the line is
  // exactly 6144 octets long and is still looked up (552). The next string has one letter more and
  // is refused.
  const std::string longest = "define first " + std::string(kLongestCommandLine - 15, 'x') + "\r\n";
  const std::string over = "define first " + std::string(kLongestCommandLine - 14, 'x') + "\r\n";
  const Case cases[] = {
      {"the longest line is fine", {longest + "status\r\n"}, {552, 210}},
      {"one octet more", {over + "status\r\n"}, {500, 210}},
      {"a bare line feed counts one", {longest.substr(0, longest.size() - 2) + "x\nstatus\n"}, {552, 210}},
      {"in one chunk", {std::string(10000, 'y') + "\r\nstatus\r\n"}, {500, 210}},
      {"across chunks", {std::string(4000, 'y'), std::string(4000, 'y'), "yy\r\nstatus\r\n"}, {500, 210}},
      {"refused before its end arrives", {std::string(7000, 'y')}, {500}},
      {"then a command", {std::string(7000, 'y'), "yyy\r\nhelp\r\n"}, {500, 113, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(two_databases());
    FakeLibrary library;
    std::string out;
    // Each chunk goes through its own converse() call, so the session steps between chunks. It
    // must remember that it is discarding: once 8000 octets have drawn the 500, the late "yy" is
    // dropped up to its line feed and "status" is answered normally.
    for (const std::string& chunk : c.chunks) out += converse(&session, &library, chunk);
    EXPECT_EQ(codes(out), c.codes);
    EXPECT_EQ(out.find("500 "), out.rfind("500 "));  // one refusal per line
  }
}

// A default SessionSetup holds an empty databases function, and calling an empty std::function
// throws, so the session has to treat it as having no databases. The 554 is given before any
// request is made, which is why the library sees none.
TEST(DictdSession, NoDatabasesAndShutDown) {
  Session session(SessionSetup{});
  FakeLibrary library;
  EXPECT_EQ(codes(converse(&session, &library, "show db\r\ndefine * x\r\nmatch ! exact x\r\n")),
            (std::vector<int>{554, 554, 554}));
  EXPECT_TRUE(library.requests.empty());
  std::string out;
  session.shut_down(&out);
  EXPECT_EQ(out, "421 server shutting down at operator request\r\n");
  EXPECT_TRUE(session.closed());
  // After shut_down() new input gets no reply, not even for a command that needs no dictionary.
  EXPECT_EQ(converse(&session, &library, "status\r\n"), "");
}

}  // namespace
}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dictd/http_api.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "dictd/http_entry.h"
#include "dictd/http_page.h"
#include "dictd/http_target.h"
#include "dictd/web_assets.h"
#include "sjis_literal.h"

namespace navu::dictd {
namespace {

using navu::testing::sj;
using nlohmann::json;

// Checks the web side from the decoding of a target to the finished JSON and HTML, without sockets
// or dictionary files. The first two tests call the target parser and the entry builder directly.
// The others pass a method and target to answer_http with FakeLibrary behind it, which gives fixed
// answers chosen by the requested word and records each request. They can so check both what the
// client receives and what the library was asked.
TEST(DictdHttpTarget, PathsAndParametersAreDecoded) {
  HttpTarget target;
  // One target covers several rules: %E3%82%AD is キ, "+" in the query is a blank, a repeated name
  // keeps its values in order, a name without "=" has an empty value, and the fragment is dropped.
  ASSERT_TRUE(parse_http_target("/api/match?q=%E3%82%AD+x&db=wave&db=*&strategy=&flag#frag", &target));
  EXPECT_EQ(target.path, "/api/match");
  EXPECT_EQ(param_values(target, "q"), std::vector<std::string>{"キ x"});
  EXPECT_EQ(param_values(target, "db"), (std::vector<std::string>{"wave", "*"}));
  EXPECT_EQ(param_values(target, "strategy"), std::vector<std::string>{""});
  EXPECT_EQ(param_values(target, "flag"), std::vector<std::string>{""});
  EXPECT_TRUE(param_values(target, "frag").empty());
  ASSERT_TRUE(parse_http_target("/a+b%2Fc", &target));
  EXPECT_EQ(target.path, "/a+b/c");  // "+" is a blank only in the query
  // In turn: empty, no leading slash, a whole URL, then escapes cut short or not hexadecimal, in
  // the path, in a value and in a parameter name.
  for (const char* bad : {"", "api", "http://host/", "/%", "/%4", "/%zz", "/?q=%E3%8", "/?%=1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_http_target(bad, &target));
  }
  // Holds the characters that would split or end a query if left bare, so the round trip fails if
  // one is not encoded.
  const std::string word = "キー & a+b/c?=#%";
  ASSERT_TRUE(parse_http_target("/?q=" + percent_encoded(word), &target));
  EXPECT_EQ(param_values(target, "q"), std::vector<std::string>{word});
  // Letters, digits and "-._~" stay as they are; a blank becomes %20, not "+", and "/" becomes
  // %2F.
  EXPECT_EQ(percent_encoded("aZ09-._~ /"), "aZ09-._~%20%2F");
}

TEST(DictdHttpEntry, TheWordALineRefersToIsItsLinkWhateverItHolds) {
  // Lines as the library gives them: the text whole, the word located.
  Definition definition{0, "k", {"#k →{x} y", "→a}b", "→}", "plain", "→キー (1)"}, 7,
                        {{6, 11}, {3, 6}, {3, 4}, {}, {3, 9}}};
  // The spans count octets, start and end: "→" takes three in UTF-8, so in "#k →{x} y" the word
  // starts at 3 + 3 = 6 and ends at 6 + 5 = 11. キー takes six, hence {3, 9}.
  const WebEntry entry = web_entry(definition, true);
  EXPECT_EQ(entry.offset, 7);
  EXPECT_EQ(entry.headword.text, "#k →{x} y");
  EXPECT_EQ(entry.headword.link(), "{x} y");
  // The first of the five lines is the headword, so body line i is library line i + 1, as the loop
  // below relies on.
  ASSERT_EQ(entry.body.size(), 4u);
  // The empty string stands for "plain", the line whose span is empty and which must have no link.
  const char* const words[] = {"a}b", "}", "", "キー"};
  for (std::size_t i = 0; i < entry.body.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry.body[i].text, definition.lines[i + 1]);
    EXPECT_EQ(entry.body[i].link(), words[i]);
    EXPECT_EQ(entry.body[i].has_link(), words[i][0] != '\0');
  }
  // Without links no line refers; a span beyond the text is none.
  const WebEntry plain = web_entry(definition, false);
  EXPECT_FALSE(plain.headword.has_link());
  EXPECT_FALSE(plain.body[0].has_link());
  definition.links[1] = {3, 60};
  EXPECT_FALSE(web_entry(definition, true).body[0].has_link());
}

// A library that answers from fixed data and keeps the requests it got.
class FakeLibrary : public Library {
 public:
  // Ignores the strategy and the limit: the kind, the word and the databases alone decide the
  // answer. Words it does not know give empty lists, which is how a search without results is
  // played.
  Answer run(const Request& request) override {
    requests.push_back(request);
    Answer answer;
    answer.descriptions = {"Wave", "Misc"};
    // Wave has its index ready with 7 headwords, and Misc has none yet, so both forms of the JSON
    // can be checked.
    if (request.kind == Request::Kind::kShowDatabases) answer.indexes = {{true, 7}, {false, 0}};
    for (std::size_t db : request.databases) {
      // Compared in Shift_JIS, so a match comes only if the query was converted on its way here;
      // the words returned are UTF-8.
      if (request.kind == Request::Kind::kMatch && request.word == sj("キ")) {
        answer.matches.push_back({db, "キー"});
        answer.matches.push_back({db, "キーボード"});
      }
      // Two keys that differ only in case, for the test that each is defined once.
      if (request.kind == Request::Kind::kMatch && request.word == "cpu") {
        answer.matches.push_back({db, "CPU"});
        answer.matches.push_back({db, "cpu"});
      }
      if (request.kind != Request::Kind::kDefine) continue;
      if (request.word == sj("キー")) {
        answer.definitions.push_back({db, "キー", {"#キー (1)", "ボタン。"}});
        // The spans are one per line: none for the headword, and in the body 鍵, 。 and → take three
        // octets each, so キー lies at 9 to 15.
        answer.definitions.push_back({db, "キー", {"#キー (2)", "鍵。→キー (1)"}, 0, {{}, {9, 15}}});
      }
      // Both keys find the same entry, as a caseless look-up would.
      if (request.word == "CPU" || request.word == "cpu") {
        // Text that would act as markup if put into a page unescaped; JSON must carry it
        // unchanged.
        answer.definitions.push_back({db, "CPU", {"#CPU", "<script>alert(1)</script>",
                                                  "\"onerror=alert(2) '&"}});
      }
    }
    return answer;
  }
  // Sets the positions the tests count on: wave is 0 and misc is 1. The description of wave holds
  // angle brackets to test escaping, and differs from the "Wave" given by run, which shows which
  // of the two was used.
  Databases databases() const override {
    return std::make_shared<DatabaseList>(std::vector<DatabaseFile>{
        {"wave", "WAVE.DIC", "ＷＡＶＥ <見本>"}, {"misc", "MISC.DIC", "Misc"}});
  }
  // Copies in the order of the calls, so a test can check how many requests a search made and what
  // each asked.
  std::vector<Request> requests;
};

// The temporary lives until the end of the full expression that calls answer_http, which is long
// enough because the response comes back by value.
HttpSetup setup() { return HttpSetup{}; }

TEST(DictdHttpApi, EachRouteAnswersWithItsStatus) {
  struct Case {
    const char* method;
    // A std::string, not a pointer, because two rows build their target from kLongestWebWord.
    std::string target;
    int status;
    const char* type;  // the start of the content type
  };
  // Covers both sides of several limits: 2048 octets pass and 2049 give 414. A word that is not
  // found is still a 200, while a bad db among good ones refuses the whole request.
  const Case cases[] = {
      {"GET", "/api/databases", 200, "application/json"},
      {"HEAD", "/api/databases", 200, "application/json"},
      {"GET", "/api/match?q=%E3%82%AD&strategy=prefix", 200, "application/json"},
      {"GET", "/api/match?q=%E3%82%AD&strategy=PREFIX&db=WAVE", 200, "application/json"},
      {"GET", "/api/define?q=%E3%82%AD%E3%83%BC", 200, "application/json"},
      {"GET", "/api/define?q=nothing&db=*", 200, "application/json"},
      {"GET", "/", 200, "text/html"},
      {"GET", "/?q=%E3%82%AD%E3%83%BC&strategy=exact", 200, "text/html"},
      {"POST", "/api/define?q=x", 405, "application/json"},
      {"DELETE", "/", 405, "application/json"},
      {"GET", "/nosuch", 404, "application/json"},
      {"GET", "/api/", 404, "application/json"},
      {"GET", "/api/match?q=x&db=nosuch", 404, "application/json"},
      {"GET", "/api/define?q=x&db=wave&db=nosuch", 404, "application/json"},
      {"GET", "/api/match?q=x&strategy=soundex", 400, "application/json"},
      {"GET", "/api/match", 400, "application/json"},
      {"GET", "/api/define?q=", 400, "application/json"},
      {"GET", "/api/define?q=%FF%FE", 400, "application/json"},            // no UTF-8
      // Kept, as DICT keeps it: only a UTF-8 dictionary can hold it.
      {"GET", "/api/define?q=%F0%9F%98%80", 200, "application/json"},
      {"GET", "/api/define?q=%zz", 400, "application/json"},
      {"GET", "/api/match?q=CPU%00", 400, "application/json"},  // a NUL, on any strategy
      {"GET", "/api/match?q=CP%00X&strategy=fuzzyprefix", 400, "application/json"},
      {"GET", "/api/define?q=CPU%00&strategy=exact", 400, "application/json"},
      {"GET", "/api/define?q=" + std::string(kLongestWebWord, 'x'), 200, "application/json"},
      {"GET", "/api/define?q=" + std::string(kLongestWebWord + 1, 'x'), 414, "application/json"},
      {"GET", "/?q=%FF", 400, "text/html"},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters so that the rows with very long words leave readable messages.
    SCOPED_TRACE(std::string(c.method) + " " + c.target.substr(0, 60));
    FakeLibrary library;
    const HttpResponse response = answer_http(setup(), &library, c.method, c.target);
    EXPECT_EQ(response.status, c.status) << response.body;
    EXPECT_TRUE(response.content_type.starts_with(c.type)) << response.content_type;
    if (response.content_type.starts_with("application/json")) {
      const json body = json::parse(response.body);
      // An "error" member must be there exactly when the status is not 200, and must repeat that
      // status.
      EXPECT_EQ(body.contains("error"), c.status != 200) << response.body;
      if (c.status != 200) {
        EXPECT_EQ(body["error"]["status"], c.status);
      }
    }
    bool allow = false;
    for (const auto& [name, value] : response.headers) allow = allow || (name == "Allow" && value == "GET, HEAD");
    // Checked in both directions: a 405 must carry the Allow header and no other status may.
    EXPECT_EQ(allow, c.status == 405);
  }
}

TEST(DictdHttpApi, MatchesAndEntriesComeAsJson) {
  FakeLibrary library;
  json body = json::parse(answer_http(setup(), &library, "GET", "/api/databases").body);
  // The titles are those run gave, not the descriptions in the list. For misc the count is null,
  // not the 0 of the library, as its index is not ready.
  EXPECT_EQ(body, json::parse(R"j({"databases":[
      {"name":"wave","title":"Wave","headwords":7,"index_ready":true},
      {"name":"misc","title":"Misc","headwords":null,"index_ready":false}]})j"));

  body = json::parse(
      answer_http(setup(), &library, "GET", "/api/match?q=%E3%82%AD&strategy=prefix&db=misc").body);
  EXPECT_EQ(body, json::parse(R"j({"query":"キ","strategy":"prefix","matches":[
      {"dictionary":"misc","word":"キー"},{"dictionary":"misc","word":"キーボード"}]})j"));
  ASSERT_FALSE(library.requests.empty());
  EXPECT_EQ(library.requests.back().strategy, Strategy::kPrefix);
  // misc is at position 1, so naming it must ask for that one database only.
  EXPECT_EQ(library.requests.back().databases, std::vector<std::size_t>{1});

  body = json::parse(answer_http(setup(), &library, "GET",
                                 "/api/define?q=%E3%82%AD%E3%83%BC&strategy=exact&db=wave")
                         .body);
  EXPECT_EQ(body, json::parse(R"j({"query":"キー","strategy":"exact","entries":[
      {"type":"entry","dictionary":"wave","file":"WAVE.DIC","offset":0,"match":"key","word":"キー",
       "headword":"#キー (1)","key":"キー","body":["ボタン。"],"links":[],
       "headword_link":null},
      {"type":"entry","dictionary":"wave","file":"WAVE.DIC","offset":0,"match":"key","word":"キー",
       "headword":"#キー (2)","key":"キー","body":["鍵。→キー (1)"],
       "links":[{"line":0,"word":"キー"}],"headword_link":null}]})j"));
  // The answer repeats the query in UTF-8, while the library received it in Shift_JIS.
  EXPECT_EQ(library.requests.back().word, sj("キー"));
  EXPECT_EQ(library.requests.back().kind, Request::Kind::kDefine);

  // Any other strategy finds the keys, then defines each once: "CPU" and
  // "cpu" bring the same entry, which is given once per database.
  library.requests.clear();
  body = json::parse(answer_http(setup(), &library, "GET", "/api/define?q=cpu&strategy=fuzzy").body);
  ASSERT_EQ(body["entries"].size(), 2u) << body.dump();
  EXPECT_EQ(body["entries"][0]["dictionary"], "wave");
  EXPECT_EQ(body["entries"][1]["dictionary"], "misc");
  EXPECT_EQ(body["entries"][0]["body"][0], "<script>alert(1)</script>");  // JSON keeps text as it is
  // The match brings four keys, "CPU" and "cpu" from each database. Folding case leaves one per
  // database, so 1 + 2 = 3 requests are made.
  ASSERT_EQ(library.requests.size(), 3u);  // the match, and "CPU" in each database
  EXPECT_EQ(library.requests[0].kind, Request::Kind::kMatch);
  EXPECT_EQ(library.requests[0].strategy, Strategy::kFuzzy);
  EXPECT_EQ(library.requests[1].databases, std::vector<std::size_t>{0});
}

TEST(DictdHttpPage, TextFromDictionariesAndQueriesIsEscapedAndOnlyThePagesScriptRuns) {
  FakeLibrary library;
  // The decoded query is cpu"><script>, whose quote would close the value attribute of the search
  // field if it were not escaped.
  const HttpResponse response =
      answer_http(setup(), &library, "GET", "/?q=cpu%22%3E%3Cscript%3E&strategy=prefix&db=misc");
  const std::string& html = response.body;
  EXPECT_EQ(response.status, 200);
  // The query and every text from the dictionaries are escaped.
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_EQ(html.find("\"onerror"), std::string::npos);
  EXPECT_NE(html.find("value=\"cpu&quot;&gt;&lt;script&gt;\""), std::string::npos);
  // The page takes its titles from the served list, so the description with the angle brackets
  // appears here, not "Wave".
  EXPECT_NE(html.find("ＷＡＶＥ &lt;見本&gt;"), std::string::npos);
  // One script element: the page's own, allowed by its hash; no inline
  // handlers, no other styles.
  EXPECT_EQ(html.find("<script"), html.rfind("<script"));
  // The comparison above would also hold with no script at all, so this proves there is one. Its
  // text must be exact to the octet, as the hash in the policy covers everything between the tags.
  EXPECT_NE(html.find("<script>" + std::string(kPageScript) + "</script>"), std::string::npos);
  EXPECT_EQ(html.find(" onclick="), std::string::npos);
  EXPECT_EQ(html.find(" style="), std::string::npos);
  std::string policy;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  EXPECT_NE(policy.find("script-src 'sha256-" + std::string(kPageScriptHash) + "'"), std::string::npos);
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  // Base64 writes each group of three octets as four characters: 32 octets need 11 groups, so 44
  // characters with the padding.
  EXPECT_EQ(kPageScriptHash.size(), 44u);  // 32 octets in base64

  // The results are in the page: the strategy chosen, the database ticked.
  EXPECT_NE(html.find("<option value=\"prefix\" selected>"), std::string::npos);
  EXPECT_NE(html.find("value=\"misc\" data-title=\"Misc\" checked>"), std::string::npos);
  // The same form with " checked" must be missing for wave, since the query names only misc.
  EXPECT_EQ(html.find("value=\"wave\" data-title=\"ＷＡＶＥ &lt;見本&gt;\" checked>"), std::string::npos);
}

TEST(DictdHttpPage, ResultsAreGroupedWithHeadwordsMarksAndReferenceLinks) {
  FakeLibrary library;
  const std::string html =
      answer_http(setup(), &library, "GET", "/?q=%E3%82%AD%E3%83%BC&strategy=exact").body;
  // Both databases are searched, as no db is given, and each holds two entries for キー: 2 * 2 = 4.
  EXPECT_NE(html.find("<div id=\"status\" role=\"status\" aria-live=\"polite\">4 entries for "
                      "\xE2\x80\x9C" "キー" "\xE2\x80\x9D.</div>"),
            std::string::npos)
      << html;
  const std::size_t wave = html.find("<section class=\"dictionary\" data-db=\"wave\">");
  const std::size_t misc = html.find("<section class=\"dictionary\" data-db=\"misc\">");
  ASSERT_NE(wave, std::string::npos);
  ASSERT_NE(misc, std::string::npos);
  // Sections follow the order of the served list, with wave first.
  EXPECT_LT(wave, misc);
  EXPECT_NE(html.find("<h3 class=\"headword\">#<mark>キー</mark> (1)</h3>"), std::string::npos);
  // The reference becomes a link that looks the word up with the exact strategy. Its "&" is
  // written as &amp; inside the attribute, and the mark for the searched word sits within the
  // link.
  EXPECT_NE(html.find("<div class=\"line\">鍵。→<a class=\"ref\" href=\"/?q=%E3%82%AD%E3%83%BC"
                      "&amp;strategy=exact\" data-word=\"キー\"><mark>キー</mark></a> (1)</div>"),
            std::string::npos)
      << html;
  // Both kinds of quote are escaped, so the result fits in attributes too, and the "&" of an
  // escape is not escaped again.
  EXPECT_EQ(html_escaped("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
}  // namespace navu::dictd

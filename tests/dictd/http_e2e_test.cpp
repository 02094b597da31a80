// SPDX-License-Identifier: MIT
// End-to-end tests of navu-dictd's web side on loopback: the JSON API and
// the page by route and status, the limits and --allow, keep-alive, and
// the page in a real browser (headless Chromium through Selenium).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dictd/dictd_harness.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

using nlohmann::json;

// One entry as the tests write it, in UTF-8: the headword without its leading "#", and the body
// line by line. dictionary() adds the "#" and the line ends and converts the text.
struct WebEntry {
  std::string headword;
  std::vector<std::string> body;
};

const std::vector<WebEntry> kEntries = {
    {"CPU                    [シーピーユー]", {"Central Processing Unit。中央処理装置。", "→プロセッサ"}},
    {"プロセッサ", {"命令を処理する装置。"}},
    {"キー (1)", {"キーボードのボタン。"}},
    {"キー (2)", {"鍵。→キー (1)"}},
    {"キーボード", {"キーの並んだ板。"}},
    {"カード", {"厚紙の札。"}},
    {"XSS", {"<script>window.navuPwned=1;document.title='pwned'</script>",
             "\"><img src=x onerror=\"window.navuPwned=2\"> & 'onerror='"}},
    // References that hold braces, and one in a headword line.
    {"W0", {"→{x} y"}},
    {"W1", {"→a}b"}},
    {"W2", {"→}"}},
    {"ABC →DEF", {"見出しの参照。"}},
};

// Builds the octets of a dictionary file: title, the "----" line that closes the preamble, then
// each entry followed by an empty line, and a final 0x1A. Since the result is exactly what goes to
// disk, a find() in it gives a file offset.
std::string dictionary(const std::string& title, const std::vector<WebEntry>& entries) {
  std::string text = sj(title) + "\r\n----\r\n";
  for (const WebEntry& e : entries) {
    text += sj("#" + e.headword) + "\r\n";
    for (const std::string& line : e.body) text += sj(line) + "\r\n";
    text += "\r\n";
  }
  return text + "\x1a";
}

// A default Reply has status 0, which no real answer has, so a missing reply fails a comparison of
// statuses.
struct Reply {
  int status = 0;
  std::string head;  // the status line and headers
  std::string body;
};

// The replies in what a client received: each is its head and as many
// octets of body as its Content-Length says (none for HEAD).
std::vector<Reply> replies_in(const std::string& received, bool head_only = false) {
  std::vector<Reply> replies;
  std::size_t at = 0;
  while (at < received.size()) {
    const std::size_t end = received.find("\r\n\r\n", at);
    // A head that never ends is not counted as a reply; callers notice it by the size of the
    // result.
    if (end == std::string::npos) break;
    Reply reply;
    reply.head = received.substr(at, end + 4 - at);
    // "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 404 ..." the code is the three characters
    // from index 9.
    reply.status = std::atoi(reply.head.substr(9, 3).c_str());
    std::size_t length = 0;
    const std::size_t field = reply.head.find("\r\nContent-Length: ");
    // 18 is the length of "\r\nContent-Length: ", line break included. The search is
    // case-sensitive, and without the field the body counts as empty.
    if (field != std::string::npos) length = std::strtoul(reply.head.c_str() + field + 18, nullptr, 10);
    // A HEAD reply may announce the length of a body it does not carry; skipping that many octets
    // would run past the replies behind it.
    if (head_only) length = 0;
    reply.body = received.substr(end + 4, length);
    at = end + 4 + length;
    replies.push_back(reply);
  }
  return replies;
}

// With `close` the server ends the connection after its answer, which exchange() relies on because
// it reads to the end. Pass false to keep the connection for further requests or to hold its
// place.
std::string get_request(const std::string& target, const std::string& method = "GET",
                        bool close = true) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         (close ? "Connection: close\r\n" : "") + "\r\n";
}

// The base64 of a file's SHA-256, as sha256sum tells it.
std::string sha256_base64(const std::string& path) {
  Command sum;
  sum.program = "/usr/bin/sha256sum";
  sum.argv = {"sha256sum", path};
  sum.directory = "/";
  const Outcome outcome = run_command(sum);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  if (outcome.out.size() < 64) return "";
  std::string bytes;
  for (std::size_t i = 0; i < 64; i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(outcome.out.substr(i, 2), nullptr, 16)));
  }
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

class DictdHttpEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("WAVE.DIC"), dictionary("ＷＡＶＥ見本", kEntries));
    write_file(dir_.file("MISC.DIC"), dictionary("Misc", {{"cpu", {"lower-case cpu."}}}));
  }

  // navu-dictd with DICT on 127.0.0.1 and the web on 127.0.0.1 and ::1.
  std::unique_ptr<ServerProcess> start(std::vector<std::string> options) {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                                     "--http", "[::1]:0"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"WAVE", "MISC"});
    auto server = std::make_unique<ServerProcess>(NAVU_DICTD_BINARY, args, dir_.path());
    const std::vector<int> ports = server->wait_for_listeners(3);
    EXPECT_EQ(ports.size(), 3u) << server->err();
    dict_ = ports.empty() ? -1 : ports[0];
    web_ = ports.size() > 1 ? ports[1] : -1;
    web6_ = ports.size() > 2 ? ports[2] : -1;
    EXPECT_TRUE(server->wait_for_text("listening on http://127.0.0.1:")) << server->err();
    return server;
  }

  Reply fetch(const std::string& target, const std::string& method = "GET") {
    // The qualified name keeps argument-dependent lookup from bringing in std::exchange for the
    // std::string argument. get_request() asks for a close here, so exactly one reply is expected.
    const std::vector<Reply> replies =
        replies_in(testing::exchange(web_, get_request(target, method)), method == "HEAD");
    EXPECT_EQ(replies.size(), 1u) << target;
    return replies.empty() ? Reply() : replies[0];
  }

  TempDir dir_;
  int dict_ = -1;
  int web_ = -1;
  int web6_ = -1;
};

TEST_F(DictdHttpEndToEnd, TheApiAnswersEachRouteWithItsStatus) {
  auto server = start({});
  struct Case {
    std::string method;
    std::string target;
    int status;
  };
  const Case cases[] = {
      {"GET", "/api/databases", 200},
      {"HEAD", "/api/databases", 200},
      {"GET", "/api/match?q=%E3%82%AD&strategy=prefix", 200},
      {"GET", "/api/define?q=CPU&db=wave&db=misc", 200},
      {"GET", "/", 200},
      {"GET", "/?q=CPU", 200},
      {"POST", "/api/define?q=CPU", 405},
      {"PUT", "/", 405},
      {"GET", "/nosuch", 404},
      {"GET", "/api/define?q=CPU&db=nosuch", 404},
      {"GET", "/api/match?q=CPU&strategy=soundex", 400},
      {"GET", "/api/define", 400},
      {"GET", "/api/define?q=%FF", 400},
      {"GET", "/api/define?q=%F0%9F%98%80", 200},  // looked up, found nowhere here
      {"GET", "/api/define?q=%zz", 400},
      {"GET", "/api/define?q=" + std::string(3000, 'x'), 414},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target.substr(0, 60));
    const Reply reply = fetch(c.target, c.method);
    EXPECT_EQ(reply.status, c.status) << reply.head << reply.body;
    if (c.method == "HEAD") {
      EXPECT_EQ(reply.body, "");
      EXPECT_EQ(reply.head.find("\r\nContent-Length: 0\r\n"), std::string::npos) << reply.head;
    } else if (c.target.starts_with("/api/") || c.status != 200) {
      EXPECT_NE(reply.head.find("Content-Type: application/json"), std::string::npos);
      const json body = json::parse(reply.body);
      EXPECT_EQ(body.contains("error"), c.status != 200) << reply.body;
    } else {
      // The whole policy: the page's own script and style by their hashes,
      // and nothing else from anywhere.
      const std::string policy =
          "default-src 'none'; script-src 'sha256-" +
          sha256_base64(NAVU_SOURCE_DIR "/src/dictd/web/page.js") + "'; style-src 'sha256-" +
          sha256_base64(NAVU_SOURCE_DIR "/src/dictd/web/page.css") +
          "'; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; "
          "frame-ancestors 'none'";
      EXPECT_NE(reply.head.find("\r\nContent-Security-Policy: " + policy + "\r\n"),
                std::string::npos)
          << reply.head;
    }
    EXPECT_EQ(reply.head.find("\r\nAllow: GET, HEAD\r\n") != std::string::npos, c.status == 405);
  }

  json body = json::parse(fetch("/api/define?q=CPU&db=wave").body);
  ASSERT_EQ(body["entries"].size(), 1u) << body.dump();
  const json& entry = body["entries"][0];
  EXPECT_EQ(entry["type"], "entry");
  EXPECT_EQ(entry["dictionary"], "wave");
  EXPECT_EQ(entry["headword"], "#CPU                    [シーピーユー]");
  EXPECT_EQ(entry["key"], "CPU");
  EXPECT_EQ(entry["file"], "WAVE.DIC");
  EXPECT_EQ(entry["offset"], dictionary("ＷＡＶＥ見本", kEntries).find("#CPU"));
  EXPECT_EQ(entry["match"], "key");
  EXPECT_EQ(entry["body"], json::parse(R"(["Central Processing Unit。中央処理装置。","→プロセッサ"])"));
  EXPECT_EQ(entry["links"], json::parse(R"([{"line":1,"word":"プロセッサ"}])"));
  body = json::parse(fetch("/api/match?q=%E3%82%AD&strategy=prefix").body);
  EXPECT_EQ(body["matches"], json::parse(R"([{"dictionary":"wave","word":"キー"},
                                             {"dictionary":"wave","word":"キーボード"}])"));
  // A typo: キイ (イ for ー) is one edit from キー.
  body = json::parse(fetch("/api/match?q=%E3%82%AD%E3%82%A4&strategy=lev").body);
  EXPECT_EQ(body["strategy"], "lev");
  EXPECT_EQ(body["matches"], json::parse(R"([{"dictionary":"wave","word":"キー"}])"));
  // The indexes are built in the background: ready soon after the start.
  for (int attempt = 0; attempt < 100; ++attempt) {
    body = json::parse(fetch("/api/databases").body);
    if (body["databases"][0]["index_ready"] == true && body["databases"][1]["index_ready"] == true) {
      break;
    }
    ::usleep(50 * 1000);
  }
  EXPECT_EQ(body, json::parse(R"({"databases":[
      {"name":"wave","title":"ＷＡＶＥ見本","headwords":11,"index_ready":true},
      {"name":"misc","title":"Misc","headwords":1,"index_ready":true}]})"));

  // The page renders the results itself, escaped.
  const std::string page = fetch("/?q=XSS&strategy=exact").body;
  EXPECT_NE(page.find("&lt;script&gt;window.navuPwned=1"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>window"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

TEST_F(DictdHttpEndToEnd, KeepAliveLimitsAndAccess) {
  {
    auto server = start({"--allow", "10.0.0.0/8"});
    const std::vector<Reply> refused = replies_in(testing::exchange(web_, get_request("/")));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 403);
    EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
  }
  auto server = start({"--idle-timeout", "1", "--max-connections", "3", "--max-per-address", "2"});
  // Three requests on one connection, the last one closing it.
  Client kept(web_);
  kept.send(get_request("/api/databases", "GET", false) +
            get_request("/api/match?q=CPU&strategy=exact", "GET", false) +
            get_request("/nosuch"));
  bool closed = false;
  std::vector<Reply> replies = replies_in(kept.read_to_end(&closed));
  EXPECT_TRUE(closed);
  ASSERT_EQ(replies.size(), 3u) << kept.received();
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(replies[2].status, 404);
  EXPECT_NE(replies[2].head.find("Connection: close"), std::string::npos);

  // Headers beyond 8 KiB are refused.
  const std::string big = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n";
  replies = replies_in(testing::exchange(web_, big));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 431);

  // Three clients that have been answered (one from ::1) take all three
  // places.
  {
    Client first(web_);
    Client second(web_);
    Client third(web6_, true);
    for (Client* client : {&first, &second, &third}) {
      client->send(get_request("/api/databases", "GET", false));
      client->read_until("}]}");
    }
    replies = replies_in(testing::exchange(web6_, get_request("/api/databases"), true));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 503);
  }
  // Their places come free as the server sees them go.
  int status = 0;
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    replies = replies_in(testing::exchange(web6_, get_request("/api/databases"), true));
    status = replies.empty() ? 0 : replies[0].status;
    if (status != 200) ::usleep(20 * 1000);
  }
  EXPECT_EQ(status, 200);
  // A request trickled in a byte at a time does not restart the idle
  // time: the connection is closed before the request is whole, and its
  // place is free again.
  Client trickler(web_);
  const std::string request = get_request("/api/databases");
  std::size_t sent = 0;
  for (int tick = 0; tick < 25 && !trickler.closed(); ++tick) {
    if (sent < request.size()) trickler.send(request.substr(sent++, 1));
    ::usleep(100 * 1000);
    trickler.read_until_for("\r\n\r\n", 0);
  }
  EXPECT_TRUE(trickler.closed());
  EXPECT_EQ(trickler.received(), "");
  EXPECT_LT(sent, request.size());
  replies = replies_in(testing::exchange(web6_, get_request("/api/databases"), true));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A reference is the key behind the arrow whatever it holds: the API and
// the page give the line whole and the key as the link, DICT wraps it in
// braces only where a client can tell where it ends; a headword line's
// reference links on both sides.
TEST_F(DictdHttpEndToEnd, ReferencesHoldingBracesComeWholeOnEverySide) {
  auto server = start({});
  struct Case {
    std::string word;
    std::string body;   // the API's, and the page's text
    std::string link;   // the word linked to
    std::string dict;   // the line over DICT
  };
  const Case cases[] = {
      {"W0", "→{x} y", "{x} y", "→{x} y"},
      {"W1", "→a}b", "a}b", "→a}b"},
      {"W2", "→}", "}", "→}"},
      {"CPU", "→プロセッサ", "プロセッサ", "→{プロセッサ}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const json body = json::parse(fetch("/api/define?q=" + c.word + "&strategy=exact&db=wave").body);
    ASSERT_EQ(body["entries"].size(), 1u) << body.dump();
    const json& entry = body["entries"][0];
    EXPECT_EQ(entry["body"].back(), c.body);
    EXPECT_EQ(entry["links"], json::array({{{"line", entry["body"].size() - 1}, {"word", c.link}}}));
    EXPECT_EQ(entry["headword_link"], nullptr);
    const std::string page = fetch("/?q=" + c.word + "&strategy=exact&db=wave").body;
    EXPECT_NE(page.find("data-word=\"" + c.link + "\">" + c.link + "</a>"), std::string::npos) << page;
    const std::string dict = testing::exchange(dict_, "DEFINE wave " + c.word + "\r\nQUIT\r\n");
    EXPECT_NE(dict.find("\r\n" + c.dict + "\r\n.\r\n"), std::string::npos) << dict;
  }
  const json body = json::parse(fetch("/api/define?q=ABC%20%E2%86%92DEF&strategy=exact").body);
  ASSERT_EQ(body["entries"].size(), 1u) << body.dump();
  EXPECT_EQ(body["entries"][0]["headword"], "#ABC →DEF");
  EXPECT_EQ(body["entries"][0]["headword_link"], "DEF");
  EXPECT_EQ(body["entries"][0]["links"], json::array());
  EXPECT_NE(fetch("/?q=ABC%20%E2%86%92DEF&strategy=exact").body.find(
                "<h3 class=\"headword\">#ABC →<a class=\"ref\" href=\"/?q=DEF&amp;strategy=exact\" "
                "data-word=\"DEF\">DEF</a></h3>"),
            std::string::npos);
  const std::string dict = testing::exchange(dict_, "DEFINE wave \"ABC →DEF\"\r\nQUIT\r\n");
  EXPECT_NE(dict.find("\r\n#ABC →{DEF}\r\n"), std::string::npos) << dict;
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// The Host names this server, once, or the request is refused: a page of
// another site whose name was made to point here cannot read the API. A
// body with a Transfer-Encoding is refused rather than passed over.
TEST_F(DictdHttpEndToEnd, OnlyRequestsForTheServersOwnHostAreAnswered) {
  auto server = start({"--http-host", "Dict.Example"});
  const std::string api = "GET /api/databases HTTP/1.1\r\n";
  struct Case {
    std::string head;  // the fields after the request line
    int status;
    std::string body = "";
  };
  const Case cases[] = {
      {"Host: 127.0.0.1\r\n", 200},
      {"Host: 127.0.0.1:" + std::to_string(web_) + "\r\n", 200},
      {"Host: localhost\r\n", 200},
      {"Host: [::1]:8080\r\n", 200},  // the web side listens there too
      {"Host: dict.example\r\n", 200},
      {"Host: DICT.EXAMPLE.:80\r\n", 200},
      {"", 400},
      {"Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 400},
      {"Host: evil/<script>\r\n", 400},
      {"Host:\r\n", 400},
      {"Host: evil.example\r\n", 421},
      {"Host: evil.example:" + std::to_string(web_) + "\r\n", 421},
      {"Host: 127.0.0.2\r\n", 421},
      {"Host: localhost.evil.example\r\n", 421},
      {"Host: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n", 501, "0\r\n\r\n"},
      {"Host: 127.0.0.1\r\nTransfer-Encoding: gzip, chunked\r\n", 501, "0\r\n\r\n"},
      {"Host: 127.0.0.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400,
       "0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::vector<Reply> replies =
        replies_in(testing::exchange(web_, api + c.head + "Connection: close\r\n\r\n" + c.body));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, c.status) << replies[0].head << replies[0].body;
    if (c.status != 200) {
      EXPECT_EQ(json::parse(replies[0].body)["error"]["status"], c.status);
      EXPECT_NE(replies[0].head.find("Connection: close"), std::string::npos);
    }
  }
  // The page is refused alike for another site's name.
  EXPECT_EQ(replies_in(testing::exchange(web_, "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n"))
                .at(0).status, 421);
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A word that holds a NUL is refused on every strategy, over DICT and on
// the web, rather than cut short by some comparisons and not by others.
TEST_F(DictdHttpEndToEnd, AWordHoldingANulIsRefusedOnEveryStrategy) {
  auto server = start({});
  for (const char* strategy :
       {"exact", "prefix", "fuzzy", "fuzzyprefix", "text", "fuzzytext", "lev"}) {
    SCOPED_TRACE(strategy);
    for (const char* word : {"CPU%00", "CP%00X"}) {
      EXPECT_EQ(fetch(std::string("/api/match?q=") + word + "&strategy=" + strategy).status, 400);
      EXPECT_EQ(fetch(std::string("/api/define?q=") + word + "&strategy=" + strategy).status, 400);
    }
    const std::string command = std::string("MATCH wave ") + strategy + " \"CP" + '\0' + "X\"\r\n";
    const std::string dict = testing::exchange(dict_, command + "DEFINE wave CPU" + '\0' + "\r\nQUIT\r\n");
    EXPECT_NE(dict.find("\r\n501 "), std::string::npos) << dict;
    EXPECT_EQ(dict.find("\r\n152 "), std::string::npos) << dict;
    EXPECT_EQ(dict.find("\r\n150 "), std::string::npos) << dict;
  }
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A character CP932 cannot hold is looked up as DICT looks it up: a
// dictionary stored in UTF-8 may hold it.
TEST_F(DictdHttpEndToEnd, AWordWithACharacterCp932CannotHoldIsFoundInAUtf8Dictionary) {
  // The file is UTF-8 with a byte order mark, so it bypasses sj(). The literal is split after \xBF
  // because the "e" of "emoji" would otherwise count as another hex digit.
  write_file(dir_.file("EMOJI.DIC"),
             "\xEF\xBB\xBF" "emoji\r\n----\r\n#\xF0\x9F\x98\x80\r\nsmile\r\n\r\n#x\r\ny\r\n");
  auto server = std::make_unique<ServerProcess>(
      NAVU_DICTD_BINARY,
      std::vector<std::string>{"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "EMOJI"},
      dir_.path());
  const std::vector<int> ports = server->wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server->err();
  const std::vector<Reply> replies =
      replies_in(testing::exchange(ports[1], get_request("/api/define?q=%F0%9F%98%80&strategy=exact")));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
  const json body = json::parse(replies[0].body);
  ASSERT_EQ(body["entries"].size(), 1u) << replies[0].body;
  EXPECT_EQ(body["entries"][0]["headword"], "#\xF0\x9F\x98\x80");
  EXPECT_EQ(body["entries"][0]["body"], json::parse(R"(["smile"])"));
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A client that stops reading keeps its answer from going out: after the
// write timeout its connection is closed, and its place is free again.
TEST_F(DictdHttpEndToEnd, AnAnswerThatCannotGoOutIsCutOffAfterTheWriteTimeout) {
  // 30000 lines of 300 octets make an answer of about 9 MB, more than the socket buffers on the
  // way take in, so it stays under way once the client stops reading.
  std::vector<std::string> body(30000, std::string(300, 'x'));
  write_file(dir_.file("BIG.DIC"), dictionary("big", {{"big", body}}));
  auto server = std::make_unique<ServerProcess>(
      NAVU_DICTD_BINARY,
      std::vector<std::string>{"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                               "--write-timeout", "1", "--max-connections", "1", "BIG"},
      dir_.path());
  const std::vector<int> ports = server->wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server->err();
  const int web = ports[1];
  Client stuck(web, false, true);
  stuck.send(get_request("/api/define?q=big&strategy=exact", "GET", false));
  stuck.read_until("200 OK");  // answering has begun; the rest cannot go out
  // The one place is taken while the answer is stuck...
  std::vector<Reply> replies = replies_in(testing::exchange(web, get_request("/api/databases")));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 503);
  // ...and free again once the connection has been closed.
  int status = 0;
  // Up to 50 tries 100 ms apart, about 5 s for a write timeout of 1 s; a 503 or no reply at all
  // just leads to another try.
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    ::usleep(100 * 1000);
    replies = replies_in(testing::exchange(web, get_request("/api/databases")));
    status = replies.empty() ? 0 : replies[0].status;
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A listening socket on 127.0.0.1, port 0.
int listening_socket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The order matters: bind with port 0 makes the system choose a port, and getsockname then
  // writes it back into `a`. On failure the socket is closed, -1 returned and *port left alone.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A socket handed over under the name "http" serves the web side.
TEST_F(DictdHttpEndToEnd, AHandedSocketNamedHttpServesTheWeb) {
  int port = 0;
  const int fd = listening_socket(&port);
  ASSERT_GE(fd, 0);
  // The child gets the socket as descriptor 3, and LISTEN_FDNAMES marks it as a web socket, so no
  // --http is given. The test closes its own copy once the child has been started.
  ServerProcess process(NAVU_DICTD_BINARY, {"WAVE"}, dir_.path(), {"LISTEN_FDNAMES=http"}, -1, fd);
  ::close(fd);
  ASSERT_TRUE(process.wait_for_text("listening on http://127.0.0.1:" + std::to_string(port) + "/"))
      << process.err();
  const std::vector<Reply> replies = replies_in(testing::exchange(port, get_request("/api/databases")));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_NE(replies[0].body.find("\"name\":\"wave\""), std::string::npos) << replies[0].body;
  EXPECT_EQ(process.stop(SIGTERM), 0) << process.err();
}

// The page in headless Chromium: typing, suggestions, results, a "→" link,
// the back button, a shared link, and a hostile entry shown as text.
TEST_F(DictdHttpEndToEnd, ThePageWorksInARealBrowser) {
  const std::string python = "/usr/bin/python3";
  ASSERT_FALSE(find_program("chromium").empty()) << "chromium is missing (Debian package chromium)";
  ASSERT_FALSE(find_program("chromedriver").empty())
      << "chromedriver is missing (Debian package chromium-driver)";
  ASSERT_EQ(::access(python.c_str(), X_OK), 0) << python << " is missing (Debian package python3)";
  auto server = start({});
  Command browser;
  browser.program = python;
  browser.argv = {"python3", NAVU_SOURCE_DIR "/tests/dictd/browser_test.py",
                  "http://127.0.0.1:" + std::to_string(web_) + "/"};
  if (const char* shots = std::getenv("NAVU_SCREENSHOTS")) browser.argv.push_back(shots);
  browser.environment = {"HOME=" + dir_.path(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  browser.directory = dir_.path();
  browser.hang_limit_seconds = 120;
  const Outcome outcome = run_command(browser);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("all checks passed"), std::string::npos) << outcome.out;
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

}  // namespace
}  // namespace navu::testing

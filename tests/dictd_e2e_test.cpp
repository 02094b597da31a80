// SPDX-License-Identifier: MIT
// End-to-end tests of navu-dictd on loopback: the real dict client (its
// exit status encodes the answer), Emacs's dictionary.el in batch mode,
// the limits, the idle close, SIGTERM, --stdio, socket activation, and the
// framing and codes of a command script next to dictd serving the same
// entries.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dictd/dictd_harness.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string headword;  // as written after "#"
  std::string key;       // what navu compares
  std::vector<std::string> body;
};

const std::vector<Entry> kWaveEntries = {
    {"CPU                    [シーピーユー]", "CPU", {"Central Processing Unit。中央処理装置。", "→プロセッサ"}},
    {"プロセッサ", "プロセッサ", {"命令を処理する装置。"}},
    {".NET", ".NET", {".NET Framework の略。", "."}},
    {"キー (1)", "キー", {"キーボードのボタン。"}},
    {"キー (2)", "キー", {"鍵。→キー (1)"}},
    {"カード", "カード", {"厚紙の札。"}},
};
const char kWaveTitle[] = "ＷＡＶＥ見本";

// The entries as a navu dictionary: CP932, CR LF, a final 0x1A.
std::string navu_dictionary(const std::string& title, const std::vector<Entry>& entries) {
  std::string text = sj(title) + "\r\n----\r\n";
  for (const Entry& e : entries) {
    text += sj("#" + e.headword) + "\r\n";
    for (const std::string& line : e.body) text += sj(line) + "\r\n";
    text += "\r\n";
  }
  return text + "\x1a";
}

// The same entries as dictfmt -c5 reads them: UTF-8, each headword line
// behind a line of underscores and an empty line.
std::string dictfmt_source(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) {
    text += "_____\n\n" + e.key + "\n";
    for (const std::string& line : e.body) text += line + "\n";
  }
  return text;
}

const std::string kNavuDictd = NAVU_DICTD_BINARY;

class DictdEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0755);  // dictd reads it as its own user
    write_file(dir_.file("WAVE.DIC"), navu_dictionary(kWaveTitle, kWaveEntries));
    write_file(dir_.file("MISC.DIC"),
               navu_dictionary("Misc English words",
                               {{"cpu", "cpu", {"lower-case cpu entry in a second database."}}}));
  }

  // navu-dictd on 127.0.0.1 and ::1, port 0, with these options first.
  std::unique_ptr<ServerProcess> start(std::vector<std::string> options,
                                       std::vector<std::string> dictionaries = {"WAVE", "MISC"}) {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--listen", "[::1]:0"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), dictionaries.begin(), dictionaries.end());
    auto server = std::make_unique<ServerProcess>(kNavuDictd, args, dir_.path());
    std::vector<int> ports = server->wait_for_listeners(2);
    EXPECT_EQ(ports.size(), 2u) << server->err();
    port4_ = ports.size() > 0 ? ports[0] : -1;
    port6_ = ports.size() > 1 ? ports[1] : -1;
    return server;
  }

  // Runs dict against the server, with a configuration of its own.
  Outcome dict(const std::vector<std::string>& args, bool v6 = false) {
    const std::string conf = dir_.file("dict.conf");
    write_file(conf, std::string("server ") + (v6 ? "\"::1\"" : "127.0.0.1") + " { port " +
                         std::to_string(v6 ? port6_ : port4_) + " }\n");
    Command command;
    command.program = find_program("dict");
    command.argv = {"dict", "-c", conf};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.environment = {"HOME=" + dir_.path(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    command.directory = dir_.path();
    command.hang_limit_seconds = 30;
    Outcome outcome = run_command(command);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.exited);
    return outcome;
  }

  TempDir dir_;
  int port4_ = -1;
  int port6_ = -1;
};

// ---------------------------------------------------------------------------
// The dict client.

TEST_F(DictdEndToEnd, DictFindsEntriesByEveryStrategyAndExitsWithTheAnswersCode) {
  ASSERT_NE(find_program("dict"), "") << "the dict client is not installed";
  auto server = start({"--idle-timeout", "5"});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> shown;  // each somewhere in the output (suggestions go to stderr)
    bool v6 = false;
  };
  const Case cases[] = {
      {"define", {"CPU"}, 0,
       {"From ＷＡＶＥ見本 [wave]:", "#CPU                    [シーピーユー]", "→{プロセッサ}"}},
      {"define in the second database", {"cpu"}, 0, {"From Misc English words [misc]:"}},
      {"no match, no suggestion", {"cpv"}, 20, {}},
      {"no match, suggestions by the default strategy", {"ｃｐｕ"}, 21,
       {"perhaps you mean:\nwave:  CPU\nmisc:  cpu\n"}},
      {"unknown database", {"-d", "nosuch", "CPU"}, 39, {}},
      {"unknown strategy", {"-m", "-s", "nosuch", "CPU"}, 40, {}},
      {"match exact", {"-m", "-s", "exact", "キー"}, 0, {"wave:  キー"}},
      {"match prefix: each key once", {"-m", "-s", "prefix", "キ"}, 0, {"wave:  キー\n"}},
      {"match fuzzy", {"-m", "-s", "fuzzy", "きー"}, 0, {"wave:  キー"}},
      {"match fuzzy prefix", {"-m", "-s", "fuzzyprefix", "ｷ"}, 0, {"wave:  キー"}},
      {"match text", {"-m", "-s", "text", "札"}, 0, {"wave:  カード"}},
      {"match fuzzy text", {"-m", "-s", "fuzzytext", "ＣＥＮＴＲＡＬ"}, 0, {"wave:  CPU"}},
      {"match lev: one edit away, folded", {"-m", "-s", "lev", "ｃｐｖ"}, 0,
       {"wave:  CPU\nmisc:  cpu\n"}},
      {"match lev: nothing one edit away", {"-m", "-s", "lev", "cxx"}, 20, {}},
      {"a strategy: match, then define every key", {"-s", "prefix", "キ"}, 0,
       {"#キー (1)\n  キーボードのボタン。", "#キー (2)\n  鍵。→{キー} (1)"}},
      {"the first database with a match", {"-d", "!", "cpu"}, 0,
       {"1 definition found", "[wave]"}},
      {"define: ASCII letters in either case", {"-d", "wave", "cpu"}, 0, {"#CPU "}},
      {"match prefix: ASCII letters in either case", {"-m", "-s", "prefix", "c"}, 0,
       {"wave:  CPU", "misc:  cpu"}},
      {"every database", {"-d", "*", "cpu"}, 0, {"[misc]"}},
      {"dot-stuffing undone", {"-d", "wave", ".NET"}, 0, {"\n  .NET Framework の略。\n  .\n"}},
      {"OPTION MIME", {"-M", "カード"}, 0, {"厚紙の札。"}},
      {"databases", {"-D"}, 0, {" wave       ＷＡＶＥ見本", " misc       Misc English words"}},
      {"strategies", {"-S"}, 0,
       {" exact ", " prefix ", " fuzzy ", " fuzzyprefix ", " text ", " fuzzytext ", " lev "}},
      {"database information", {"-i", "wave"}, 0, {"ＷＡＶＥ見本", "File: WAVE.DIC", "Size: "}},
      {"server information", {"-I"}, 0, {"navu-dictd " NAVU_VERSION}},
      {"over IPv6", {"CPU"}, 0, {"From ＷＡＶＥ見本 [wave]:"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = dict(c.args, c.v6);
    EXPECT_EQ(outcome.exit_status, c.status) << outcome.out << outcome.err;
    for (const std::string& shown : c.shown) {
      EXPECT_NE((outcome.out + outcome.err).find(shown), std::string::npos)
          << shown << "\n---\n" << outcome.out << outcome.err;
    }
  }
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A key too long for one match line (600 ア, of which the key keeps 511:
// 1533 octets in UTF-8) is left out of MATCH answers and their count, with
// a note in the log, so that no line is split and dict reads the answer;
// DEFINE still finds it, its 151 line within 1024 octets.
TEST_F(DictdEndToEnd, AKeyTooLongForAMatchLineIsLeftOutAndStillDefined) {
  ASSERT_NE(find_program("dict"), "") << "the dict client is not installed";
  std::string long_headword;
  for (int i = 0; i < 600; ++i) long_headword += "ア";
  const std::string key = long_headword.substr(0, 511 * 3);
  write_file(dir_.file("EDGE.DIC"), navu_dictionary("edge", {{long_headword, key, {"long one"}},
                                                             {"アイ", "アイ", {"short one"}}}));
  auto server = start({}, {"EDGE"});
  Outcome matched = dict({"-m", "-s", "prefix", "ア"});
  EXPECT_EQ(matched.exit_status, 0) << matched.out << matched.err;
  EXPECT_EQ(matched.out, "edge:  アイ\n") << matched.err;
  EXPECT_TRUE(server->wait_for_text(
      "edge: 1 key too long for a match line left out of a MATCH answer (the longest 1533 octets)"))
      << server->err();

  const std::string got = testing::exchange(port4_, "match edge prefix ア\r\nmatch edge exact " + key +
                                               "\r\ndefine edge " + key + "\r\nquit\r\n");
  EXPECT_NE(got.find("\r\n152 1 matches found\r\nedge \"アイ\"\r\n.\r\n250 ok\r\n552 no match\r\n"
                     "150 1 definitions retrieved\r\n151 \"ア"),
            std::string::npos)
      << got;
  // The headword line itself is text, split where it must be.
  EXPECT_NE(got.find("\" edge \"edge\"\r\n#アア"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nlong one\r\n.\r\n250 ok\r\n221 bye\r\n"), std::string::npos) << got;
  for (std::size_t at = 0, end; (end = got.find("\r\n", at)) != std::string::npos; at = end + 2) {
    EXPECT_LE(end + 2 - at, 1024u) << got.substr(at, 40);
  }
  Outcome defined = dict({"-d", "edge", key});
  EXPECT_EQ(defined.exit_status, 0) << defined.out << defined.err;
  EXPECT_NE(defined.out.find("long one"), std::string::npos) << defined.out;
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// Searches run on a pool of threads: clients that pipeline many queries at
// once each get their own answers, whole and in order.
TEST_F(DictdEndToEnd, ConcurrentClientsGetTheirOwnAnswersInOrder) {
  auto server = start({});
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"define wave CPU", "151 \"CPU\" wave"},
      {"match * fuzzytext 装置", "wave \"CPU\"\r\nwave \"プロセッサ\"\r\n.\r\n"},
      {"define * cpu", "151 \"cpu\" misc"},
      {"match wave prefix キ", "wave \"キー\"\r\n.\r\n"},
      {"define wave カード", "#カード\r\n厚紙の札。\r\n.\r\n"},
      {"define wave nothing", "552 no match\r\n"},
  };
  constexpr int kClients = 8;
  constexpr int kRounds = 10;
  std::vector<std::unique_ptr<Client>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(std::make_unique<Client>(c % 2 == 0 ? port4_ : port6_, c % 2 == 1));
    std::string script;
    for (int r = 0; r < kRounds; ++r) {
      script += queries[static_cast<std::size_t>(c + r) % queries.size()].first + "\r\n";
    }
    clients.back()->send(script + "quit\r\n");
  }
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    const std::string got = clients[static_cast<std::size_t>(c)]->read_to_end();
    ASSERT_TRUE(got.ends_with("221 bye\r\n")) << got;
    std::size_t at = 0;
    for (int r = 0; r < kRounds; ++r) {
      const std::string& expected = queries[static_cast<std::size_t>(c + r) % queries.size()].second;
      const std::size_t found = got.find(expected, at);
      ASSERT_NE(found, std::string::npos) << "answer " << r << ": " << expected << "\n" << got;
      at = found + expected.size();
    }
  }
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// A file whose reads could wait for ever (a FIFO nobody writes to) holds
// up nothing: it is refused at start, and a served dictionary that becomes
// one is reported and left out while every other database answers; SIGTERM
// then ends the server as usual.
TEST_F(DictdEndToEnd, AFileWhoseReadsCouldBlockHoldsUpNothing) {
  const std::string fifo = dir_.file("SLOW.DIC");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    ServerProcess refused(kNavuDictd, {"--listen", "127.0.0.1:0", "SLOW", "WAVE"}, dir_.path());
    EXPECT_EQ(refused.wait(), 1);
    const std::string err = refused.err();
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "navu-dictd: SLOW.DIC: not a regular file (a FIFO or a device could hold every "
              "search): not served");
  }
  ASSERT_EQ(::unlink(fifo.c_str()), 0);
  write_file(dir_.file("LATE.DIC"), navu_dictionary("late", {{"late", "late", {"it came."}}}));
  auto server = start({}, {"LATE", "WAVE"});
  const std::string before = exchange(port4_, "match late exact late\r\nquit\r\n");
  EXPECT_NE(before.find("152 1 matches found"), std::string::npos) << before;
  ASSERT_EQ(::unlink(dir_.file("LATE.DIC").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir_.file("LATE.DIC").c_str(), 0600), 0);
  const std::string both = exchange(port4_, "define * CPU\r\nmatch * prefix l\r\nquit\r\n");
  EXPECT_NE(both.find("151 \"CPU\" wave"), std::string::npos) << both;
  EXPECT_NE(both.find("552 no match\r\n221 bye"), std::string::npos) << both;
  EXPECT_TRUE(server->wait_for_text("late: LATE.DIC is no regular file now"))
      << server->err();
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// The environment under which reads of the files whose names begin with
// `prefix` hang while `marker` exists (the preloaded library's doing).
std::vector<std::string> hanging_reads(const std::string& prefix, const std::string& marker) {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" NAVU_HANG_READS, "NAVU_TEST_HANG_FILE=" + prefix,
          "NAVU_TEST_HANG_MARKER=" + marker,
          // The preloaded library comes before the sanitizer's runtime.
          std::string("ASAN_OPTIONS=") + (inherited != nullptr ? inherited : "") +
              ":verify_asan_link_order=0"};
}

// A dictionary whose reads hang (as on a hung network file system; the
// preloaded library makes them so while the marker file exists) fails the
// queries on it alone: after the read timeout they are answered without
// it, 420 when nothing else matched, and while the read is still out the
// other databases answer at once. SIGTERM ends the server within its hard
// stop even while such a read is under way.
TEST_F(DictdEndToEnd, AHungReadFailsItsDatabaseAloneAndSigtermStillEndsTheServer) {
  write_file(dir_.file("HANG.DIC"), navu_dictionary("hang", {{"late", "late", {"never read"}}}));
  const std::string marker = dir_.file("HANG.DIC.hang");
  const std::vector<std::string> environment = hanging_reads("HANG.DIC", marker);
  {
    ServerProcess server(kNavuDictd,
                         {"--listen", "127.0.0.1:0", "--read-timeout", "1", "WAVE", "HANG"},
                         dir_.path(), environment);
    const std::vector<int> ports = server.wait_for_listeners(1);
    ASSERT_EQ(ports.size(), 1u) << server.err();
    ASSERT_TRUE(server.wait_for_text("hang: 1 headwords indexed")) << server.err();
    write_file(marker, "");
    const std::string alone = exchange(ports[0], "define hang late\r\nquit\r\n");
    EXPECT_NE(alone.find("\r\n420 server temporarily unavailable\r\n221 bye\r\n"),
              std::string::npos)
        << alone;
    // While that read is still out, the database is left out at once.
    const std::string both =
        exchange(ports[0], "define * CPU\r\nmatch * exact late\r\nquit\r\n");
    EXPECT_NE(both.find("151 \"CPU\" wave"), std::string::npos) << both;
    EXPECT_NE(both.find("\r\n420 server temporarily unavailable\r\n221 bye\r\n"),
              std::string::npos)
        << both;
    EXPECT_TRUE(server.wait_for_text("hang: HANG.DIC could not be read within 1 s"))
        << server.err();
    // Back from its hang, the database answers again.
    ::unlink(marker.c_str());
    std::string again;
    for (int attempt = 0; attempt < 100 && again.find("151 \"late\" hang") == std::string::npos;
         ++attempt) {
      again = exchange(ports[0], "define hang late\r\nquit\r\n");
      if (again.find("151 ") == std::string::npos) ::usleep(20 * 1000);
    }
    EXPECT_NE(again.find("151 \"late\" hang"), std::string::npos) << again;
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
  }
  // A search still hung at SIGTERM: the server ends after its hard stop
  // all the same (stop() gives -1 for a server still running long after).
  ServerProcess server(kNavuDictd,
                       {"--listen", "127.0.0.1:0", "--read-timeout", "60", "WAVE", "HANG"},
                       dir_.path(), environment);
  const std::vector<int> ports = server.wait_for_listeners(1);
  ASSERT_EQ(ports.size(), 1u) << server.err();
  ASSERT_TRUE(server.wait_for_text("hang: 1 headwords indexed")) << server.err();
  write_file(marker, "");
  Client hung(ports[0]);
  hung.send("define hang late\r\n");
  EXPECT_EQ(hung.read_until_for("151 ", 300).find("151 "), std::string::npos);
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
  EXPECT_NE(server.err().find("answers still under way at the deadline"), std::string::npos)
      << server.err();
  ::unlink(marker.c_str());
}

// Look-ups held by hung reads on every thread that serves sessions (there
// are at most eight, and connections go to them in turn, so the ninth
// client shares a held one): each held thread is replaced long before the
// deadline, so other clients are answered while the hung ones still wait,
// and those get 420 at the deadline.
TEST_F(DictdEndToEnd, LookUpsHeldByHungReadsDoNotHoldUpOtherClients) {
  constexpr int kHung = 8;
  std::vector<std::string> arguments = {"--listen",          "127.0.0.1:0", "--read-timeout", "3",
                                        "--max-per-address", "16",          "WAVE"};
  for (int i = 0; i < kHung; ++i) {
    const std::string name = "HANG" + std::to_string(i) + ".DIC";
    write_file(dir_.file(name), navu_dictionary("hang", {{"late", "late", {"never read"}}}));
    arguments.push_back("HANG" + std::to_string(i));
  }
  const std::string marker = dir_.file("HANG.marker");
  ServerProcess server(kNavuDictd, arguments, dir_.path(), hanging_reads("HANG", marker));
  const std::vector<int> ports = server.wait_for_listeners(1);
  ASSERT_EQ(ports.size(), 1u) << server.err();
  for (int i = 0; i < kHung; ++i) {
    ASSERT_TRUE(server.wait_for_text("hang" + std::to_string(i) + ": 1 headwords indexed"))
        << server.err();
  }
  write_file(marker, "");
  std::vector<std::unique_ptr<Client>> hung;
  std::vector<std::size_t> banners;
  for (int i = 0; i < kHung; ++i) {
    hung.push_back(std::make_unique<Client>(ports[0]));
    banners.push_back(hung.back()->read_until("\r\n").size());
    hung.back()->send("define hang" + std::to_string(i) + " late\r\n");
  }
  Client other(ports[0]);
  other.send("define wave CPU\r\nquit\r\n");
  const std::string answered = other.read_until_for("221 bye\r\n", 8000);
  EXPECT_NE(answered.find("151 \"CPU\" wave"), std::string::npos) << answered << server.err();
  // The hung ones are still waiting, well within their deadline...
  for (std::size_t i = 0; i < hung.size(); ++i) {
    EXPECT_EQ(hung[i]->read_until_for("\r\n", 0).substr(banners[i]), "") << i;
  }
  // ...and get 420 when it comes, while their reads still hang.
  for (std::size_t i = 0; i < hung.size(); ++i) {
    const std::string late = hung[i]->read_until_for("unavailable\r\n", 15000);
    EXPECT_EQ(late.substr(banners[i]), "420 server temporarily unavailable\r\n") << i;
  }
  // Once the reads come back, the threads started in place of the held
  // ones leave, one for each, though the clients stay connected and quiet.
  const auto threads = [&server]() {
    const std::string tasks = "/proc/" + std::to_string(server.pid()) + "/task";
    return std::distance(std::filesystem::directory_iterator(tasks),
                         std::filesystem::directory_iterator());
  };
  const auto while_held = threads();
  ::unlink(marker.c_str());
  auto left = threads();
  for (int i = 0; i < 500 && left > while_held - kHung; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = threads();
  }
  EXPECT_EQ(left, while_held - kHung);
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
}

// GoldenDict's look-up: two connections at once, each with CLIENT and
// OPTION MIME (which must get 250), one MATCH and one DEFINE, compared
// line by line; then it quits without reading the 221.
TEST_F(DictdEndToEnd, GoldenDictsTwoConnectionsForOneLookUp) {
  auto server = start({});
  Client match(port4_);
  Client define(port4_);
  const std::string hello = "CLIENT GoldenDict\r\nOPTION MIME\r\n";
  match.send(hello + "MATCH * prefix \"CPU\"\r\n");
  define.send(hello + "DEFINE * \"CPU\"\r\n");
  const std::string matched = match.read_until("\r\n.\r\n250 ok\r\n");
  const std::string defined = define.read_until("\r\n.\r\n250 ok\r\n");
  // Both keys: exact and prefix take ASCII letters in either case.
  EXPECT_NE(matched.find("\r\n250 ok\r\n250 ok - using MIME headers\r\n152 2 matches found\r\n"
                         "\r\nwave \"CPU\"\r\nmisc \"cpu\"\r\n.\r\n250 ok\r\n"),
            std::string::npos)
      << matched;
  EXPECT_NE(defined.find("250 ok - using MIME headers\r\n150 2 definitions retrieved\r\n"
                         "151 \"CPU\" wave \"ＷＡＶＥ見本\"\r\n\r\n#CPU"),
            std::string::npos)
      << defined;
  match.send("QUIT\r\n");
  define.send("QUIT\r\n");
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

TEST_F(DictdEndToEnd, AccessControlAndConnectionLimits) {
  {
    auto server = start({"--allow", "10.0.0.0/8"});
    EXPECT_EQ(exchange(port4_, "client x\r\n"), "530 access denied\r\n");
    Outcome denied = dict({"CPU"});
    EXPECT_EQ(denied.exit_status, 1) << denied.err;
    EXPECT_EQ(server->stop(SIGTERM), 0);
  }
  auto server = start({"--max-connections", "2", "--max-per-address", "1"});
  // Sessions that have sent a command keep their places.
  Client first(port4_);
  first.send("status\r\n");
  EXPECT_EQ(first.read_until("\r\n210 ").substr(0, 4), "220 ");
  // A second client from 127.0.0.1 is one too many for that address...
  EXPECT_EQ(exchange(port4_, "define * CPU\r\n"), "420 server temporarily unavailable\r\n");
  Outcome busy = dict({"CPU"});
  EXPECT_EQ(busy.exit_status, 31) << busy.out << busy.err;
  // ...but ::1 is another address, until the total is reached.
  Client second(port6_, true);
  second.send("status\r\n");
  EXPECT_EQ(second.read_until("\r\n210 ").substr(0, 4), "220 ");
  Client third(port6_, true);
  bool closed = false;
  EXPECT_EQ(third.read_to_end(&closed), "420 server temporarily unavailable\r\n");
  EXPECT_TRUE(closed);
  // A place that comes free is taken again.
  first.send("quit\r\n");
  EXPECT_NE(first.read_to_end().find("221 bye\r\n"), std::string::npos);
  Outcome served = dict({"CPU"});
  EXPECT_EQ(served.exit_status, 0) << served.out << served.err;
  EXPECT_EQ(server->stop(SIGTERM), 0);
}

// Sessions come and go on several threads at once: every place they took
// is given back, so that afterwards exactly the limit is let in again.
TEST_F(DictdEndToEnd, PlacesComeFreeWhenManyClientsComeAndGoAtOnce) {
  auto server = start({"--max-connections", "64", "--max-per-address", "3"});
  constexpr int kThreads = 24;
  constexpr int kRounds = 15;
  std::atomic<int> answered{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      // Four source addresses, three places each: some clients are refused.
      const std::string source = "127.0.0." + std::to_string(2 + t % 4);
      for (int r = 0; r < kRounds; ++r) {
        Client client(source, port4_);
        client.send(r % 3 == 0 ? "define wave CPU\r\nquit\r\n" : "quit\r\n");
        const std::string got = client.read_to_end();
        if (got.find("221 bye\r\n") != std::string::npos) {
          ++answered;
        } else if (got == "420 server temporarily unavailable\r\n" ||
                   (got.starts_with("220 ") &&  // another took its place before it was read
                    got.ends_with("\r\n420 server temporarily unavailable\r\n"))) {
          ++refused;
        } else {
          ADD_FAILURE() << got;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(answered + refused, kThreads * kRounds);
  EXPECT_GT(answered, 0);
  // A session's place is given back when its answer is out; the socket
  // may linger a moment after that.
  for (int source = 2; source < 6; ++source) {
    SCOPED_TRACE(source);
    const std::string address = "127.0.0." + std::to_string(source);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(std::make_unique<Client>(address, port4_));
      held.back()->send("status\r\n");
      EXPECT_EQ(held.back()->read_until("\r\n210 ").substr(0, 4), "220 ");
    }
    Client extra(address, port4_);
    EXPECT_EQ(extra.read_to_end(), "420 server temporarily unavailable\r\n");
  }
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

TEST_F(DictdEndToEnd, IdleSessionsAreClosedSilentlyAndSigtermSays421) {
  auto server = start({"--idle-timeout", "1"});
  Client idle(port4_);
  bool closed = false;
  const std::string got = idle.read_to_end(&closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(got.substr(0, 4), "220 ");
  EXPECT_EQ(got.find("\r\n"), got.size() - 2) << got;  // the banner and nothing else

  // A session that answers and then waits, and one behind an over-long
  // line: both get 421 when the server is told to stop.
  Client waiting(port4_);
  waiting.send("define wave CPU\r\n");
  waiting.read_until("250 ok\r\n");
  Client other(port6_, true);
  other.send(std::string(7000, 'x') + "\r\nstatus\r\n");
  other.read_until("210 ");
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
  EXPECT_TRUE(waiting.read_to_end().ends_with(
      "250 ok\r\n421 server shutting down at operator request\r\n"));
  const std::string answered = other.read_to_end();
  EXPECT_NE(answered.find("500 line too long\r\n210 "), std::string::npos) << answered;
  EXPECT_TRUE(answered.ends_with("421 server shutting down at operator request\r\n"));
  // Nothing listens any more.
  EXPECT_FALSE(Client(port4_).connected());

  auto again = start({});
  EXPECT_EQ(again->stop(SIGINT), 0);
}

// The idle time counts from the last whole command line: bytes that come
// without finishing a line do not restart it, so a line that takes longer
// than the idle time to arrive closes the session, and its place is free
// for the next client. Whole lines that keep coming keep a session open.
TEST_F(DictdEndToEnd, TrickledBytesDoNotRestartTheIdleTime) {
  auto server = start({"--idle-timeout", "1", "--max-connections", "3"});
  Client no_line_feed(port4_);
  Client slow_line(port4_);
  Client steady(port6_, true);
  const std::string status = "status\r\n";
  std::size_t slow_sent = 0;
  int answers = 0;
  // 3 s in ticks of 100 ms: a byte a tick without a line feed, a byte of
  // "status\r\n" every third tick (the line is whole after 2.1 s), and a
  // whole "status" every third.
  for (int tick = 0; tick < 30; ++tick) {
    no_line_feed.send("x");
    if (tick % 3 == 0 && slow_sent < status.size()) slow_line.send(status.substr(slow_sent++, 1));
    if (tick % 3 == 0) {
      steady.send(status);
      ++answers;
    }
    ::usleep(100 * 1000);
    for (Client* client : {&no_line_feed, &slow_line, &steady}) client->read_until_for("\n\n", 0);
  }
  EXPECT_TRUE(no_line_feed.closed()) << no_line_feed.received();
  EXPECT_TRUE(slow_line.closed()) << slow_line.received();
  EXPECT_EQ(slow_line.received().find("210 "), std::string::npos) << slow_line.received();
  EXPECT_FALSE(steady.closed());
  const std::string got = steady.read_until(std::to_string(answers) + " commands in this session");
  EXPECT_NE(got.find("210 status: " + std::to_string(answers) + " commands"), std::string::npos)
      << got;
  // The two places the trickling clients held are free again.
  EXPECT_EQ(exchange(port4_, "quit\r\n").substr(0, 4), "220 ");
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// Connections that trickle bytes from a few addresses cannot shut everyone
// else out: with every place held by one that has yet to send a whole
// command, a new client takes the place of the oldest such one (which is
// told 420), on either side. The first-request time is long here, so that
// only that frees the places.
TEST_F(DictdEndToEnd, SlowClientsFromAFewAddressesCannotShutOthersOut) {
  ServerProcess server(kNavuDictd,
                       {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                        "--first-request-timeout", "60", "WAVE"},
                       dir_.path());
  const std::vector<int> ports = server.wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server.err();
  // Eight from each of four addresses: the 32 places in all.
  std::vector<std::unique_ptr<Client>> slow;
  for (int source = 2; source <= 5; ++source) {
    for (int i = 0; i < 8; ++i) {
      slow.push_back(std::make_unique<Client>("127.0.0." + std::to_string(source), ports[0]));
      EXPECT_EQ(slow.back()->read_until("\r\n").substr(0, 4), "220 ");
      slow.back()->send("d");
    }
  }
  const std::string told = "\r\n420 server temporarily unavailable\r\n";
  auto trickle = [&]() {
    for (auto& client : slow) {
      client->read_until_for(told, 0);
      if (!client->closed() && !client->received().ends_with(told)) client->send("e");
    }
  };
  // Honest clients from 127.0.0.1 are served, over DICT and on the web,
  // and keep their places (they have completed a request).
  std::vector<std::unique_ptr<Client>> honest;
  for (int i = 0; i < 3; ++i) {
    trickle();
    honest.push_back(std::make_unique<Client>(i == 1 ? ports[1] : ports[0]));
    if (i == 1) {
      honest.back()->send("GET /api/define?q=CPU HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      EXPECT_EQ(honest.back()->read_until("\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
    } else {
      honest.back()->send("define wave CPU\r\n");
      EXPECT_NE(honest.back()->read_until("\r\n250 ok").find("\r\n250 ok"), std::string::npos);
    }
  }
  trickle();
  port4_ = ports[0];
  Outcome served = dict({"CPU"});
  EXPECT_EQ(served.exit_status, 0) << served.out << served.err;
  // Each took the place of the oldest slow one, which was told so; the
  // others still hold theirs.
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    if (i < 4) {
      EXPECT_TRUE(slow[i]->read_until(told).ends_with(told)) << slow[i]->received();
    } else {
      slow[i]->read_until_for(told, 0);
      EXPECT_FALSE(slow[i]->closed());
      EXPECT_EQ(slow[i]->received().find(told), std::string::npos);
    }
  }
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
}

// A connection must complete its first request within the first-request
// time: one that sends nothing, or trickles an unfinished line or request,
// is closed then; one that sent a command is idle only after the idle time.
TEST_F(DictdEndToEnd, AConnectionMustCompleteItsFirstRequestSoon) {
  ServerProcess server(kNavuDictd,
                       {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                        "--first-request-timeout", "1", "WAVE"},
                       dir_.path());
  const std::vector<int> ports = server.wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server.err();
  Client silent(ports[0]);
  Client trickling(ports[0]);
  Client web(ports[1]);
  Client answered(ports[0]);
  answered.send("status\r\n");
  EXPECT_NE(answered.read_until("210 ").find("210 "), std::string::npos);
  for (int tick = 0; tick < 20 && !(trickling.closed() && web.closed()); ++tick) {
    trickling.send("x");
    web.send(tick == 0 ? "GET / HTTP/1.1\r\n" : "X");
    ::usleep(100 * 1000);
    trickling.read_until_for("\n\n", 0);
    web.read_until_for("\n\n", 0);
  }
  EXPECT_TRUE(trickling.closed());
  EXPECT_TRUE(web.closed());
  EXPECT_EQ(web.received(), "");
  bool closed = false;
  const std::string banner = silent.read_to_end(&closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(banner.find("\r\n"), banner.size() - 2) << banner;  // the banner alone
  // The session that sent a command outlived the first-request time.
  answered.send("status\r\n");
  EXPECT_NE(answered.read_until("2 commands").find("2 commands"), std::string::npos)
      << answered.received();
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
}

// A client that sends and never reads: its answers cannot go out, so after
// SIGTERM the server waits for them only so long, then closes and exits 0.
TEST_F(DictdEndToEnd, AnswersThatCannotGoOutAreCutOffAfterSigterm) {
  // One entry of 9 MB: more than all the buffers on the way can hold, so
  // its answer stays under way.
  std::vector<std::string> body(30000, std::string(300, 'x'));
  write_file(dir_.file("BIG.DIC"), navu_dictionary("big", {{"big", "big", body}}));
  auto server = start({}, {"BIG"});
  Client stuck(port4_, false, true);
  std::string queries;
  for (int i = 0; i < 2; ++i) queries += "define big big\r\n";
  stuck.send(queries);
  stuck.read_until("150 ");  // answering has begun; the rest cannot go out
  Client waiting(port6_, true);
  waiting.read_until("\r\n");
  EXPECT_EQ(server->stop(SIGTERM), 0);
  EXPECT_NE(server->err().find("answers still under way at the deadline: closing"),
            std::string::npos)
      << server->err();
  EXPECT_TRUE(waiting.read_to_end().ends_with("421 server shutting down at operator request\r\n"));
}

// A client that stops reading keeps its answer from going out: after the
// write timeout its session is closed, and its place is free again.
TEST_F(DictdEndToEnd, ASessionWhoseAnswerCannotGoOutIsClosed) {
  std::vector<std::string> body(30000, std::string(300, 'x'));
  write_file(dir_.file("BIG.DIC"), navu_dictionary("big", {{"big", "big", body}}));
  auto server = start({"--write-timeout", "1", "--max-connections", "1"}, {"BIG"});
  Client stuck(port4_, false, true);
  stuck.send("define big big\r\n");
  stuck.read_until("150 ");  // answering has begun; the rest cannot go out
  // The one place is taken while the answer is stuck...
  EXPECT_EQ(exchange(port4_, "quit\r\n").substr(0, 4), "420 ");
  // ...and free again once the session has been closed.
  std::string banner;
  for (int attempt = 0; attempt < 50 && banner.substr(0, 4) != "220 "; ++attempt) {
    ::usleep(100 * 1000);
    banner = exchange(port4_, "quit\r\n");
  }
  EXPECT_EQ(banner.substr(0, 4), "220 ") << banner;
  EXPECT_EQ(server->stop(SIGTERM), 0);
}

// --listen takes a host name: the server listens on its addresses.
TEST_F(DictdEndToEnd, ListensOnTheAddressesOfAHostName) {
  ServerProcess process(kNavuDictd, {"--listen", "localhost:0", "WAVE"}, dir_.path());
  ASSERT_TRUE(process.wait_for_text("listening on 127.0.0.1:")) << process.err();
  const std::string err = process.err();
  const std::size_t at = err.find("listening on 127.0.0.1:") + std::strlen("listening on 127.0.0.1:");
  const int port = std::atoi(err.c_str() + at);
  ASSERT_GT(port, 0) << err;
  const std::string answer = exchange(port, "match wave exact CPU\r\nquit\r\n");
  EXPECT_NE(answer.find("\r\nwave \"CPU\"\r\n"), std::string::npos) << answer;
  EXPECT_EQ(process.stop(SIGTERM), 0) << process.err();
}

TEST_F(DictdEndToEnd, StartUpRefusesBadCommandLinesAndDictionaries) {
  write_file(dir_.file("wave"), navu_dictionary("another wave", {}));
  write_file(dir_.file("NOTADICT.TXT"), "#no preamble\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the first line of standard error
  };
  const Case cases[] = {
      {{"--frob", "WAVE"}, 2, "navu-dictd: unknown option \"--frob\" (see navu-dictd --help)"},
      {{"--idle-timout=3", "WAVE"}, 2,
       "navu-dictd: unknown option \"--idle-timout=3\"; did you mean --idle-timeout? (see "
       "navu-dictd --help)"},
      {{"./NOSUCH"}, 1, "navu-dictd: cannot open the dictionary \"./NOSUCH\" (nor \"./NOSUCH.DIC\")"},
      {{"WAVE", "wave"}, 1, "navu-dictd: wave: the database name \"wave\" is taken already, by WAVE.DIC"},
      {{"NOTADICT.TXT"}, 1, "navu-dictd: NOTADICT.TXT: no line beginning with \"-\" closes the preamble: not a dictionary"},
      {{"--list", "NO.LST", "WAVE"}, 1, "navu-dictd: cannot open the list file \"NO.LST\""},
      {{"--listen", "203.0.113.1:0", "WAVE"}, 1, "navu-dictd: cannot listen on 203.0.113.1:0: Cannot assign requested address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ServerProcess process(kNavuDictd, c.args, dir_.path());
    EXPECT_EQ(process.wait(), c.status);
    const std::string err = process.err();
    // The first line that is not the index's own news (it is built in the
    // background from the start) says what stopped the start.
    std::string first;
    for (std::size_t at = 0; at < err.size();) {
      const std::size_t end = std::min(err.find('\n', at), err.size());
      first = err.substr(at, end - at);
      if (first.find(" headwords indexed ") == std::string::npos) break;
      at = end + 1;
    }
    EXPECT_EQ(first, c.message);
    EXPECT_EQ(err.find("listening"), std::string::npos);
    // A bad command line is told in that one line, without the usage.
    if (c.status == 2) {
      EXPECT_EQ(err, c.message + "\n");
    }
  }
  ServerProcess help(kNavuDictd, {"--help"}, dir_.path());
  EXPECT_EQ(help.wait(), 0);
  ServerProcess version(kNavuDictd, {"--version"}, dir_.path());
  EXPECT_EQ(version.wait(), 0);
}

// The long options in a text, in order ("\-\-write\-timeout" in roff
// source counts as "--write-timeout").
std::vector<std::string> long_options(std::string text) {
  std::erase(text, '\\');
  std::vector<std::string> found;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// The manual's synopsis names every option of the usage once, and groff
// finds nothing to warn about in the page.
TEST_F(DictdEndToEnd, TheManualsSynopsisListsEachOptionOnceAndRendersCleanly) {
  const std::string page = NAVU_SOURCE_DIR "/man/navu-dictd.8";
  const std::string source = read_file(page);
  const std::size_t synopsis = source.find(".SH SYNOPSIS\n");
  const std::size_t second_form = source.find("\n.br\n", synopsis);
  ASSERT_NE(synopsis, std::string::npos);
  ASSERT_NE(second_form, std::string::npos);
  const std::vector<std::string> listed =
      long_options(source.substr(synopsis, second_form - synopsis));

  Command usage;
  usage.program = kNavuDictd;
  usage.argv = {"navu-dictd", "--help"};
  usage.directory = dir_.path();
  Outcome printed = run_command(usage);
  ASSERT_EQ(printed.exit_status, 0);
  // The usage's synopsis: the lines up to the first that does not begin
  // with "usage:" or a blank.
  std::string head;
  for (std::size_t at = 0; at < printed.out.size();) {
    std::size_t end = printed.out.find('\n', at);
    const std::string line = printed.out.substr(at, end - at);
    if (!(line.starts_with("usage:") || line.starts_with(" "))) break;
    head += line + "\n";
    at = end == std::string::npos ? printed.out.size() : end + 1;
  }
  const std::vector<std::string> usage_options = long_options(head);
  ASSERT_GE(usage_options.size(), 9u) << printed.out;
  EXPECT_EQ(listed, usage_options);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());

  const std::string groff = find_program("groff");
  ASSERT_FALSE(groff.empty()) << "groff is missing (Debian package groff-base)";
  // For print, and for the terminal as man shows it.
  for (const char* device : {"-Tps", "-Tutf8"}) {
    SCOPED_TRACE(device);
    Command render;
    render.program = groff;
    render.argv = {"groff", "-ww", "-z", device, "-man", page};
    render.environment = {"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    render.directory = dir_.path();
    Outcome rendered = run_command(render);
    EXPECT_EQ(rendered.exit_status, 0) << rendered.failure;
    EXPECT_EQ(rendered.err, "");
  }
}

// ---------------------------------------------------------------------------
// --stdio and socket activation.

// A connected pair of sockets; the test keeps [0], the server gets [1].
struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  ~SocketPair() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void close_theirs() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  std::string talk(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(fd[0], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    std::string in;
    char chunk[65536];
    struct timeval patience = {kPatienceMs / 1000, 0};
    ::setsockopt(fd[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    for (;;) {
      ssize_t n = ::recv(fd[0], chunk, sizeof chunk, 0);
      if (n <= 0) return in;
      in.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

TEST_F(DictdEndToEnd, StdioServesOneSession) {
  SocketPair pair;
  ServerProcess process(kNavuDictd, {"--stdio", "WAVE"}, dir_.path(), {}, pair.fd[1]);
  pair.close_theirs();
  const std::string got = pair.talk("client x\r\ndefine wave \"カード\"\r\nquit\r\n");
  EXPECT_EQ(got.substr(0, 4), "220 ");
  EXPECT_NE(got.find("\r\n250 ok\r\n150 1 definitions retrieved\r\n151 \"カード\" wave \"ＷＡＶＥ見本\"\r\n"
                     "#カード\r\n厚紙の札。\r\n.\r\n250 ok\r\n221 bye\r\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(process.wait(), 0) << process.err();

  // A client that just goes away ends it too; an idle one is closed.
  SocketPair gone;
  ServerProcess left(kNavuDictd, {"--stdio", "--idle-timeout", "1", "WAVE"}, dir_.path(), {},
                     gone.fd[1]);
  gone.close_theirs();
  EXPECT_EQ(gone.talk("").substr(0, 4), "220 ");
  EXPECT_EQ(left.wait(), 0) << left.err();
}

// A session on standard input whose look-up is held by a hung read gets
// 420 at the deadline, and when it quits the server ends at once, without
// waiting for the read to come back.
TEST_F(DictdEndToEnd, AStdioSessionEndsWhileItsLookUpIsHeldByAHungRead) {
  write_file(dir_.file("HANG.DIC"), navu_dictionary("hang", {{"late", "late", {"never read"}}}));
  const std::string marker = dir_.file("HANG.DIC.hang");
  SocketPair pair;
  ServerProcess process(kNavuDictd, {"--stdio", "--read-timeout", "1", "WAVE", "HANG"},
                        dir_.path(), hanging_reads("HANG.DIC", marker), pair.fd[1]);
  pair.close_theirs();
  ASSERT_TRUE(process.wait_for_text("hang: 1 headwords indexed")) << process.err();
  write_file(marker, "");
  const std::string got = pair.talk("define hang late\r\nquit\r\n");
  EXPECT_NE(got.find("\r\n420 server temporarily unavailable\r\n221 bye\r\n"),
            std::string::npos)
      << got;
  // The read still hangs: the marker is there until the server has ended.
  EXPECT_EQ(process.wait(), 0) << process.err();
  ::unlink(marker.c_str());
}

// The bytes of a CP932 file as the system's iconv converts them to UTF-8.
std::string iconv_to_utf8(const std::string& cp932) {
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

TEST_F(DictdEndToEnd, AUtf8TwinIsServedAsItsShiftJisDictionary) {
  // The same session against WAVE.DIC and against its UTF-8 twin, which
  // also holds a word CP932 cannot spell.
  TempDir twin_dir;
  const std::string extra = "#café\r\nコーヒー店、한국어.\r\n";
  const std::string sjis = navu_dictionary(kWaveTitle, kWaveEntries);
  write_file(twin_dir.file("WAVE.DIC"), iconv_to_utf8(sjis.substr(0, sjis.size() - 1)) + extra);
  const std::string session =
      "client x\r\nshow db\r\nshow info wave\r\ndefine wave \"カード\"\r\n"
      "match wave prefix \"キ\"\r\nmatch * re \"^.\"\r\ndefine * \"cpu\"\r\n"
      "match wave substring \"処理\"\r\ndefine wave \"café\"\r\nquit\r\n";
  auto transcript = [&session](const std::string& directory) {
    SocketPair pair;
    ServerProcess process(kNavuDictd, {"--stdio", "WAVE"}, directory, {}, pair.fd[1]);
    pair.close_theirs();
    std::string got = pair.talk(session);
    EXPECT_EQ(process.wait(), 0) << process.err();
    return got.substr(got.find("\r\n"));  // the greeting names the process
  };
  const std::string shift_jis = transcript(dir_.path());
  std::string utf8 = transcript(twin_dir.path());
  const std::string found = "151 \"café\" wave \"ＷＡＶＥ見本\"\r\n#café\r\nコーヒー店、한국어.\r\n";
  const std::size_t at = utf8.find(found);
  ASSERT_NE(at, std::string::npos) << utf8;
  EXPECT_NE(shift_jis.find("552 no match"), std::string::npos);
  // Apart from that entry, the file's size and its index's news, the
  // sessions are the same.
  EXPECT_NE(shift_jis.find("\r\n151 \"カード\" wave \"ＷＡＶＥ見本\"\r\n"), std::string::npos);
  auto without_size = [](std::string text) {
    for (const char* differs : {"\r\nSize: ", "\r\nIndex "}) {
      const std::size_t at = text.find(differs);
      if (at != std::string::npos) text.erase(at + 2, text.find("\r\n", at + 2) - at - 2);
    }
    return text;
  };
  const std::size_t cafe_answer = utf8.rfind("150 1 definitions retrieved\r\n", at);
  ASSERT_NE(cafe_answer, std::string::npos);
  const std::size_t cafe_end = utf8.find("250 ok", at);
  ASSERT_NE(cafe_end, std::string::npos);
  utf8.replace(cafe_answer, cafe_end + 8 - cafe_answer, "552 no match\r\n");
  EXPECT_EQ(without_size(utf8), without_size(shift_jis));
}

// Names are looked for along the dictionary path, and with none named
// every dictionary on it is served.
TEST_F(DictdEndToEnd, DictionariesComeFromTheDictionaryPath) {
  fs::create_directories(dir_.file("path"));
  fs::create_directories(dir_.file("empty"));
  write_file(dir_.file("path/First.dic"), navu_dictionary("first", {{"one", "one", {"1"}}}));
  write_file(dir_.file("path/SECOND.DIC"), navu_dictionary("second", {{"two", "two", {"2"}}}));
  const std::vector<std::string> env = {"NAVUPATH=" + dir_.file("path"),
                                        "XDG_DATA_DIRS=" + dir_.file("empty")};
  struct Case {
    std::vector<std::string> args;
    std::string databases;  // the answer to SHOW DB
  };
  const Case cases[] = {
      {{"--stdio"}, "first \"first\"\r\nsecond \"second\"\r\n"},
      {{"--stdio", "second"}, "second \"second\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.databases);
    SocketPair pair;
    ServerProcess process(kNavuDictd, c.args, dir_.file("empty"), env, pair.fd[1]);
    pair.close_theirs();
    const std::string got = pair.talk("show db\r\nquit\r\n");
    const std::size_t count = std::count(c.databases.begin(), c.databases.end(), '\n');
    EXPECT_NE(got.find("\r\n110 " + std::to_string(count) + " databases present\r\n" +
                       c.databases + ".\r\n250 ok\r\n"),
              std::string::npos)
        << got;
    EXPECT_EQ(process.wait(), 0) << process.err();
  }
  ServerProcess none(kNavuDictd, {"--stdio"}, dir_.file("empty"),
                     {"XDG_DATA_DIRS=" + dir_.file("empty")});
  EXPECT_EQ(none.wait(), 1);
  EXPECT_EQ(none.err(), "navu-dictd: no dictionary to serve (none named, and none in ., " +
                            dir_.file("empty") + "/navu)\n");
}

// SIGHUP reloads the dictionaries on the path without dropping a session:
// a new one is served, a removed one dropped, a changed one answered from
// its new contents, and the log says what changed. A reload that cannot be
// done leaves the databases as they were.
TEST_F(DictdEndToEnd, SighupReloadsTheDictionariesWithoutDroppingASession) {
  fs::create_directories(dir_.file("path"));
  fs::create_directories(dir_.file("empty"));
  write_file(dir_.file("path/ONE.DIC"), navu_dictionary("one", {{"alpha", "alpha", {"first"}}}));
  write_file(dir_.file("path/TWO.DIC"), navu_dictionary("two", {{"beta", "beta", {"second"}}}));
  ServerProcess server(kNavuDictd, {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"},
                       dir_.file("empty"),
                       {"NAVUPATH=" + dir_.file("path"), "XDG_DATA_DIRS=" + dir_.file("empty")});
  const std::vector<int> ports = server.wait_for_listeners(2);
  ASSERT_EQ(ports.size(), 2u) << server.err();
  Client session(ports[0]);
  session.send("show db\r\n");
  EXPECT_NE(session.read_until("250 ok\r\n").find("one \"one\"\r\ntwo \"two\"\r\n.\r\n"),
            std::string::npos);
  Client web(ports[1]);
  const std::string databases = "GET /api/databases HTTP/1.1\r\nHost: localhost\r\n\r\n";
  web.send(databases);
  EXPECT_NE(web.read_until("]}").find("\"name\":\"two\""), std::string::npos);

  write_file(dir_.file("path/THREE.DIC"), navu_dictionary("three", {{"gamma", "gamma", {"third"}}}));
  ASSERT_EQ(std::remove(dir_.file("path/TWO.DIC").c_str()), 0);
  write_file(dir_.file("path/ONE.DIC"),
             navu_dictionary("one again", {{"alpha", "alpha", {"first, rewritten"}},
                                           {"delta", "delta", {"new in one"}}}));
  ASSERT_EQ(::kill(server.pid(), SIGHUP), 0);
  ASSERT_TRUE(server.wait_for_text(
      "dictionaries reloaded: 2 databases; added three; dropped two; changed, indexed anew: one\n"))
      << server.err();
  // The same session, and the same web connection, see the new set.
  session.send("show db\r\ndefine three gamma\r\ndefine one delta\r\ndefine two beta\r\n");
  const std::string after = session.read_until("550 ");
  EXPECT_NE(after.find("110 2 databases present\r\none \"one again\"\r\nthree \"three\"\r\n.\r\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("151 \"gamma\" three \"three\"\r\n#gamma\r\nthird\r\n"), std::string::npos);
  EXPECT_NE(after.find("151 \"delta\" one \"one again\"\r\n#delta\r\nnew in one\r\n"),
            std::string::npos);
  EXPECT_NE(after.find("550 invalid database"), std::string::npos);
  web.send(databases);
  const std::string listed = web.read_until("\"three\"");
  EXPECT_NE(listed.find("\"name\":\"three\""), std::string::npos) << listed;

  // The dictionary path empty: nothing to serve, so nothing changes.
  ASSERT_EQ(std::remove(dir_.file("path/ONE.DIC").c_str()), 0);
  ASSERT_EQ(std::remove(dir_.file("path/THREE.DIC").c_str()), 0);
  ASSERT_EQ(::kill(server.pid(), SIGHUP), 0);
  ASSERT_TRUE(server.wait_for_text("; the dictionaries stay as they were\n")) << server.err();
  session.send("show db\r\nquit\r\n");
  EXPECT_NE(session.read_to_end().find("110 2 databases present\r\none \"one again\"\r\n"),
            std::string::npos);
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();
}

// A dictionary that has gone is told of once, not once per query, with a
// count now and then, and once when it is back.
TEST_F(DictdEndToEnd, AMissingDictionaryIsToldOfOnceNotOncePerQuery) {
  auto server = start({});
  ASSERT_TRUE(server->wait_for_text("misc: 1 headwords indexed")) << server->err();
  const std::string misc = dir_.file("MISC.DIC");
  ASSERT_EQ(std::rename(misc.c_str(), (misc + ".away").c_str()), 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&]() {
      Client client(port4_);
      std::string commands;
      for (int i = 0; i < 50; ++i) commands += "define * CPU\r\nmatch misc prefix c\r\n";
      client.send(commands + "quit\r\n");
      client.read_to_end();
    });
  }
  for (std::thread& client : clients) client.join();
  ASSERT_EQ(std::rename((misc + ".away").c_str(), misc.c_str()), 0);
  EXPECT_NE(exchange(port4_, "define misc cpu\r\nquit\r\n").find("151 \"cpu\" misc"),
            std::string::npos);
  ASSERT_TRUE(server->wait_for_text("misc: MISC.DIC can be read again")) << server->err();
  std::size_t lines = 0;
  std::istringstream log(server->err());
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("navu-dictd: misc: MISC.DIC ")) ++lines;
  }
  // Gone, perhaps a count if the queries took seconds, and back.
  EXPECT_GE(lines, 2u) << server->err();
  EXPECT_LE(lines, 3u) << server->err();
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

#if !NAVU_SANITIZED
// What the server holds once its index is built is the index and little
// more: what building it took goes back. (A sanitizer's runtime holds
// memory of its own, so the measure is made only on a plain build.)
TEST_F(DictdEndToEnd, TheServerHoldsLittleMoreThanItsIndex) {
  std::string text = "big\r\n----\r\n";
  const std::string body(400, 'b');
  for (int i = 0; i < 160000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", i);
    text += std::string("#") + key + "\r\n" + body + "\r\n\r\n";
  }
  write_file(dir_.file("BIG.DIC"), text);
  auto server = start({}, {"BIG"});
  ASSERT_TRUE(server->wait_for_text(" KiB)\n")) << server->err();
  std::smatch built;
  const std::string log = server->err();
  ASSERT_TRUE(std::regex_search(log, built, std::regex("160000 headwords indexed in [0-9]+ ms \\(([0-9]+) KiB\\)")))
      << log;
  const long index_kib = std::stol(built[1]);
  const std::string status = read_file("/proc/" + std::to_string(server->pid()) + "/status");
  std::smatch anonymous;
  ASSERT_TRUE(std::regex_search(status, anonymous, std::regex("RssAnon:\\s+([0-9]+) kB"))) << status;
  const long held_kib = std::stol(anonymous[1]);
  EXPECT_GT(index_kib, 4000);
  EXPECT_LE(held_kib, index_kib * 11 / 10 + 2048) << "index " << index_kib << " KiB";
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}
#endif

// On standard input too, the idle time counts from the last whole line: a
// line trickled in slower than that closes the session before it is whole.
TEST_F(DictdEndToEnd, StdioClosesALineThatTricklesPastTheIdleTime) {
  SocketPair pair;
  ServerProcess process(kNavuDictd, {"--stdio", "--idle-timeout", "1", "WAVE"}, dir_.path(), {},
                        pair.fd[1]);
  pair.close_theirs();
  const std::string line = "status\r\n";  // a byte every 300 ms: whole after 2.1 s
  std::string got;
  bool closed = false;
  for (int tick = 0; tick < 30 && !closed; ++tick) {
    const std::size_t next = static_cast<std::size_t>(tick / 3);
    if (tick % 3 == 0 && next < line.size()) ::send(pair.fd[0], &line[next], 1, MSG_NOSIGNAL);
    ::usleep(100 * 1000);
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(pair.fd[0], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
    }
    closed = n == 0;
  }
  EXPECT_TRUE(closed) << got;
  EXPECT_EQ(got.substr(0, 4), "220 ");
  EXPECT_EQ(got.find("210 "), std::string::npos) << got;
  EXPECT_EQ(process.wait(), 0) << process.err();
}

// A listening socket on 127.0.0.1, port 0.
int listening_socket(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

TEST_F(DictdEndToEnd, SocketsHandedOverAreUsedInsteadOfListening) {
  int port = 0;
  const int fd = listening_socket(&port);
  ASSERT_GE(fd, 0);
  // --listen names a port that is never opened: the handed socket wins.
  ServerProcess process(kNavuDictd, {"--listen", "127.0.0.1:1", "WAVE"}, dir_.path(), {}, -1, fd);
  ::close(fd);
  std::vector<int> ports = process.wait_for_listeners(1);
  ASSERT_EQ(ports, std::vector<int>{port}) << process.err();
  EXPECT_NE(exchange(port, "define wave CPU\r\nquit\r\n").find("150 1 definitions retrieved"),
            std::string::npos);
  EXPECT_EQ(process.stop(SIGTERM), 0) << process.err();

  const std::string activate = find_program("systemd-socket-activate");
  ASSERT_FALSE(activate.empty()) << "systemd-socket-activate is missing (Debian package systemd)";
  // It listens itself and starts the server (in its own place) on the
  // first connection.
  const int free = free_port();
  const std::string where = "127.0.0.1:" + std::to_string(free);
  ServerProcess activated(activate, {"-l", where, kNavuDictd, "WAVE"}, dir_.path());
  ASSERT_TRUE(activated.wait_for_text("Listening on " + where)) << activated.err();
  EXPECT_NE(exchange(free, "show db\r\nquit\r\n").find("110 1 databases present"),
            std::string::npos);
  ports = activated.wait_for_listeners(1);
  EXPECT_EQ(ports, std::vector<int>{free}) << activated.err();
  EXPECT_EQ(activated.stop(SIGTERM), 0) << activated.err();
}

// --stdio lets the peer of standard input in as a listener would: a
// network client must be in the allowed ranges (or gets 530), a local one
// (a Unix socket, as in the tests above) always may.
TEST_F(DictdEndToEnd, StdioChecksThePeerOfStandardInputAgainstAllow) {
  int port = 0;
  const int listener = listening_socket(&port);
  ASSERT_GE(listener, 0);
  struct Case {
    const char* source;
    std::vector<std::string> allow;
    bool served;
  };
  const Case cases[] = {
      {"127.0.0.1", {"--allow", "127.0.0.2"}, false},
      {"127.0.0.2", {"--allow", "127.0.0.2"}, true},
      {"127.0.0.1", {}, true},  // loopback, allowed by default
      {"127.0.0.3", {"--allow", "10.0.0.0/8", "--allow", "::1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.allow.empty() ? "" : " --allow " + c.allow[1]));
    Client client(c.source, port);
    ASSERT_TRUE(client.connected());
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    std::vector<std::string> args = c.allow;
    args.insert(args.end(), {"--stdio", "WAVE"});
    ServerProcess process(kNavuDictd, args, dir_.path(), {}, accepted);
    ::close(accepted);
    client.send("define wave CPU\r\nquit\r\n");
    const std::string got = client.read_to_end();
    if (c.served) {
      EXPECT_NE(got.find("\r\n150 1 definitions retrieved\r\n"), std::string::npos) << got;
      EXPECT_TRUE(got.ends_with("221 bye\r\n")) << got;
    } else {
      EXPECT_EQ(got, "530 access denied\r\n");
    }
    EXPECT_EQ(process.wait(), 0) << process.err();
  }
  ::close(listener);

  const std::string activate = find_program("systemd-socket-activate");
  ASSERT_FALSE(activate.empty()) << "systemd-socket-activate is missing (Debian package systemd)";
  // One server per connection, on standard input and output.
  const int free = free_port();
  const std::string where = "127.0.0.1:" + std::to_string(free);
  ServerProcess activated(activate,
                          {"--accept", "--inetd", "-l", where, kNavuDictd, "--stdio", "--allow",
                           "127.0.0.2", "WAVE"},
                          dir_.path());
  ASSERT_TRUE(activated.wait_for_text("Listening on " + where)) << activated.err();
  EXPECT_EQ(exchange(free, "define wave CPU\r\nquit\r\n"), "530 access denied\r\n");
  Client allowed("127.0.0.2", free);
  allowed.send("define wave CPU\r\nquit\r\n");
  EXPECT_NE(allowed.read_to_end().find("\r\n150 1 definitions retrieved\r\n"), std::string::npos)
      << allowed.received() << activated.err();
  activated.stop(SIGTERM);  // it ends by the signal
}

// ---------------------------------------------------------------------------
// Emacs.

const char kEmacsScript[] = R"EL(
(require 'dictionary)
(setq dictionary-server "127.0.0.1"
      dictionary-port (string-to-number (getenv "DICT_PORT"))
      dictionary-use-single-buffer t)
(defmacro step (label &rest body)
  `(condition-case err
       (progn ,@body
              (princ (format "----- %s -----\n%s\n" ,label
                             (with-current-buffer "*Dictionary*"
                               (buffer-substring-no-properties (point-min) (point-max))))))
     (error (princ (format "----- %s -----\nerror: %s\n" ,label (error-message-string err))))))
(step "define" (dictionary-search "CPU" "*"))
(step "dots" (dictionary-search ".NET" "wave"))
(step "suggestions" (dictionary-search "ｃｐｕ" "*"))
(step "prefix" (let ((dictionary-default-strategy "prefix")) (dictionary-new-matching "キ")))
(step "prefix in either case" (let ((dictionary-default-strategy "prefix")) (dictionary-new-matching "c")))
(step "databases" (dictionary-select-dictionary))
(step "strategies" (dictionary-select-strategy))
(step "information" (dictionary-display-more-info '("wave" . "WAVE")))
(step "unknown database" (dictionary-search "cpu" "nosuch"))
)EL";

// The text Emacs printed for one step.
std::string emacs_step(const std::string& out, const std::string& label) {
  const std::string head = "----- " + label + " -----\n";
  std::size_t at = out.find(head);
  if (at == std::string::npos) return "(step missing)";
  at += head.size();
  std::size_t end = out.find("\n----- ", at);
  return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(DictdEndToEnd, EmacsDictionaryLooksWordsUp) {
  const std::string emacs = find_program("emacs");
  ASSERT_NE(emacs, "") << "emacs is not installed";
  auto server = start({"--idle-timeout", "5"});
  write_file(dir_.file("test.el"), kEmacsScript);
  Command command;
  command.program = emacs;
  command.argv = {"emacs", "--batch", "-Q", "-l", dir_.file("test.el")};
  command.environment = {"HOME=" + dir_.path(), "DICT_PORT=" + std::to_string(port4_),
                         "LANG=C.UTF-8"};
  command.directory = dir_.path();
  command.hang_limit_seconds = 60;
  Outcome outcome = run_command(command);
  ASSERT_TRUE(outcome.exited) << outcome.err;
  const std::string& out = outcome.out;
  struct Case {
    const char* step;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"define", {"From ＷＡＶＥ見本 [wave]:", "#CPU", "→{プロセッサ}"}},
      {"dots", {"..NET Framework"}},  // Emacs shows the doubled dot
      {"suggestions", {"CPU", "cpu"}},
      {"prefix", {"キー"}},
      {"prefix in either case", {"CPU", "cpu"}},
      {"databases", {"wave", "ＷＡＶＥ見本", "misc"}},
      {"strategies", {"Match prefixes, ASCII letters in either case\n", "Match prefixes, folding width, kana and case\n"}},
      {"information", {"File: WAVE.DIC"}},
      {"unknown database", {"error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string text = emacs_step(out, c.step);
    for (const std::string& shown : c.shown) {
      EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n---\n" << text;
    }
  }
  EXPECT_EQ(emacs_step(out, "define").find("error:"), std::string::npos);
  EXPECT_EQ(server->stop(SIGTERM), 0) << server->err();
}

// ---------------------------------------------------------------------------
// Next to dictd.

// The shape of a reply: each status line's code (with the count of the
// codes that carry one), and for each text "T" with "M" in front when it
// begins with an empty line (the MIME header). Every line must end in
// CR LF and every text with "."; a break of that shows as "BROKEN".
std::vector<std::string> shape(const std::string& reply) {
  std::vector<std::string> found;
  bool in_text = false;
  bool first_text_line = false;
  std::size_t at = 0;
  while (at < reply.size()) {
    std::size_t end = reply.find("\r\n", at);
    if (end == std::string::npos) {
      found.push_back("BROKEN: no CR LF at the end");
      break;
    }
    const std::string line = reply.substr(at, end - at);
    at = end + 2;
    if (line.find('\n') != std::string::npos) found.push_back("BROKEN: a bare line feed");
    if (in_text) {
      if (first_text_line) found.push_back(line.empty() ? "M" : "T");
      first_text_line = false;
      if (line == ".") in_text = false;
      continue;
    }
    const std::string code = line.substr(0, 3);
    const bool counted = code == "110" || code == "150" || code == "152";
    found.push_back(counted ? line.substr(0, line.find(' ', 4)) : code);
    in_text = code == "110" || code == "111" || code == "112" || code == "113" ||
              code == "114" || code == "151" || code == "152";
    first_text_line = in_text;
  }
  if (in_text) found.push_back("BROKEN: a text without its end");
  return found;
}

TEST_F(DictdEndToEnd, FramingAndCodesMatchDictdServingTheSameEntries) {
  const std::string dictd = find_program("dictd");
  const std::string dictfmt = find_program("dictfmt");
  ASSERT_NE(dictd, "") << "dictd is not installed";
  ASSERT_NE(dictfmt, "") << "dictfmt is not installed";
  // The reference database, from the same entries.
  write_file(dir_.file("wave.txt"), dictfmt_source(kWaveEntries));
  // dictfmt reads its source on standard input: run it through sh.
  Command format;
  format.environment = {"LANG=C.UTF-8"};
  format.directory = dir_.path();
  format.program = "/bin/sh";
  format.argv = {"sh", "-c", "\"$0\" --utf8 -c5 -s \"$1\" -u file:///wave.txt wave < wave.txt",
                 dictfmt, kWaveTitle};
  Outcome formatted = run_command(format);
  ASSERT_EQ(formatted.exit_status, 0) << formatted.err;
  for (const char* file : {"wave.dict", "wave.index"}) ::chmod(dir_.file(file).c_str(), 0644);
  write_file(dir_.file("dictd.conf"), "access { allow inetd }\ndatabase wave { data \"" +
                                          dir_.file("wave.dict") + "\" index \"" +
                                          dir_.file("wave.index") + "\" }\n");
  ::chmod(dir_.file("dictd.conf").c_str(), 0644);

  const std::string script =
      "client \"navu e2e\"\r\n"
      "show db\r\n"
      "show strat\r\n"
      "define wave \"CPU\"\r\n"
      "define * \"キー\"\r\n"
      "define wave \"nothing\"\r\n"
      "match wave prefix \"キ\"\r\n"
      "match wave exact \"カード\"\r\n"
      "match wave exact \"nothing\"\r\n"
      "match nosuch exact x\r\n"
      "match wave nosuch x\r\n"
      "define nosuch x\r\n"
      "show info wave\r\n"
      "show info nosuch\r\n"
      "show server\r\n"
      "status\r\n"
      "help\r\n"
      "\r\n"
      "option mime\r\n"
      "define wave \"カード\"\r\n"
      "match wave prefix \"キ\"\r\n"
      "show db\r\n"
      "frob\r\n"
      "define * \"it\"s \\x\"\r\n"
      "define wave\r\n"
      "quit\r\n";

  SocketPair reference;
  ServerProcess dictd_process(dictd, {"-c", dir_.file("dictd.conf"), "--locale", "C.UTF-8", "-i"},
                              dir_.path(), {}, reference.fd[1]);
  reference.close_theirs();
  const std::string expected = reference.talk(script);
  dictd_process.wait();
  ASSERT_EQ(expected.substr(0, 4), "220 ") << expected << dictd_process.err();

  SocketPair ours;
  ServerProcess navu_process(kNavuDictd, {"--stdio", "WAVE"}, dir_.path(), {}, ours.fd[1]);
  ours.close_theirs();
  const std::string got = ours.talk(script);
  EXPECT_EQ(navu_process.wait(), 0);

  // dictd lists twelve strategies of its own; navu-dictd has six.
  std::vector<std::string> expected_shape = shape(expected);
  std::vector<std::string> got_shape = shape(got);
  EXPECT_EQ(got_shape, expected_shape) << "navu-dictd:\n" << got << "\ndictd:\n" << expected;
}

}  // namespace
}  // namespace navu::testing

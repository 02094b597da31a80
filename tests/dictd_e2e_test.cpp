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

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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
      {"a strategy: match, then define every key", {"-s", "prefix", "キ"}, 0,
       {"#キー (1)\n  キーボードのボタン。", "#キー (2)\n  鍵。→{キー} (1)"}},
      {"the first database with a match", {"-d", "!", "cpu"}, 0,
       {"1 definition found", "[misc]"}},
      {"every database", {"-d", "*", "cpu"}, 0, {"[misc]"}},
      {"dot-stuffing undone", {"-d", "wave", ".NET"}, 0, {"\n  .NET Framework の略。\n  .\n"}},
      {"OPTION MIME", {"-M", "カード"}, 0, {"厚紙の札。"}},
      {"databases", {"-D"}, 0, {" wave       ＷＡＶＥ見本", " misc       Misc English words"}},
      {"strategies", {"-S"}, 0, {" exact ", " prefix ", " fuzzy ", " fuzzyprefix ", " text ", " fuzzytext "}},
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

// Offers `bytes` to every reader that opens the FIFO at `path` until
// `done` says so or the deadline passes: each open gets the bytes once.
void feed_fifo(const std::string& path, const std::string& bytes, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // Without a reader waiting, a non-blocking open fails (ENXIO).
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
    ::usleep(10 * 1000);
  }
}

// A search that cannot go on (its dictionary is a FIFO nobody writes to)
// holds up no other session. SIGTERM then lets it finish: when the
// dictionary comes, it is answered, then told 421, and the server exits 0.
TEST_F(DictdEndToEnd, ASlowSearchHoldsUpNoOtherSessionAndIsFinishedAfterSigterm) {
  const std::string fifo = dir_.file("SLOW.DIC");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dictionary =
      navu_dictionary("slow", {{"late", "late", {"it arrived at last"}}});
  // The start-up read of its preamble gets the dictionary at once.
  const int keeper = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(keeper, 0);
  ASSERT_EQ(::write(keeper, dictionary.data(), dictionary.size()),
            static_cast<ssize_t>(dictionary.size()));
  auto server = start({}, {"SLOW", "WAVE"});
  ::close(keeper);

  Client slow(port4_);
  slow.send("match slow text arrived\r\n");
  slow.read_until("\r\n");  // the banner
  // Once its search waits to open the FIFO, take the writing end and send
  // nothing: the search then waits to read.
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
    writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) ::usleep(10 * 1000);
  }
  ASSERT_GE(writer, 0) << "the search never opened its dictionary";
  // Another session is answered meanwhile.
  const std::string quick = exchange(port4_, "define wave CPU\r\nquit\r\n");
  EXPECT_NE(quick.find("151 \"CPU\" wave"), std::string::npos) << quick;
  EXPECT_EQ(slow.read_until_for("152 ", 100).find("152 "), std::string::npos) << slow.received();
  // Told to stop, the server takes no new client, but finishes the search.
  ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
  bool refused = false;
  for (int attempt = 0; attempt < 200 && !refused; ++attempt) {
    refused = !Client(port4_).connected();
    if (!refused) ::usleep(10 * 1000);
  }
  ASSERT_TRUE(refused) << "still accepting after SIGTERM";
  // The dictionary comes: once for the search's look at the preamble, and
  // again whenever it opens the file anew.
  ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) & ~O_NONBLOCK);
  EXPECT_EQ(::write(writer, dictionary.data(), dictionary.size()),
            static_cast<ssize_t>(dictionary.size()));
  ::close(writer);
  feed_fifo(fifo, dictionary, [&] {
    return slow.read_until_for("\r\n.\r\n250 ok", 0).find("152 ") != std::string::npos;
  });
  EXPECT_TRUE(slow.read_to_end().ends_with(
      "152 1 matches found\r\nslow \"late\"\r\n.\r\n250 ok\r\n"
      "421 server shutting down at operator request\r\n"))
      << slow.received();
  EXPECT_EQ(server->wait(), 0) << server->err();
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
  EXPECT_NE(matched.find("\r\n250 ok\r\n250 ok - using MIME headers\r\n152 1 matches found\r\n"
                         "\r\nwave \"CPU\"\r\n.\r\n250 ok\r\n"),
            std::string::npos)
      << matched;
  EXPECT_NE(defined.find("250 ok - using MIME headers\r\n150 1 definitions retrieved\r\n"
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
  Client first(port4_);
  EXPECT_EQ(first.read_until("\r\n").substr(0, 4), "220 ");
  // A second client from 127.0.0.1 is one too many for that address...
  EXPECT_EQ(exchange(port4_, "define * CPU\r\n"), "420 server temporarily unavailable\r\n");
  Outcome busy = dict({"CPU"});
  EXPECT_EQ(busy.exit_status, 31) << busy.out << busy.err;
  // ...but ::1 is another address, until the total is reached.
  Client second(port6_, true);
  EXPECT_EQ(second.read_until("\r\n").substr(0, 4), "220 ");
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

TEST_F(DictdEndToEnd, StartUpRefusesBadCommandLinesAndDictionaries) {
  write_file(dir_.file("wave"), navu_dictionary("another wave", {}));
  write_file(dir_.file("NOTADICT.TXT"), "#no preamble\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the first line of standard error
  };
  const Case cases[] = {
      {{"--frob", "WAVE"}, 2, "navu-dictd: unknown option \"--frob\""},
      {{}, 2, "navu-dictd: no dictionary given"},
      {{"NOSUCH"}, 1, "navu-dictd: cannot open the dictionary \"NOSUCH\" (nor \"NOSUCH.DIC\")"},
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
    EXPECT_EQ(err.substr(0, err.find('\n')), c.message);
    EXPECT_EQ(err.find("listening"), std::string::npos);
  }
  ServerProcess help(kNavuDictd, {"--help"}, dir_.path());
  EXPECT_EQ(help.wait(), 0);
  ServerProcess version(kNavuDictd, {"--version"}, dir_.path());
  EXPECT_EQ(version.wait(), 0);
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
  // Apart from that entry and the file's size, the sessions are the same.
  EXPECT_NE(shift_jis.find("\r\n151 \"カード\" wave \"ＷＡＶＥ見本\"\r\n"), std::string::npos);
  auto without_size = [](std::string text) {
    const std::size_t size = text.find("Size: ");
    if (size != std::string::npos) text.erase(size, text.find("\r\n", size) - size);
    return text;
  };
  const std::size_t cafe_answer = utf8.rfind("150 1 definitions retrieved\r\n", at);
  ASSERT_NE(cafe_answer, std::string::npos);
  const std::size_t cafe_end = utf8.find("250 ok", at);
  ASSERT_NE(cafe_end, std::string::npos);
  utf8.replace(cafe_answer, cafe_end + 8 - cafe_answer, "552 no match\r\n");
  EXPECT_EQ(without_size(utf8), without_size(shift_jis));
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
  if (activate.empty()) GTEST_SKIP() << "systemd-socket-activate is not installed";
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
      {"databases", {"wave", "ＷＡＶＥ見本", "misc"}},
      {"strategies", {"Match prefixes\n", "Match prefixes, folding width, kana and case\n"}},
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

// SPDX-License-Identifier: MIT
// navu-export's dictd databases served by dictd on a loopback port and
// asked with dict: DEFINE of every key (ASCII keys in either letter case)
// and every reading gives the lines navu-utf8 prints, MATCH prefix finds
// the keys, and SHOW DB and SHOW INFO give the title and description.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <clocale>
#include <cwchar>
#include <cwctype>

#include "dictd/dictd_harness.h"
#include "export/export_support.h"
#include "process.h"

namespace navu::testing {
namespace {

std::string ascii_case(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// One definition as dict -f prints it: its database and its lines.
struct Definition {
  std::string database;
  std::vector<std::string> lines;
};

// dict -f: a "N definitions found" line per word, then per definition a
// line "HOST TAB PORT TAB DATABASE TAB TITLE" and its lines indented by two
// blanks. The word a definition answers is the one asked in turn.
std::vector<std::vector<Definition>> definitions(const std::string& out, std::size_t words) {
  std::vector<std::vector<Definition>> all;
  for (const std::string& line : split_lines(out)) {
    if (line.find(" definition") != std::string::npos && line.find(" found") != std::string::npos &&
        line[0] >= '0' && line[0] <= '9') {
      all.emplace_back();
    } else if (line.rfind("127.0.0.1\t", 0) == 0 && !all.empty()) {
      const std::size_t db = line.find('\t', line.find('\t') + 1) + 1;
      all.back().push_back({line.substr(db, line.find('\t', db) - db), {}});
    } else if (!all.empty() && !all.back().empty() && line.rfind("  ", 0) == 0) {
      all.back().back().lines.push_back(line.substr(2));
    }
  }
  EXPECT_LE(all.size(), words);
  return all;
}

// The line as navu-utf8 prints it: a link's braces taken off again.
std::string without_link(const std::string& line, const std::set<std::string>& keys) {
  const std::size_t arrow = line.find("→{");
  if (arrow == std::string::npos) return line;
  const std::size_t open = arrow + std::string("→").size();
  const std::size_t close = line.find('}', open);
  if (close == std::string::npos) return line;
  const std::string target = line.substr(open + 1, close - open - 1);
  EXPECT_TRUE(keys.count(target)) << "a link to no key: " << target;
  return line.substr(0, open) + target + line.substr(close + 1);
}

class DictdExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    dictd_ = find_program("dictd");
    ASSERT_NE(dictd_, "") << "dictd is not installed";
    ASSERT_NE(find_program("dict"), "") << "the dict client is not installed";
    ::chmod(dir_.path().c_str(), 0755);  // dictd reads the files as its own user
  }

  // dictd on a port of its own on 127.0.0.1, serving `conf`.
  void start(const std::string& conf) {
    port_ = free_port();
    server_ = std::make_unique<ServerProcess>(
        dictd_,
        std::vector<std::string>{"-c", conf, "--locale", "C.UTF-8", "--listen", "127.0.0.1",
                                 "-p", std::to_string(port_), "-d", "nodetach"},
        dir_.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline) {
      Client probe(port_);
      if (probe.connected() && probe.read_until("\r\n").rfind("220 ", 0) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "dictd did not answer: " << server_->err();
  }

  // Runs dict with each argument list, several at once: dictd takes tens
  // of milliseconds over each answer, and the answers are many.
  std::vector<Outcome> dict_all(const std::vector<std::vector<std::string>>& runs) {
    std::vector<Outcome> outcomes(runs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      threads.emplace_back([&, i] { outcomes[i] = dict(runs[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    return outcomes;
  }

  Outcome dict(const std::vector<std::string>& args) {
    Command command;
    command.program = find_program("dict");
    command.argv = {"dict", "-f", "-h", "127.0.0.1", "-p", std::to_string(port_)};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.environment = {"HOME=" + dir_.path(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    command.directory = dir_.path();
    command.hang_limit_seconds = 60;
    return run_command(command);
  }

  // dictd ends on SIGTERM with the status 128 + 15.
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->stop(SIGTERM), 128 + SIGTERM) << server_->err();
    }
  }

  TempDir dir_;
  std::string dictd_;
  int port_ = -1;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(DictdExport, DefineAndMatchThroughDictdGiveNavuUtf8sLines) {
  struct Database {
    Fixture fixture;
    std::string name;
    Expected expected;
    std::vector<std::string> left_out;
  };
  std::vector<Database> databases;
  std::string conf = "access { allow 127.0.0.1 }\n";
  for (const Fixture& fixture : export_fixtures(2)) {
    write_file(dir_.file(fixture.file), fixture.bytes);
    const Outcome exported =
        run_export(dir_.path(), {"-f", "dictd", "-o", "db", "--json", fixture.file});
    ASSERT_EQ(exported.exit_status, 0) << fixture.name << ": " << exported.err;
    const nlohmann::json report = nlohmann::json::parse(exported.out);
    if (fixture.links >= 0) {
      EXPECT_EQ(report["links"], fixture.links) << fixture.name;
    }
    Database database{fixture, report["dictionary"], expected_articles(dir_.path(), fixture.file), {}};
    for (const auto& item : report["left_out"]) database.left_out.push_back(item["headword"]);
    conf += report["dictd_conf"].get<std::string>() + "\n";
    databases.push_back(std::move(database));
  }
  ::chmod(dir_.file("db").c_str(), 0755);
  write_file(dir_.file("dictd.conf"), conf);
  start(dir_.file("dictd.conf"));

  for (const Database& database : databases) {
    SCOPED_TRACE(database.fixture.name);
    const std::set<std::string> keys(database.expected.keys.begin(), database.expected.keys.end());
    // Every key, and ASCII keys also in capitals and in small letters.
    // A DICT command line holds 1024 bytes at most: longer keys cannot be
    // asked for.
    std::vector<std::pair<std::string, std::string>> asked;  // word, key it must find
    for (const std::string& key : database.expected.keys) {
      if (key.size() > 1000) continue;
      const std::vector<std::string>& lines = database.expected.articles.at(key);
      const bool left_out = std::find(database.left_out.begin(), database.left_out.end(),
                                      lines[0]) != database.left_out.end();
      if (left_out) continue;
      asked.emplace_back(key, key);
      if (ascii_case(key, true) != key) asked.emplace_back(ascii_case(key, true), key);
      if (ascii_case(key, false) != key) asked.emplace_back(ascii_case(key, false), key);
    }
    for (const auto& [reading, reading_keys] : database.expected.readings) {
      asked.emplace_back(reading, reading_keys[0]);
    }
    // In batches of words, asked side by side.
    constexpr std::size_t kBatch = 24;
    std::vector<std::vector<std::string>> runs;
    for (std::size_t i = 0; i < asked.size(); i += kBatch) {
      runs.push_back({"-d", database.name});
      for (std::size_t j = i; j < std::min(asked.size(), i + kBatch); ++j) {
        runs.back().push_back(asked[j].first);
      }
    }
    std::vector<std::vector<Definition>> answers;
    for (const Outcome& outcome : dict_all(runs)) {
      for (auto& answer : definitions(outcome.out, kBatch)) answers.push_back(std::move(answer));
    }
    ASSERT_EQ(answers.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const auto& [word, key] = asked[i];
      bool found = false;
      for (const Definition& definition : answers[i]) {
        EXPECT_EQ(definition.database, database.name);
        std::vector<std::string> lines;
        for (const std::string& line : definition.lines) lines.push_back(without_link(line, keys));
        // dict prints the article's last line feed as an empty line.
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        found = found || lines == database.expected.articles.at(key);
      }
      EXPECT_TRUE(found) << "DEFINE " << word << " (the key " << key << ")";
    }
    // Left out only what dictd could not look up: keys without a letter or
    // digit.
    for (const std::string& headword : database.left_out) {
      EXPECT_EQ(headword.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                std::string::npos)
          << headword;
    }

    // MATCH prefix, by the first character of each key that is a letter or
    // a digit (what dictd folds others to is nothing).
    std::set<std::string> prefixes;
    for (const std::string& key : database.expected.keys) {
      if (key.size() > 1000) continue;
      std::mbstate_t state{};
      wchar_t first = 0;
      const std::size_t size = std::mbrtowc(&first, key.data(), key.size(), &state);
      if (size == 0 || size > 4 || !std::iswalnum(static_cast<wint_t>(first))) continue;
      prefixes.insert(key.substr(0, size));
    }
    std::set<std::string> matched;
    std::vector<std::string> match_args = {"-m", "-s", "prefix", "-d", database.name};
    match_args.insert(match_args.end(), prefixes.begin(), prefixes.end());
    for (const Outcome& match : dict_all({match_args})) {
      for (const std::string& line : split_lines(match.out)) {
        const std::size_t last = line.rfind('\t');
        if (line.rfind("127.0.0.1\t", 0) == 0 && last != std::string::npos) {
          matched.insert(line.substr(last + 1));
        }
      }
    }
    for (const std::string& key : database.expected.keys) {
      bool asked_for = false;
      for (const std::string& prefix : prefixes) asked_for |= key.rfind(prefix, 0) == 0;
      if (asked_for && std::find(database.left_out.begin(), database.left_out.end(),
                                 database.expected.articles.at(key)[0]) == database.left_out.end()) {
        // dict shows MATCH answers without tabs; a key with one shows blanks.
        std::string shown = key;
        std::replace(shown.begin(), shown.end(), '\t', ' ');
        EXPECT_TRUE(matched.count(shown)) << "MATCH prefix did not bring up " << key;
      }
    }
  }

  // The databases' titles and the sample's description.
  const Outcome list = dict({"-D"});
  EXPECT_NE(list.out.find("wave\tＷＡＶＥ辞書　navu の見本辞書"), std::string::npos) << list.out;
  const Outcome info = dict({"-i", "wave"});
  EXPECT_NE(info.out.find("計算機の用語と日常の言葉を少しだけ集めた、小さな辞書です。"), std::string::npos)
      << info.out;
}

TEST_F(DictdExport, TheIndexIsSortedByBytesWithHeaderEntries) {
  write_file(dir_.file("WAVE.DIC"), read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC"));
  const Outcome exported = run_export(dir_.path(), {"-f", "dictd", "--url", "http://example.org/wave", "WAVE"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  const std::vector<std::string> lines = split_lines(read_file(dir_.file("wave.index")));
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> folded;
  std::set<std::string> names;
  for (const std::string& line : lines) {
    const std::size_t tabs = std::count(line.begin(), line.end(), '\t');
    EXPECT_TRUE(tabs == 2 || tabs == 3) << line;
    folded.push_back(line.substr(0, line.find('\t')));
    names.insert(folded.back());
  }
  EXPECT_TRUE(std::is_sorted(folded.begin(), folded.end()));
  for (const char* header : {"00databaseutf8", "00databaseshort", "00databaseinfo", "00databaseurl"}) {
    EXPECT_TRUE(names.count(header)) << header;
  }
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"WAVE.DIC", "wave.dict.dz", "wave.index"}));
}

}  // namespace
}  // namespace navu::testing

// SPDX-License-Identifier: MIT
// Allocation failures, one at a time, for representative runs. Each run is
// first made without a failure, which gives its output and the number K of
// its allocations; then it is made once for every N from 1 to K with the
// N-th allocation failing. When an allocation fails, the piece of work that
// needed it (a word's whole look-up, one dictionary, one collected
// reference, one line search) is skipped without a message and the run goes
// on; only the copy of the search word (allocation 1) is reported, with exit
// status 255. So for every N the run must end normally with status 0, leave
// nothing allocated, and write exactly the output of the undisturbed run
// with at most one such piece of work taken out. Each scenario lists those
// outcomes, built from the pieces of its undisturbed output.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

struct Report {
  unsigned long allocations = 0;
  int failed = -1;
  unsigned long outstanding = 0;
  bool read = false;
};

Report read_report(const std::string& path) {
  Report r;
  r.read = std::sscanf(read_file(path).c_str(), "allocations=%lu failed=%d outstanding=%lu",
                       &r.allocations, &r.failed, &r.outstanding) == 3;
  return r;
}

// An outcome that one skipped piece of work may leave.
struct Allowed {
  std::string what;
  std::string out;
  std::string err;
};

struct Scenario {
  std::vector<std::string> args;  // UTF-8, passed in Shift_JIS
  std::string out;                // the undisturbed run's output
  std::string err;
  std::vector<Allowed> skips;
  // Skips that some N must produce: each stands for an allocation that the
  // rules give that piece of work (a word's line buffer, a dictionary's
  // path, a reference's node).
  std::vector<std::string> required;
};

// One part of a run's output that goes away as a whole when the piece of
// work that writes it is skipped: a dictionary's header and entries, or its
// not-found message.
struct Part {
  std::string what;
  std::string out;
  std::string err;
};

// The undisturbed output of the parts in order, and the outcomes of
// skipping any one of them or all of them (the word).
void add_parts(Scenario* s, const std::vector<Part>& parts) {
  for (const Part& p : parts) {
    s->out += p.out;
    s->err += p.err;
  }
  for (std::size_t skipped = 0; skipped < parts.size(); ++skipped) {
    Allowed a{parts[skipped].what + " skipped", "", ""};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i == skipped) continue;
      a.out += parts[i].out;
      a.err += parts[i].err;
    }
    s->skips.push_back(a);
  }
  s->skips.push_back({"the word skipped", "", ""});
}

std::string shown(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes.substr(0, 600)) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else if (c == '\n') {
      s += "\\n\n";
    } else {
      char e[8];
      std::snprintf(e, sizeof e, "\\x%02X", c);
      s += e;
    }
  }
  if (bytes.size() > 600) s += "...";
  return s;
}

void run_scenario(const TempDir& dir, const Scenario& s) {
  const std::string report = dir.file("allocation-report.txt");
  auto faulty = [&](unsigned long n) {
    write_file(report, "");
    std::vector<std::string> env = {"NAVU_ALLOCATION_REPORT=" + report};
    if (n > 0) env.push_back("NAVU_FAIL_ALLOCATION=" + std::to_string(n));
    return run_faulty(dir.path(), s.args, env);
  };

  // Undisturbed: navu itself, and navu_faulty without a failure.
  {
    SCOPED_TRACE("navu, undisturbed");
    expect_outcome(run_navu(dir.path(), s.args), s.out, s.err);
  }
  Outcome counted = faulty(0);
  {
    SCOPED_TRACE("navu_faulty, no failure");
    expect_outcome(counted, s.out, s.err);
  }
  const Report total = read_report(report);
  ASSERT_TRUE(total.read) << read_file(report);
  EXPECT_EQ(total.failed, 0);
  EXPECT_EQ(total.outstanding, 0u);
  const unsigned long k = total.allocations;
  ASSERT_GT(k, 2u);

  {
    SCOPED_TRACE("allocation 1, the search word");
    expect_outcome(faulty(1), "", "not enoght memory\r\n", 255);
    EXPECT_EQ(read_file(report), "allocations=1 failed=1 outstanding=0\n");
  }

  std::set<std::string> seen;
  for (unsigned long n = 2; n <= k; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(k) + " fails");
    Outcome o = faulty(n);
    ASSERT_EQ(o.failure, "");
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(o.exit_status, 0);
    Report r = read_report(report);
    EXPECT_TRUE(r.read) << read_file(report);
    EXPECT_EQ(r.failed, 1) << "the allocation was not made";
    EXPECT_EQ(r.outstanding, 0u) << "blocks left allocated at the end";
    if (o.out == s.out && o.err == s.err) {
      seen.insert("nothing skipped");
      continue;
    }
    bool allowed = false;
    for (const Allowed& a : s.skips) {
      if (o.out == a.out && o.err == a.err) {
        seen.insert(a.what);
        allowed = true;
        break;
      }
    }
    EXPECT_TRUE(allowed) << "output that no skipped piece of work leaves\n"
                         << "standard output:\n" << shown(o.out) << "\nstandard error:\n"
                         << shown(o.err) << "\nundisturbed standard output:\n" << shown(s.out)
                         << "\nundisturbed standard error:\n" << shown(s.err);
  }
  for (const std::string& what : s.required) {
    EXPECT_EQ(seen.count(what), 1u) << "no failing allocation left: " << what;
  }

  {
    SCOPED_TRACE("one past the last allocation");
    expect_outcome(faulty(k + 1), s.out, s.err);
    Report r = read_report(report);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.allocations, k);
    EXPECT_EQ(r.outstanding, 0u);
  }
}

// A chain of references in one dictionary, the only one named: 甲 → 乙 →
// 丙 → 丁 → 戊, with references back to words already in the list. When
// word m is not looked up, or its reference is not collected, the output
// stops before word m. When the dictionary is skipped for word m, no
// dictionary opened for it, so the default WAVE is tried (and is missing).
TEST(AllocationFailureE2eTest, ReferenceChain) {
  TempDir dir;
  const std::vector<std::string> entries = {
      "#甲\n甲の本文→乙\n",
      "#乙\n乙の本文→丙\n戻り→甲\n",
      "#丙\n丙の本文→丁\n",
      "#丁\n丁の本文→戊\n→乙\n",
      "#戊\n終わり→甲\n",
  };
  std::string text = "参照の鎖\n-\n";
  for (const std::string& e : entries) text += e;
  write_file(dir.file("D.DIC"), dos_file(text));

  Scenario s;
  s.args = {"/J", "甲", "D.DIC"};
  std::vector<std::string> blocks;
  for (const std::string& e : entries) blocks.push_back(header("D.DIC") + dos(e));
  for (std::size_t m = 0; m < blocks.size(); ++m) {
    std::string before;
    for (std::size_t i = 0; i < m; ++i) before += blocks[i];
    const std::string word = std::to_string(m);
    s.skips.push_back({"stopped before word " + word, before, ""});
    s.skips.push_back({"dictionary skipped for word " + word, before, not_found("WAVE")});
    s.required.push_back("stopped before word " + word);
    s.required.push_back("dictionary skipped for word " + word);
  }
  for (const std::string& b : blocks) s.out += b;
  run_scenario(dir, s);
}

// Full text over two dictionaries: matches through a headword, through a
// body line (also the third one), through two body lines. The plain line
// search needs no memory, so only whole dictionaries and the word can go.
TEST(AllocationFailureE2eTest, FullText) {
  TempDir dir;
  const std::string t1 =
      "#ネコ\n猫のこと\n"
      "#イヌ\n犬。ネコと仲が悪い\n"
      "#トリ\n鳥\n空を飛ぶ\nネコに狙われる\n"
      "#サカナ\nネコの好物\nネコが食べる\n";
  write_file(dir.file("T1.DIC"), dos_file("-\n" + t1 + "#ウシ\n牛\n\nネコの外の行\n#ネコ科\n無関係\n"));
  write_file(dir.file("T2.DIC"), dos_file("前書き ネコ\n-\n#犬\nネコ嫌い\n"));
  Scenario s;
  s.args = {"/T", "ネコ", "T1", "T2"};
  add_parts(&s, {{"T1", header("T1.DIC") + dos(t1), ""},
                 {"T2", header("T2.DIC") + dos("#犬\nネコ嫌い\n"), ""}});
  s.required = {"T1 skipped", "T2 skipped", "the word skipped"};
  run_scenario(dir, s);
}

// Fuzzy full text in one dictionary. A skipped line search takes out the
// entry that only that line made match; the entry with two such lines
// stays. A skipped dictionary makes the default WAVE be tried.
TEST(AllocationFailureE2eTest, FuzzyFullText) {
  TempDir dir;
  const std::string card = "#ｶｰﾄﾞ\n札\n";
  const std::string holder = "#札入れ\nカードを入れる\n";
  const std::string wallet = "#財布\nお金\n小銭\nｶｰﾄﾞも入る\n";
  const std::string name_card = "#名刺\nかーどの一種\nｶｰﾄﾞ\n";
  write_file(dir.file("F.DIC"),
             dos_file("-\n" + card + holder + wallet + name_card + "#紙\nただの紙\n"));
  Scenario s;
  s.args = {"/Z/T", "カード", "F.DIC"};
  const std::string h = header("F.DIC");
  s.out = h + dos(card + holder + wallet + name_card);
  s.skips = {
      {"a line search in 札入れ skipped", h + dos(card + wallet + name_card), ""},
      {"a line search in 財布 skipped", h + dos(card + holder + name_card), ""},
      {"the word skipped", "", ""},
      {"the dictionary skipped: default tried", "", not_found("WAVE")},
  };
  s.required = {"the word skipped", "the dictionary skipped: default tried"};
  run_scenario(dir, s);
}

// A list file with dictionaries that open, missing ones and an empty line.
// WAVE.DIC lies beside them: as dictionaries from the list always open, it
// is never searched, whatever single piece of work is skipped.
TEST(AllocationFailureE2eTest, ListFile) {
  TempDir dir;
  write_file(dir.file("L.LST"), "D1\r\nMISS1\r\n\r\nD2\r\nMISS2\r\n");
  write_file(dir.file("D1.DIC"), dos_file("-\n#CPU\nD1の本文\n"));
  write_file(dir.file("D2.DIC"), dos_file("-\n#CPU\nD2の本文\n#CPUクーラー\n冷やす\n"));
  write_file(dir.file("WAVE.DIC"), dos_file("-\n#CPU\n呼ばれていない辞書\n"));
  Scenario s;
  s.args = {"/@L.LST", "CPU"};
  add_parts(&s, {{"D1", header("D1.DIC") + dos("#CPU\nD1の本文\n"), ""},
                 {"MISS1", "", not_found("MISS1")},
                 {"the empty name", "", not_found("")},
                 {"D2", header("D2.DIC") + dos("#CPU\nD2の本文\n"), ""},
                 {"MISS2", "", not_found("MISS2")}});
  s.required = {"D1 skipped", "MISS1 skipped", "the empty name skipped", "D2 skipped",
                "MISS2 skipped", "the word skipped"};
  run_scenario(dir, s);
}

// The nine standard dictionaries, three of them present (MOE without the
// suffix), with prefix matching.
TEST(AllocationFailureE2eTest, StandardSet) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), dos_file("-\n#CPU\n中央\n#CPUクーラー\n冷やす\n#GPU\n画像\n"));
  write_file(dir.file("INFO.DIC"), dos_file("-\n#GPU\n画像\n"));
  write_file(dir.file("MOE"), dos_file("-\n#CPU時計\n速さ\n"));
  Scenario s;
  s.args = {"/9/A", "CPU"};
  std::vector<Part> parts;
  for (const std::string& name : kStandardNames) {
    if (name == "WAVE") {
      parts.push_back({name, header("WAVE.DIC") + dos("#CPU\n中央\n#CPUクーラー\n冷やす\n"), ""});
    } else if (name == "INFO") {
      parts.push_back({name, "", ""});  // opens, holds no match
    } else if (name == "MOE") {
      parts.push_back({name, header("MOE") + dos("#CPU時計\n速さ\n"), ""});
    } else {
      parts.push_back({name, "", not_found(name)});
    }
  }
  add_parts(&s, parts);
  for (const std::string& name : kStandardNames) {
    if (name != "INFO") s.required.push_back(name + " skipped");
  }
  s.required.push_back("the word skipped");
  run_scenario(dir, s);
}

}  // namespace
}  // namespace navu::testing

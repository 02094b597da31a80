// SPDX-License-Identifier: MIT
// navu-export's Yomitan zip: its layout and every bank held to the
// format's published rules (tests/export/check_yomitan.py, read with
// Python's own zip reader), each term the entry navu-utf8 prints, in file
// order; the same dictionary gives the same bytes, and a changed one
// another revision.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/export_support.h"
#include "process.h"

namespace navu::testing {
namespace {

// The entries navu-utf8 prints, in file order, as the checker expects them.
nlohmann::json expected_entries(const std::string& directory, const std::string& file,
                                const nlohmann::json& report) {
  Command command;
  command.program = NAVU_UTF8_BINARY;
  // The argument list starts with the program's own name and ends with an empty word. The output
  // is read below as one JSON object for each line.
  command.argv = {command.program, "--json", "-a", "-d", file, ""};
  command.directory = directory;
  const Outcome listed = run_command(command);
  nlohmann::json expected;
  expected["entries"] = nlohmann::json::array();
  std::vector<std::string> keys;
  for (const std::string& line : split_lines(listed.out)) {
    const nlohmann::json entry = nlohmann::json::parse(line);
    const std::string key = entry["key"];
    // Entries whose key is empty are left out of both lists, so the count compared with the
    // report's "entries" at the end of the test leaves them out too.
    if (key.empty()) continue;
    // A one-element array to begin with, which the body lines then extend: headword H with body a,
    // b gives [H, a, b].
    nlohmann::json lines = nlohmann::json::array({entry["headword"]});
    for (const auto& body : entry["body"]) lines.push_back(body);
    expected["entries"].push_back(
        {{"key", key}, {"reading", reading_of(entry["headword"])}, {"lines", lines}});
    keys.push_back(key);
  }
  // The same keys again as a flat list, in file order and with repeats kept.
  expected["keys"] = keys;
  (void)report;
  return expected;
}

// Both arguments are paths and must be absolute, since the script runs from "/". The verdict is
// the exit status, 0 for a pass; the caller shows what the script printed when it fails.
Outcome check(const std::string& zip, const std::string& expected) {
  Command command;
  command.program = "/usr/bin/python3";
  command.argv = {"python3", std::string(NAVU_SOURCE_DIR) + "/tests/export/check_yomitan.py", zip,
                  expected};
  command.directory = "/";
  return run_command(command);
}

// For each fixture, exports the dictionary, builds the expected entries, title and description
// from navu-utf8's reading of the same file, and hands both to the Python checker as files.
TEST(YomitanExport, EveryBankKeepsTheFormatsRulesAndHoldsNavuUtf8sEntries) {
  for (const Fixture& fixture : export_fixtures(2)) {
    SCOPED_TRACE(fixture.name);
    TempDir dir;
    write_file(dir.file(fixture.file), fixture.bytes);
    const Outcome exported =
        run_export(dir.path(), {"-f", "yomitan", "-o", "out", "--json", fixture.file});
    // A failed export leaves no report to parse, so the whole test stops here, later fixtures
    // included.
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    const nlohmann::json report = nlohmann::json::parse(exported.out);
    // A negative count marks a fixture that states no number of links.
    if (fixture.links >= 0) {
      EXPECT_EQ(report["links"], fixture.links);
    }
    // Given a directory name for -o, the export names the zip after the dictionary: a dictionary
    // reported as X gives out/X.zip. The report's paths are relative to the directory of the run.
    const std::string zip = dir.file("out/" + report["dictionary"].get<std::string>() + ".zip");
    ASSERT_EQ(report["files"], nlohmann::json::array({"out/" + report["dictionary"].get<std::string>() + ".zip"}));
    nlohmann::json expected = expected_entries(dir.path(), fixture.file, report);
    // The title and description: the preamble's, as navu-utf8 -l shows the
    // title.
    Command list;
    list.program = NAVU_UTF8_BINARY;
    list.argv = {list.program, "-l", "--json", fixture.file};
    list.directory = dir.path();
    const std::string title = nlohmann::json::parse(run_command(list).out)["title"];
    // A dictionary without a title is expected to go by its reported name.
    expected["title"] = title.empty() ? report["dictionary"].get<std::string>() : title;
    expected["description"] = "";
    // Fixtures not named in these branches must have an empty description. The RANDOM test is by
    // prefix, so it covers every fixture whose file name starts that way.
    if (fixture.file == "WAVE.DIC") {
      expected["description"] =
          "計算機の用語と日常の言葉を少しだけ集めた、小さな辞書です。\n"
          "見出し行は「#」で始まり、本文は空行か次の見出し行までです。\n"
          "「→」の後ろの言葉は /J で続けて引けます。";
    } else if (fixture.file.rfind("RANDOM", 0) == 0) {
      expected["description"] = "説明の行";
    } else if (fixture.file == "UTF8.DIC") {
      expected["description"] = "notes";
    }
    write_file(dir.file("expected.json"), expected.dump());
    const Outcome checked = check(zip, dir.file("expected.json"));
    EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
    EXPECT_EQ(report["entries"], expected["entries"].size());
  }
}

TEST(YomitanExport, BanksHoldTenThousandTermsAtMost) {
  TempDir dir;
  // 23456 entries fill two banks and leave a remainder: 10000 + 10000 + 3456.
  write_file(dir.file("MANY.DIC"), random_dictionary(5, 23456));
  const Outcome exported = run_export(dir.path(), {"-f", "yomitan", "-o", "many.zip", "--json", "MANY.DIC"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  Command command;
  command.program = "/usr/bin/python3";
  // The names are taken in the archive's own order, so the expected line also fixes the order in
  // which the banks are stored.
  command.argv = {"python3", "-c",
                  "import json, sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "print(' '.join(f'{n}:{len(json.loads(z.read(n)))}' for n in z.namelist()"
                  " if n.startswith('term_bank')))",
                  dir.file("many.zip")};
  command.directory = "/";
  EXPECT_EQ(run_command(command).out,
            "term_bank_1.json:10000 term_bank_2.json:10000 term_bank_3.json:3456\n");
}

TEST(YomitanExport, TheSameDictionaryGivesTheSameBytesAndAChangedOneAnotherRevision) {
  TempDir dir;
  const std::string sample = read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC");
  write_file(dir.file("WAVE.DIC"), sample);
  ASSERT_EQ(run_export(dir.path(), {"-f", "yomitan", "-o", "a.zip", "WAVE"}).exit_status, 0);
  // The second run differs only in its output name and -j 3, neither of which may change a byte of
  // the zip.
  ASSERT_EQ(run_export(dir.path(), {"-f", "yomitan", "-o", "b.zip", "-j", "3", "WAVE"}).exit_status, 0);
  const std::string first = read_file(dir.file("a.zip"));
  // Two empty files would compare equal and prove nothing.
  ASSERT_FALSE(first.empty());
  // Compared as a plain bool, so a failure doesn't print two binary archives.
  EXPECT_TRUE(first == read_file(dir.file("b.zip")));
  // One character of one entry changed.
  std::string changed = sample;
  const std::size_t at = changed.find("Central");
  // Without a match, the index below would be far out of range.
  ASSERT_NE(at, std::string::npos);
  // Only the case of one letter changes and the size stays the same, so the revision has to depend
  // on the content.
  changed[at] = 'c';
  // Written under the same name, so the dictionary's name can't account for a new revision.
  write_file(dir.file("WAVE.DIC"), changed);
  ASSERT_EQ(run_export(dir.path(), {"-f", "yomitan", "-o", "c.zip", "WAVE"}).exit_status, 0);
  Command revision;
  revision.program = "/usr/bin/python3";
  revision.argv = {"python3", "-c",
                   "import json, sys, zipfile\n"
                   "print(json.loads(zipfile.ZipFile(sys.argv[1]).read('index.json'))['revision'])",
                   ""};
  revision.directory = "/";
  // The last argument is a slot for the zip's path, filled in before each run.
  revision.argv.back() = dir.file("a.zip");
  const std::string before = run_command(revision).out;
  revision.argv.back() = dir.file("c.zip");
  const std::string after = run_command(revision).out;
  // If the first read printed nothing, the comparison below could pass without a revision to
  // compare.
  EXPECT_FALSE(before.empty());
  EXPECT_NE(before, after);
}

}  // namespace
}  // namespace navu::testing

// SPDX-License-Identifier: MIT
// What navu-export refuses, and that a refused or failed export leaves no
// file behind: a dictionary that is not there or cannot be read, an output
// that exists (unless --force), a full disk, a folder it may not write to.
// Also what --json reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dictd/dictd_harness.h"
#include "export/export_support.h"
#include "process.h"

namespace navu::testing {
namespace {

// Runs the navu-export binary in temporary folders and checks its exit status, its messages and
// the files it leaves. A plain call goes through run_export; where the export must run in a mount
// namespace or as another user, the test builds its own Command. The sample is read once and
// copied into each TempDir that needs it, so no test depends on what another wrote.
const std::string kSample = read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC");

TEST(ExportErrors, DictionariesThatCannotBeReadAreRefusedAndTheOthersWritten) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), kSample);
  write_file(dir.file("BROKEN.DIC"), "a preamble that never ends\n#A\nbody\n");
  // WAVE stands last, so its files appear only if the run goes on after both refusals. BROKEN.DIC
  // has no line of dashes before #A to end its preamble.
  const Outcome outcome =
      run_export(dir.path(), {"-f", "dictd", "-o", "out", "NOPE", "BROKEN.DIC", "WAVE"});
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_NE(outcome.err.find("navu-export: NOPE: no such dictionary (looked in "), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("navu-export: BROKEN.DIC: "), std::string::npos) << outcome.err;
  EXPECT_EQ(names_in(dir.file("out")), (std::vector<std::string>{"wave.dict.dz", "wave.index"}));
}

TEST(ExportErrors, AnOutputThatExistsIsKeptUnlessForced) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), kSample);
  ASSERT_EQ(run_export(dir.path(), {"-f", "stardict", "WAVE"}).exit_status, 0);
  // A second export of the same dictionary could write the same bytes again, so only a marker
  // tells a kept file from a rewritten one.
  write_file(dir.file("wave/wave.ifo"), "mine");
  const Outcome again = run_export(dir.path(), {"-f", "stardict", "WAVE"});
  EXPECT_EQ(again.exit_status, 2);
  EXPECT_NE(again.err.find("wave/wave.dict.dz: exists already (--force replaces it)"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(read_file(dir.file("wave/wave.ifo")), "mine");
  // Replaced, and the plain .dict written instead of the .dict.dz takes
  // its place: no stale file stays.
  const Outcome forced = run_export(dir.path(), {"-f", "stardict", "--force", "--no-compress", "WAVE"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_NE(read_file(dir.file("wave/wave.ifo")), "mine");
  EXPECT_EQ(names_in(dir.file("wave")),
            (std::vector<std::string>{"wave.dict", "wave.idx", "wave.ifo", "wave.syn"}));
}

TEST(ExportErrors, AFullDiskLeavesNothingBehind) {
  const std::string unshare = find_program("unshare");
  if (unshare.empty()) GTEST_SKIP() << "no unshare to mount a small file system with";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  write_file(dir.file("BIG.DIC"), random_dictionary(11, 3000));
  ::mkdir(dir.file("small").c_str(), 0755);
  // In a mount namespace of its own: a 64 KiB file system, the export into
  // it, and what is left there afterwards.
  Command command;
  command.program = unshare;
  // The script gets the binary as $0 and the format as $1, the last argument, which the loop fills
  // in. The export's status is printed as text, because the shell itself ends with the status of
  // ls. ls must run in here: the mount goes away with its namespace, and seen from outside, small
  // stays empty.
  command.argv = {"unshare", "-rm", "/bin/sh", "-c",
                  "mount -t tmpfs -o size=64k tmpfs small || exit 99; \"$0\" -f \"$1\" -o small "
                  "BIG.DIC; echo \"status $?\"; ls -A small",
                  NAVU_EXPORT_BINARY, ""};
  command.directory = dir.path();
  for (const char* format : {"stardict", "dictd"}) {
    SCOPED_TRACE(format);
    command.argv.back() = format;
    const Outcome outcome = run_command(command);
    // 99 is the script's sign for a failed mount, 1 is taken as unshare's own failure. Skipping
    // leaves the whole test, so no further format is tried.
    if (outcome.exit_status == 99 || outcome.exit_status == 1) {
      GTEST_SKIP() << "a file system cannot be mounted here: " << outcome.err;
    }
    EXPECT_EQ(outcome.out, "status 2\n") << "files were left behind";
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
  }
}

TEST(ExportErrors, AFolderThatMayNotBeWrittenIsSaidSo) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  write_file(dir.file("WAVE.DIC"), kSample);
  ::mkdir(dir.file("locked").c_str(), 0555);
  Command command;
  command.directory = dir.path();
  if (::geteuid() == 0) {
    // Root may write anywhere: the export runs as nobody.
    command.program = find_program("setpriv");
    ASSERT_NE(command.program, "");
    command.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    NAVU_EXPORT_BINARY};
  } else {
    command.program = NAVU_EXPORT_BINARY;
    command.argv = {command.program};
  }
  for (const char* format : {"stardict", "dictd"}) {
    // Kept so that the second round starts from the bare command; otherwise the dictd arguments
    // would be added behind the stardict ones.
    std::vector<std::string> argv = command.argv;
    command.argv.insert(command.argv.end(), {"-f", format, "-o", "locked", "WAVE.DIC"});
    const Outcome outcome = run_command(command);
    command.argv = argv;
    EXPECT_EQ(outcome.exit_status, 2) << format;
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    // names_in gives an empty list for a folder it cannot open too, but mode 0555 still allows
    // listing, so empty means nothing was written.
    EXPECT_TRUE(names_in(dir.file("locked")).empty());
  }
}

TEST(ExportErrors, JsonSaysWhatWasWritten) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), kSample);
  const Outcome outcome = run_export(dir.path(), {"-f", "stardict", "--json", "-o", "o", "WAVE"});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  const nlohmann::json report = nlohmann::json::parse(outcome.out);
  const Expected expected = expected_articles(dir.path(), "WAVE.DIC");
  std::size_t entries = 0;
  for (const auto& [key, lines] : expected.articles) {
    // Headword lines keep their "#", so counting them counts entries, homonyms included. For an
    // empty body line, line[0] is the null character and adds nothing.
    for (const std::string& line : lines) entries += line[0] == '#' ? 1 : 0;
  }
  EXPECT_EQ(report["type"], "export");
  EXPECT_EQ(report["dictionary"], "wave");
  EXPECT_EQ(report["format"], "stardict");
  EXPECT_EQ(report["entries"], entries);
  EXPECT_EQ(report["keys"], expected.keys.size());
  EXPECT_EQ(report["articles"], expected.keys.size());
  EXPECT_GT(report["links"].get<int>(), 0);
  // JSON arrays compare in order, so this fixes the order of the report too, with the .ifo last.
  EXPECT_EQ(report["files"], (nlohmann::json{"o/wave/wave.dict.dz", "o/wave/wave.idx",
                                             "o/wave/wave.syn", "o/wave/wave.ifo"}));
  EXPECT_TRUE(report["left_out"].empty());
  EXPECT_EQ(outcome.err, "") << "no notes for a sample that needs none";
}

TEST(ExportErrors, DictdConfLine) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), kSample);
  const Outcome outcome = run_export(dir.path(), {"-f", "dictd", "--dictd-conf", "WAVE"});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  char here[4096];
  // The printed paths are absolute with links resolved; a temporary folder reached through a
  // symbolic link would not match under its own name.
  ASSERT_NE(::realpath(dir.path().c_str(), here), nullptr);
  EXPECT_EQ(outcome.out, "database wave { data \"" + std::string(here) + "/wave.dict.dz\" index \"" +
                             here + "/wave.index\" }\n");
}

}  // namespace
}  // namespace navu::testing

// SPDX-License-Identifier: MIT
#include "navu-export/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu::exporter {
namespace {

// Runs the parser on literal argument lists and checks the verdict, the stored options and how the
// messages begin. The helper puts a program name in front, because the parser starts at argv[1],
// and hands on the caller's options and error. Nothing is reset between calls, so a test that
// passes the same options twice sees what the first call left.
ExportCommand parse(std::vector<const char*> args, ExportOptions* options, std::string* error) {
  args.insert(args.begin(), "navu-export");
  return parse_export_command_line(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ExportCommandLineTest, OptionsInEveryFormAnywhere) {
  struct Case {
    std::vector<const char*> args;
    Format format;
    std::string output;
    unsigned jobs;
    std::vector<std::string> names;
  };
  // Besides the plain forms, these cover shortened names ("--form", "--out"), a cluster whose last
  // letter takes the next argument ("-qf"), a name with a dash after "--", and a lone "-" as a
  // name.
  const Case cases[] = {
      {{"--format", "stardict", "WAVE"}, Format::kStarDict, "", 0, {"WAVE"}},
      {{"WAVE", "--format=dictd", "-o", "out", "TECH"}, Format::kDictd, "out", 0, {"WAVE", "TECH"}},
      {{"-fyomitan", "-oout.zip", "-j4", "x"}, Format::kYomitan, "out.zip", 4, {"x"}},
      {{"--form", "dictd", "--out=o", "--jobs", "2", "--", "-weird"}, Format::kDictd, "o", 2, {"-weird"}},
      {{"-qf", "dictd", "-"}, Format::kDictd, "", 0, {"-"}},
  };
  for (const Case& c : cases) {
    ExportOptions options;
    std::string error;
    EXPECT_EQ(parse(c.args, &options, &error), ExportCommand::kExport) << error;
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(options.names, c.names);
  }
  ExportOptions options;
  std::string error;
  ASSERT_EQ(parse({"-f", "stardict", "--force", "--quiet", "--json", "--no-compress",
                   "--stardict-type", "m", "--dictd-conf", "--url", "http://x/", "W"},
                  &options, &error),
            ExportCommand::kExport);
  EXPECT_TRUE(options.force && options.quiet && options.json && options.dictd_conf);
  EXPECT_FALSE(options.compress);
  EXPECT_FALSE(options.html);
  EXPECT_EQ(options.url, "http://x/");
  // Has to come before the next parse, which sets the encoding in these same options.
  EXPECT_FALSE(options.encoding.has_value());
  ASSERT_EQ(parse({"-f", "yomitan", "--encoding", "EUC-JP", "W"}, &options, &error),
            ExportCommand::kExport);
  EXPECT_EQ(options.encoding, TextEncoding::kEucJp);
}

TEST(ExportCommandLineTest, MistakesAreSaidInOneLine) {
  // Each text is only the start of the message, so the help hint or the list of encodings after it
  // may change freely.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"WAVE"}, "say which format to write"},
      {{"-f", "stardict"}, "name the dictionaries to export"},
      {{"-f", "epub", "W"}, "unknown format \"epub\""},
      {{"-f", "dictd", "--frob", "W"}, "unknown option --frob"},
      {{"-f", "dictd", "-x", "W"}, "unknown option -x"},
      {{"-f", "dictd", "--force=yes", "W"}, "option --force takes no value"},
      {{"-f", "dictd", "W", "--output"}, "option --output needs a value"},
      {{"-f", "dictd", "-j", "0", "W"}, "--jobs takes a number from 1 to 256"},
      {{"-f", "dictd", "--stardict-type=x", "W"}, "--stardict-type is h (HTML) or m"},
      {{"-f", "dictd", "--f", "W"}, "option --f is ambiguous"},
      {{"-f", "dictd", "--encoding=latin-1", "W"}, "--encoding takes shift_jis"},
  };
  for (const auto& [args, start] : cases) {
    // Made anew for each case: a format left by an earlier one would keep the missing-format
    // message from appearing.
    ExportOptions options;
    std::string error;
    EXPECT_EQ(parse(args, &options, &error), ExportCommand::kError) << start;
    EXPECT_EQ(error.substr(0, start.size()), start) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(ExportCommandLineTest, HelpAndVersionWinWhereverTheyStand) {
  ExportOptions options;
  std::string error;
  // The unknown option comes first, yet its message must not win over help.
  EXPECT_EQ(parse({"--frob", "-h"}, &options, &error), ExportCommand::kHelp);
  // No format is given, so this also shows that version is decided before the check for one.
  EXPECT_EQ(parse({"W", "--version"}, &options, &error), ExportCommand::kVersion);
  EXPECT_NE(export_usage_text().find("--format"), std::string::npos);
}

}  // namespace
}  // namespace navu::exporter

// SPDX-License-Identifier: MIT
#include "utf8/history_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "process.h"

namespace navu {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Checks the choice of path, the filter for control characters, and the file itself as it is
// written, read back and cut. The file tests work in a temporary folder and look at the bytes on
// disk as well as at the returned lines, since a load may also rewrite the file.
TEST(HistoryFile, WhereItIsKept) {
  EXPECT_EQ(history_path("/state", "/home/u"), "/state/navu/history");
  EXPECT_EQ(history_path(nullptr, "/home/u"), "/home/u/.local/state/navu/history");
  EXPECT_EQ(history_path("relative", "/home/u"), "/home/u/.local/state/navu/history");
  EXPECT_EQ(history_path("", "/home/u"), "/home/u/.local/state/navu/history");
  EXPECT_EQ(history_path(nullptr, nullptr), "");
}

TEST(HistoryFile, NoControlCharacters) {
  EXPECT_TRUE(fit_for_history("カード"));
  EXPECT_TRUE(fit_for_history("-z /A word"));
  EXPECT_FALSE(fit_for_history(""));
  EXPECT_FALSE(fit_for_history("a\tb"));
  EXPECT_FALSE(fit_for_history("\x1b[31mred"));
  EXPECT_FALSE(fit_for_history("del\x7f"));
  // The bytes C2 9B are U+009B. Neither is below 0x20 or equal to 0x7F, so this reaches the
  // two-byte check.
  EXPECT_FALSE(fit_for_history("c1\xc2\x9b"));
  EXPECT_TRUE(fit_for_history("\xc2\xa0nbsp"));  // U+00A0 is no control character
}

TEST(HistoryFile, MadePrivateAndReadBackNewestLast) {
  TempDir dir;
  const std::string path = dir.file("state/navu/history");
  EXPECT_TRUE(append_history(path, "CPU"));
  EXPECT_TRUE(append_history(path, "カード"));
  // The refused line must leave no trace in the file, which the next check shows.
  EXPECT_FALSE(append_history(path, "bell\a"));
  EXPECT_EQ(read_file(path), "CPU\nカード\n");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.file("state/navu").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(load_history(path, 10), (std::vector<std::string>{"CPU", "カード"}));
  EXPECT_EQ(load_history(dir.file("none"), 10), std::vector<std::string>{});
}

TEST(HistoryFile, ReadingPassesOverControlLinesAndCutsALongFile) {
  TempDir dir;
  const std::string path = dir.file("history");
  // The second line holds ESC and BEL, so it is neither returned nor counted.
  std::string text = "old\n\x1b]0;title\x07\n";
  for (int i = 0; i < 20; ++i) text += "w" + std::to_string(i) + "\n";
  write_file(path, text);
  // 21 fit lines, more than 10 and half again: the file keeps the newest 10.
  std::vector<std::string> want;
  for (int i = 10; i < 20; ++i) want.push_back("w" + std::to_string(i));
  EXPECT_EQ(load_history(path, 10), want);
  std::string kept;
  for (const std::string& line : want) kept += line + "\n";
  EXPECT_EQ(read_file(path), kept);
  // Within half again, the file is left as it is.
  EXPECT_EQ(load_history(path, 8).size(), 8u);
  // The file now holds 10 lines and the limit for keep 8 is 8 + 4 = 12, so the load returned fewer
  // lines without rewriting.
  EXPECT_EQ(read_file(path), kept);
}

}  // namespace
}  // namespace navu

// SPDX-License-Identifier: MIT
#include "dictd/problem_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu::dictd {
namespace {

TEST(DictdProblemLog, AProblemIsToldWhenItBeginsChangesAndEndsWithCountsBetween) {
  std::vector<std::string> lines;
  ProblemLog::Clock::time_point now{};
  ProblemLog log([&](std::string_view line) { lines.emplace_back(line); },
                 std::chrono::seconds(5), [&]() { return now; });
  const std::string gone = "wave: WAVE.DIC cannot be opened now";
  log.over("wave/file", "wave: WAVE.DIC can be read again");  // never met: nothing
  for (int i = 0; i < 1000; ++i) log.met("wave/file", gone);
  EXPECT_EQ(lines, std::vector<std::string>{gone});
  // A count once the time has passed, and none before it passes again.
  now += std::chrono::seconds(6);
  log.met("wave/file", gone);
  for (int i = 0; i < 10; ++i) log.met("wave/file", gone);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], gone + " (met 1000 times more in 6 s)");
  // Another database's problem is its own; another problem of the same
  // database is told at once.
  log.met("misc/file", "misc: MISC.DIC holds no dictionary now");
  log.met("wave/file", "wave: WAVE.DIC holds no dictionary now");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "misc: MISC.DIC holds no dictionary now");
  EXPECT_EQ(lines[3], "wave: WAVE.DIC holds no dictionary now");
  log.met("wave/file", "wave: WAVE.DIC holds no dictionary now");
  // Over: once, with the queries not told of yet; then it may begin anew.
  log.over("wave/file", "wave: WAVE.DIC can be read again");
  log.over("wave/file", "wave: WAVE.DIC can be read again");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "wave: WAVE.DIC can be read again (met 1 time more before)");
  log.met("wave/file", gone);
  log.over("misc/file", "misc: MISC.DIC can be read again");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], gone);
  EXPECT_EQ(lines[6], "misc: MISC.DIC can be read again");
}

}  // namespace
}  // namespace navu::dictd

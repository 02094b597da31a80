// SPDX-License-Identifier: MIT
#include "navu-export/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu::exporter {
namespace {

// Tests the bar with a clock variable moved by hand and an output that collects what is drawn, so
// no test waits for real time. The expected line is built with progress_line(), whose own layout
// the last test checks.
TEST(ProgressBarTest, DrawnOnlyAfterAMomentAtMostTenTimesASecondAndWipedAtTheEnd) {
  double now = 100.0;
  std::vector<std::string> drawn;
  {
    ProgressBar bar(true, "x", [&](std::string_view text) { drawn.emplace_back(text); },
                    [&] { return now; });
    bar.update(0.1);
    now += 0.4;
    bar.update(0.2);
    EXPECT_TRUE(drawn.empty()) << "nothing in the first half second";
    now += 0.2;
    bar.update(0.3);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], "\r" + progress_line("x", 0.3) + "\x1b[K");
    // 0.05 s after the drawing is under the 0.1 s gap; the next step makes it 0.15 s.
    now += 0.05;
    bar.update(0.4);
    EXPECT_EQ(drawn.size(), 1u) << "too soon after the last";
    now += 0.1;
    bar.update(0.5);
    EXPECT_EQ(drawn.size(), 2u);
  }
  EXPECT_EQ(drawn.back(), "\r\x1b[K") << "wiped when it goes";
}

TEST(ProgressBarTest, OffMeansNothingAtAll) {
  double now = 0;
  std::string all;
  {
    ProgressBar bar(false, "x", [&](std::string_view text) { all += text; }, [&] { return now; });
    // Ten seconds is past the quiet start, so only the disabled flag keeps this update silent.
    now = 10;
    bar.update(0.5);
    bar.finish();
  }
  EXPECT_EQ(all, "");
}

TEST(ProgressBarTest, TheLine) {
  EXPECT_EQ(progress_line("w", 0.5), "w [###############               ]  50%");
  EXPECT_EQ(progress_line("w", 2.0), "w [##############################] 100%");
}

}  // namespace
}  // namespace navu::exporter

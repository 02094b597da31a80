// SPDX-License-Identifier: MIT
#include "utf8/pager.h"

#include <gtest/gtest.h>

#include <string>

namespace navu {
namespace {

// These tests check the choice of the command, the counting of wrapped lines and the fallbacks for
// the screen size. They call the free functions directly with fixed values, so they need neither a
// terminal nor a child process.
TEST(Pager, WhichCommand) {
  EXPECT_EQ(pager_command(nullptr, nullptr), "less");
  EXPECT_EQ(pager_command(nullptr, "more -s"), "more -s");
  EXPECT_EQ(pager_command("most", "more"), "most");
  EXPECT_EQ(pager_command("", "more"), "");     // NAVU_PAGER empty: none
  EXPECT_EQ(pager_command(nullptr, " cat "), "");
  EXPECT_EQ(pager_command(" less -R ", nullptr), "less -R");
}

TEST(Pager, ScreenLinesAsTheTerminalWrapsThem) {
  const struct {
    const char* what;
    std::string text;
    long lines;  // with a last line begun counted
  } cases[] = {
      {"nothing", "", 0},
      {"one line", "abc\n", 1},
      {"an empty line", "\n\n", 2},
      {"a last line without its line feed", "a\nb", 2},
      {"exactly the width", std::string(10, 'x') + "\n", 1},
      {"one more than the width", std::string(11, 'x') + "\n", 2},
      {"wide characters take two columns", "カードカードカ\n", 2},  // 14 columns
      {"five wide ones fill the line", "カードカー\n", 1},
      {"colour takes none", "\x1b[1;31m" + std::string(10, 'x') + "\x1b[0m\n", 1},
  };
  for (const auto& c : cases) {
    int column = 0;
    long lines = 0;
    count_screen_lines(c.text, 10, &column, &lines);
    // The same sum Pager::take() compares with the rows: a line begun but not ended counts as one
    // more.
    EXPECT_EQ(lines + (column > 0 ? 1 : 0), c.lines) << c.what;
  }
  // Parts go on where the last one ended.
  int column = 0;
  long lines = 0;
  count_screen_lines("xxxxxx", 10, &column, &lines);
  // Six columns are taken already, so four more characters fit, the fifth wraps and the line feed
  // ends the second line.
  count_screen_lines("xxxxxx\n", 10, &column, &lines);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(column, 0);
}

TEST(Pager, ScreenSizeFromTheEnvironmentWhereNoTerminalTells) {
  // No terminal can be asked on descriptor -1, so the two texts decide.
  const ScreenSize told = screen_size(-1, "10", "40");
  EXPECT_EQ(told.rows, 10);
  EXPECT_EQ(told.columns, 40);
  const ScreenSize fallback = screen_size(-1, "x", nullptr);
  EXPECT_EQ(fallback.rows, 24);
  EXPECT_EQ(fallback.columns, 80);
}

}  // namespace
}  // namespace navu

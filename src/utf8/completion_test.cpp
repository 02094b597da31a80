// SPDX-License-Identifier: MIT
#include "utf8/completion.h"

#include <gtest/gtest.h>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

TEST(PrefixCompletions, KeepsKeysThatBeginWithThePrefixOnce) {
  PrefixCompletions kept(sj("カ"), 3, PrefixCompletions::Clock::now() + std::chrono::hours(1));
  const char* keys[] = {"カード", "キー", "カーソル", "カード", "ｶｰﾄﾞ", "カタカナ", "カナ"};
  std::size_t offered = 0;
  for (const char* key : keys) {
    ++offered;
    if (kept.wants(sj(key))) kept.keep(sj(key), key);
    if (kept.done()) break;
  }
  // The third one kept ends the walk, before カナ.
  EXPECT_EQ(offered, 6u);
  EXPECT_TRUE(kept.cut_short());
  // In the byte order of their UTF-8.
  EXPECT_EQ(kept.texts(), (std::vector<std::string>{"カタカナ", "カーソル", "カード"}));
}

TEST(PrefixCompletions, StopsWhenTheTimeIsUp) {
  PrefixCompletions kept("x", 100, PrefixCompletions::Clock::now());
  int calls = 0;
  while (!kept.done() && calls < 100000) ++calls;
  EXPECT_LT(calls, 1000);  // the clock is read every few hundred calls
  EXPECT_TRUE(kept.cut_short());
  PrefixCompletions patient("x", 100, PrefixCompletions::Clock::now() + std::chrono::hours(1));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(patient.done());
  EXPECT_FALSE(patient.cut_short());
}

TEST(CommonBeginning, EndsOnAWholeCharacter) {
  EXPECT_EQ(common_beginning({}), "");
  EXPECT_EQ(common_beginning({"カード"}), "カード");
  EXPECT_EQ(common_beginning({"カード", "カーソル"}), "カー");
  // ド and ソ share their first two bytes in UTF-8: cut before them.
  EXPECT_EQ(common_beginning({"ド", "ソ"}), "");
  EXPECT_EQ(common_beginning({"abc", "abd", "ab"}), "ab");
}

}  // namespace
}  // namespace navu

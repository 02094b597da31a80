// SPDX-License-Identifier: MIT
#include "dict/prepared_word.h"

#include <gtest/gtest.h>

#include <string>

namespace navu {
namespace {

// A plain word's trace in full text goes on as the word only where the
// bytes behind it do, stray carriage returns dropped and before a line ends;
// where the bytes end first, it may.
TEST(PreparedWordTest, TraceMayHoldLooksBehindStrayReturns) {
  Settings settings;
  settings.full_text = true;
  // "Q" is the rarest byte of the word in the sample: its trace is "Q" and
  // "UIET" behind it.
  PreparedWord prepared;
  prepare_word(&prepared, settings, "AQUIET", false, "AAAA EEEE IIII TTTT UUUU AAAA Q");
  ASSERT_EQ(prepared.trace_rest, "UIET");
  struct Case {
    const char* raw;
    bool may_hold;
  };
  const Case cases[] = {
      {"QUIET", true},
      {"QUIETLY", true},
      {"QU\rIET", true},          // a stray return, dropped
      {"Q\r\r\rUIET", true},      // a run of them
      {"QUI\r", true},            // the bytes end: more may follow
      {"QU", true},
      {"QUIT", false},
      {"Q\rX", false},            // the return hides nothing
      {"QU\r\nIET", false},       // the line ends
      {"QUI\r\r\nET", false},     // behind stray returns
      {"QUIE\x1a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_may_hold(prepared, c.raw), c.may_hold) << testing::PrintToString(std::string(c.raw));
  }
  // Other look-ups are not told apart so.
  Settings fuzzy = settings;
  fuzzy.fuzzy = true;
  PreparedWord other;
  prepare_word(&other, fuzzy, "AQUIET", false, "AAAA EEEE IIII TTTT UUUU AAAA Q");
  EXPECT_TRUE(trace_may_hold(other, "QUIT"));
  release_word(&other);
  Settings headwords;
  PreparedWord plain;
  prepare_word(&plain, headwords, "AQUIET", false, "AAAA EEEE IIII TTTT UUUU AAAA Q");
  EXPECT_TRUE(trace_may_hold(plain, "QUIT"));
  release_word(&plain);
  release_word(&prepared);
}

}  // namespace
}  // namespace navu

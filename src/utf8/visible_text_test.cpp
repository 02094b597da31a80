// SPDX-License-Identifier: MIT
#include "utf8/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace navu {
namespace {

TEST(VisibleText, ControlCharactersShowAsCatVWritesThem) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain 日本語 text\tand a tab", "plain 日本語 text\tand a tab"},
      {"\x1b]0;title\x07\x1b[31mred", "^[]0;title^G^[[31mred"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x01\x1f\x7f", "^A^_^?"},
      {"\r\n\f", "^M^J^L"},
      // C1 controls in UTF-8: CSI (U+009B) and NEL (U+0085); U+00A0 and
      // U+00E9 are no controls.
      {"x\xc2\x9b" "31m\xc2\x85y", "xM-^[31mM-^Ey"},
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
      // Invalid UTF-8 goes through as it is, a lone 0xC2 at the end too.
      {"\xff\xfe\xc2", "\xff\xfe\xc2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(visible(c.text), c.shown);
  }
  std::string out = "kept ";
  append_visible(&out, "\x1b");
  EXPECT_EQ(out, "kept ^[");
}

}  // namespace
}  // namespace navu

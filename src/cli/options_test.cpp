// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu {
namespace {

// The settings as a short text, for readable expectations: the letters of
// the flags that are set, the quiet mask, and the list file.
std::string describe(const Settings& s) {
  std::string out;
  if (s.fuzzy) out += 'Z';
  if (s.full_text) out += 'T';
  if (s.follow_references) out += 'J';
  if (s.standard_dictionaries) out += '9';
  if (s.prefix_match) out += 'A';
  if (s.quiet_mask != 0) out += " S" + std::to_string(s.quiet_mask);
  if (s.has_list_file) out += " @" + std::string(s.list_file_name) + "|";
  return out;
}

std::string parse(const std::vector<std::string>& texts) {
  Settings settings;
  for (const std::string& text : texts) EXPECT_EQ(parse_option_string(&settings, text.c_str()), 0);
  return describe(settings);
}

TEST(OptionsTest, OptionStrings) {
  struct Case {
    std::vector<std::string> texts;
    std::string settings;
  };
  const Case cases[] = {
      {{""}, ""},
      {{"Z"}, "Z"},
      {{"ztja3"}, "ZTJ9A"},
      {{"ZA", "Z-"}, "A"},            // a later option overrides
      {{"Z/A"}, "ZA"},
      {{"Z-A"}, "A"},
      {{"Z A"}, "ZA"},
      {{"/"}, ""},
      {{"-Z"}, "Z"},                  // a stray "-" is ignored
      {{"Z--A"}, "A"},
      {{"xyq!"}, ""},
      {{"S"}, " S1"},
      {{"s5"}, " S5"},
      {{"S5", "S-"}, ""},
      {{"S0x4"}, " S4"},
      {{"S0X1f"}, " S31"},
      {{"S0x"}, ""},                  // "0x" without digits is 0
      {{"S0xg"}, ""},                 // ... and the "g" is ignored
      {{"S65537"}, " S1"},            // modulo 65536
      {{"S65535"}, " S-1"},
      {{"S4T"}, "T S4"},
      {{"S017"}, " S15"},             // octal
      {{"S08"}, "9"},                 // 8 is no octal digit: mask 0, then /8
      {{"S-4"}, "9"},
      {{"SA"}, "A S1"},               // hexadecimal letters do not start a number
      {{"S5", "S"}, " S1"},
      {{"@"}, " @NAVU.LST|"},
      {{"@MY.LST"}, " @MY.LST|"},
      {{"@MY.LST Z"}, "Z @MY.LST|"},
      {{"@ Z"}, "Z @|"},              // empty name
      {{"@a/b\tc"}, " @a/b\tc|"},     // a tab does not end the name
      {{"@A", "@"}, " @NAVU.LST|"},
      {{"\x82Z"}, "Z"},               // bytes, not characters
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& t : c.texts) joined += "[" + t + "]";
    EXPECT_EQ(parse(c.texts), c.settings) << joined;
  }
}

// The first byte that means nothing, for front ends that refuse it.
TEST(OptionsTest, TheFirstIgnoredByteIsTold) {
  struct Case {
    const char* text;
    std::ptrdiff_t ignored;  // its offset; -1 for none
  };
  const Case cases[] = {
      {"ZTJA9S", -1},   {"z-t-a/j 0-", -1}, {"S0x1fZ", -1}, {"S017", -1}, {"@MY.LST Q", 8},
      {"Q", 0},         {"ZQ", 1},          {"-Z", 0},      {"Z--", 2},   {"S0xgZ", 3},
      {"S08", -1},      {"\x82Z", 0},       {"ZA!Q", 2},    {"", -1},
  };
  for (const Case& c : cases) {
    Settings settings;
    const char* ignored = c.text;  // must be set either way
    parse_option_string(&settings, c.text, &ignored);
    EXPECT_EQ(ignored == nullptr ? -1 : ignored - c.text, c.ignored) << c.text;
  }
}

TEST(OptionsTest, TheOptionTextIsNotWritten) {
  std::string text = "@LIST Z";
  Settings settings;
  parse_option_string(&settings, text.c_str());
  EXPECT_EQ(text, "@LIST Z");
  EXPECT_EQ(settings.list_file_name, "LIST");
  EXPECT_EQ(settings.list_file_name.data(), text.c_str() + 1);
}

}  // namespace
}  // namespace navu

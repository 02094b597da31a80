#include "dict/key.h"

#include <gtest/gtest.h>

#include <string>

namespace navu {
namespace {

std::string padded(const std::string& headword, const std::string& tail) {
  return headword + std::string(22 - headword.size(), ' ') + tail;
}

TEST(KeyTest, KeysOfHeadwordTexts) {
  struct Case {
    std::string text;
    std::string key;
  };
  const Case cases[] = {
      {"CPU", "CPU"},
      {padded("CPU", " [shi-pi-yu-]"), "CPU"},            // padding and reading go
      {padded("CPU", " ["), "CPU"},                       // exactly 24 bytes
      {padded("CPU", " "), padded("CPU", " ")},           // 23 bytes: too short to cut
      {"CPU [reading]", "CPU [reading]"},                 // " [" elsewhere stays
      {std::string(23, 'x') + " [r]", std::string(23, 'x') + " [r]"},  // bracket at 24
      {std::string(22, ' ') + " [r]", " "},               // all blanks: one blank kept
      {padded("A B ", " [r]"), "A B"},                    // only trailing blanks go
      {padded("A\t", " [r]"), "A\t"},                     // a tab is no blank
      {"X (2)", "X"},                                     // homonym number
      {"X (2) more", "X"},
      {"X (a)", "X (a)"},                                 // not a number
      {"X (a) (2)", "X (a) (2)"},                         // only the first " (" counts
      {"X (", "X ("},
      {"X(2)", "X(2)"},
      {padded("X (3)", " [r]"), "X"},                     // both rules
      {padded("X", " [r (2)]"), "X"},                     // the number was cut away first
      {" X", " X"},                                       // a leading blank stays
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.text.substr(0, key_length(c.text))), c.key) << '"' << c.text << '"';
    char destination[64];
    ASSERT_LT(c.text.size(), sizeof destination);
    EXPECT_EQ(extract_key(destination, c.text), c.key.size());
    EXPECT_EQ(std::string(destination), c.key);
  }
}

}  // namespace
}  // namespace navu

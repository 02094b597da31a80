// SPDX-License-Identifier: MIT
#include "dict/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace navu {
namespace {

TEST(ByteSearchTest, FindsTheFirstOccurrenceWhateverTheAnchor) {
  // The fixed seed makes every run test the same words and texts.
  std::mt19937 random(3);
  // The samples steer the choice of anchor bytes: the empty one leaves it to the fixed guess, the
  // second makes "z" the most frequent byte, and the third has no "z" at all.
  const std::string samples[] = {"", "zzzzzzzz", "abcabcab"};
  for (int round = 0; round < 20000; ++round) {
    std::string word, text;
    // Short and long words, some longer than the longest step.
    int length = round % 10 == 0 ? 250 + random() % 20 : 1 + random() % 8;
    for (int i = length; i > 0; --i) word += "abz"[random() % 3];
    for (int i = random() % 60; i > 0; --i) text += "abz"[random() % 3];
    // The piece of the word's own tail put in front creates near matches just before the planted
    // word.
    if (round % 3 == 0) text += word.substr(random() % word.size()) + word;  // plant it
    ByteSearch search = prepare_byte_search(word, samples[round % 3]);
    const char* hit = find_bytes(search, text);
    std::size_t expected = text.find(word);
    if (expected == std::string::npos) {
      ASSERT_EQ(hit, nullptr) << word << " in " << text;
    } else {
      ASSERT_EQ(hit, text.data() + expected) << word << " in " << text;
    }
  }
}

}  // namespace
}  // namespace navu

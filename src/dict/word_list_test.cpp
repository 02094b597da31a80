// SPDX-License-Identifier: MIT
#include "dict/word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"

namespace navu {
namespace {

// Checks the word list through its public calls and its links, with and without memory for the
// index. words_of follows the next links from the head, so comparing its result tests order and
// content together. The second test steers allocation through two flags that refuse reads, and
// takes the filter away again at its end so that other tests can allocate.
std::vector<std::string> words_of(const WordList& list) {
  std::vector<std::string> words;
  for (const WordNode* node = &list.head; node != nullptr; node = node->next) {
    words.emplace_back(node->word, node->length);
  }
  return words;
}

TEST(WordListTest, KeepsOrderAndFindsEveryWord) {
  WordList list;
  ASSERT_TRUE(start_word_list(&list, "head"));
  std::vector<std::string> expected = {"head"};
  for (int i = 0; i < 5000; ++i) {  // enough to grow the index many times
    // 7919 shares no factor with 5000, so the remainders run through 0 to 4999 once each, out of
    // order (0, 2919, 838, ...). No word repeats, and "w5000" never occurs.
    std::string word = "w" + std::to_string(i * 7919 % 5000);
    ASSERT_FALSE(word_list_contains(&list, word));
    ASSERT_TRUE(append_word(&list, word));
    expected.push_back(word);
  }
  ASSERT_TRUE(append_word(&list, ""));
  expected.push_back("");
  EXPECT_EQ(words_of(list), expected);
  for (const std::string& word : expected) EXPECT_TRUE(word_list_contains(&list, word));
  EXPECT_FALSE(word_list_contains(&list, "w5000"));
  EXPECT_FALSE(word_list_contains(&list, "HEAD"));
  EXPECT_EQ(list.tail->prev->next, list.tail);
  release_word_list(&list);
  EXPECT_EQ(allocations_outstanding(), 0u);
}

// Without memory for the index the list still answers, node by node; without
// memory for a node nothing is appended.
bool g_refuse_large = false;
bool g_refuse_all = false;
bool refuse(std::size_t size) {
  if (g_refuse_all) return false;
  // True lets an allocation through. Nodes and these one-letter words stay within the limit, while
  // the first index table, 64 pointers, exceeds it.
  return !(g_refuse_large && size > sizeof(WordNode));
}

TEST(WordListTest, WorksWithoutItsIndexAndSurvivesFailedAppends) {
  set_allocation_filter(refuse);
  g_refuse_large = true;
  WordList list;
  ASSERT_TRUE(start_word_list(&list, "a"));
  // The start succeeds all the same: losing the index is no failure.
  EXPECT_FALSE(list.index_usable);
  ASSERT_TRUE(append_word(&list, "b"));
  EXPECT_TRUE(word_list_contains(&list, "a"));
  EXPECT_TRUE(word_list_contains(&list, "b"));
  EXPECT_FALSE(word_list_contains(&list, "c"));
  g_refuse_all = true;
  EXPECT_FALSE(append_word(&list, "c"));
  EXPECT_EQ(words_of(list), (std::vector<std::string>{"a", "b"}));
  g_refuse_all = false;
  release_word_list(&list);
  set_allocation_filter(nullptr);
  EXPECT_EQ(allocations_outstanding(), 0u);

  g_refuse_large = false;
  g_refuse_all = true;
  set_allocation_filter(refuse);
  WordList empty;
  // The word's copy is refused before anything else is allocated, so there is nothing to release.
  EXPECT_FALSE(start_word_list(&empty, "x"));
  set_allocation_filter(nullptr);
  g_refuse_all = false;
}

}  // namespace
}  // namespace navu

// SPDX-License-Identifier: MIT
#include "dictd/page_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace navu::dictd {
namespace {

// Grows, shrinks and moves arrays of numbers and of characters, checking after each step that
// elements survive and that the byte count fits the size. The numbers go through growth, trimming
// and a move in turn, so each check relies on the state the one before left.
TEST(DictdPageArray, GrowsKeepingItsContentsAndShrinksToWholePages) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  PageArray<std::uint32_t> numbers;
  EXPECT_EQ(numbers.bytes(), 0u);
  // Enough to move the pages several times.
  for (std::uint32_t i = 0; i < 300000; ++i) numbers.push_back(i * 7);
  ASSERT_EQ(numbers.size(), 300000u);
  bool kept = true;
  for (std::uint32_t i = 0; i < 300000; ++i) kept = kept && numbers[i] == i * 7;
  EXPECT_TRUE(kept);
  EXPECT_GE(numbers.bytes(), 300000 * sizeof(std::uint32_t));
  numbers.shrink_to_fit();
  // Rounds up to whole pages: with 4096-byte pages, 1200000 bytes become 293 pages, or 1200128
  // bytes.
  EXPECT_EQ(numbers.bytes(), (300000 * sizeof(std::uint32_t) + page - 1) / page * page);
  EXPECT_EQ(numbers[299999], 299999u * 7);

  PageArray<char> text;
  const std::string piece = "key";
  for (int i = 0; i < 5000; ++i) text.append(piece.data(), piece.size());
  text.resize(text.size() + 2);  // new elements are zero
  EXPECT_EQ(std::string(text.data(), 6), "keykey");
  EXPECT_EQ(text[15000], '\0');
  EXPECT_EQ(text[15001], '\0');
  // Places 3 and 4 held "ke" before this cut, so growing again must clear them.
  text.resize(3);
  text.resize(5);
  EXPECT_EQ(std::string(text.data(), 5), std::string("key\0\0", 5));

  // Moved whole; an empty array holds no pages.
  PageArray<std::uint32_t> moved = std::move(numbers);
  EXPECT_EQ(numbers.bytes(), 0u);
  EXPECT_EQ(numbers.size(), 0u);
  EXPECT_EQ(moved.size(), 300000u);
  moved.resize(0);
  moved.shrink_to_fit();
  EXPECT_EQ(moved.bytes(), 0u);
}

}  // namespace
}  // namespace navu::dictd

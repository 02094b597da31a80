#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace navu {
namespace {

// Every scan against a plain loop, over lengths around the vector width.
TEST(ByteScanTest, ScansAgreeWithPlainLoops) {
  std::mt19937 random(11);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\x82'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = random() % 100; i > 0; --i) text += alphabet[random() % sizeof(alphabet)];
    const std::size_t size = text.size();

    std::size_t oa = random() % 3, ob = random() % 3;
    unsigned char a = alphabet[random() % sizeof(alphabet)], b = alphabet[random() % sizeof(alphabet)];
    std::size_t count = size > 2 ? size - 2 : 0;
    std::size_t pair = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (static_cast<unsigned char>(text[i + oa]) == a && static_cast<unsigned char>(text[i + ob]) == b) {
        pair = i;
        break;
      }
    }
    ASSERT_EQ(find_byte_pair(text.data(), count, oa, a, ob, b), pair) << round;

    Evidence e;
    e.single_count = random() % 2;
    e.singles[0] = 'b';
    e.pair_count = 1 + random() % 2;
    e.pair_first[0] = '\x82';
    e.pair_second[0] = 'a';
    e.pair_first[1] = '\r';
    e.pair_second[1] = '\r';
    if (round % 2 == 0) {
      e.first_count = 2;
      e.firsts[0] = 'a';
      e.firsts[1] = '\n';
      e.second_count = 1;
      e.seconds[0] = 'a';
    }
    std::size_t expected = size;
    for (std::size_t i = 0; i < size && expected == size; ++i) {
      if (e.single_count == 1 && text[i] == 'b') expected = i;
      for (int k = 0; k < e.pair_count; ++k) {
        if (i + 1 < size && static_cast<unsigned char>(text[i]) == e.pair_first[k] &&
            static_cast<unsigned char>(text[i + 1]) == e.pair_second[k]) {
          expected = std::min(expected, i);
        }
      }
      if (e.first_count > 0 && i + 1 < size && (text[i] == 'a' || text[i] == '\n') &&
          text[i + 1] == 'a') {
        expected = std::min(expected, i);
      }
    }
    ASSERT_EQ(find_evidence(text.data(), size, e), expected) << round;

    std::size_t stray = size;
    for (std::size_t i = size; i-- > 0;) {
      if (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')) stray = i;
    }
    ASSERT_EQ(find_stray_carriage_return(text.data(), size), stray) << round;
  }
}

}  // namespace
}  // namespace navu

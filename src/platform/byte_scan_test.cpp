#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace navu {
namespace {

// Every scan against a plain loop, over lengths around the vector width,
// with the widest vectors the processor has and with the baseline ones.
class ByteScanTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { allow_wide_vectors(GetParam()); }
  void TearDown() override { allow_wide_vectors(true); }
};

INSTANTIATE_TEST_SUITE_P(Vectors, ByteScanTest, ::testing::Values(true, false));

TEST_P(ByteScanTest, ScansAgreeWithPlainLoops) {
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

    MarkedUnits u;
    u.mark = '\n';
    u.count = 2;
    u.first[0] = 'a';
    u.wide[0] = round % 3 == 0;
    u.second[0] = '\x82';
    u.first[1] = '\r';
    u.wide[1] = true;
    u.second[1] = 'b';
    std::size_t marked = size;
    for (std::size_t i = 0; i + 1 < size && marked == size; ++i) {
      if (text[i] != '\n') continue;
      for (int k = 0; k < u.count; ++k) {
        if (static_cast<unsigned char>(text[i + 1]) == u.first[k] &&
            (!u.wide[k] || (i + 2 < size && static_cast<unsigned char>(text[i + 2]) == u.second[k]))) {
          marked = i;
        }
      }
    }
    ASSERT_EQ(find_marked_unit(text.data(), size, u), marked) << round;

    const std::size_t wanted = random() % (size + 5);
    std::size_t text_end = 0, text_held = 0;
    while (text_end < size && text_held < wanted) text_held += text[text_end++] != '\r';
    std::size_t held = 0;
    ASSERT_EQ(skip_text_bytes(text.data(), size, wanted, &held), text_end) << round;
    ASSERT_EQ(held, text_held) << round;

    BytePairs pairs;
    pairs.add('a', 'b');
    pairs.add('\x82', '\n');
    if (round % 4 < 2) {
      // Pairs that begin with bytes the text does not hold.
      for (char c = 'c'; c <= 'u'; ++c) pairs.add(c, c);
    }
    const bool ends = round % 2 == 0;
    std::size_t joining = size, joining_checked = size;
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] != '\r' || (i + 1 < size && text[i + 1] == '\n')) continue;
      if (i > 0 && text[i - 1] == '\r') continue;  // inside a run looked at already
      std::size_t after = i;
      while (after < size && text[after] == '\r') ++after;
      if (i == 0) {  // nothing before the run to join
        i = after - 1;
        continue;
      }
      if (after == size && !ends) {
        if (text[i - 1] == 'a' || text[i - 1] == '\x82') joining_checked = i;  // a first byte
        break;
      }
      if (i > 0 && after < size &&
          pairs.has(static_cast<unsigned char>(text[i - 1]), static_cast<unsigned char>(text[after]))) {
        joining = joining_checked = i;
        break;
      }
      i = after - 1;
    }
    std::size_t checked = 0;
    ASSERT_EQ(find_joining_carriage_returns(text.data(), size, ends, pairs, &checked), joining) << round;
    ASSERT_EQ(checked, joining_checked) << round;
  }
}

}  // namespace
}  // namespace navu

// SPDX-License-Identifier: MIT
#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace navu {
namespace {

// Every scan against a plain loop, over lengths around the vector width,
// with each instruction set up to the widest the processor has (a set it
// lacks runs as the next narrower one).
class ByteScanTest : public ::testing::TestWithParam<VectorSet> {
 protected:
  void SetUp() override { limit_vectors(GetParam()); }
  void TearDown() override { limit_vectors(VectorSet::kAvx512); }
};

INSTANTIATE_TEST_SUITE_P(Vectors, ByteScanTest,
                         ::testing::Values(VectorSet::kAvx512, VectorSet::kAvx2, VectorSet::kBaseline),
                         [](const ::testing::TestParamInfo<VectorSet>& info) {
                           switch (info.param) {
                             case VectorSet::kBaseline: return std::string("Baseline");
                             case VectorSet::kAvx2: return std::string("Avx2");
                             case VectorSet::kAvx512: break;
                           }
                           return std::string("Avx512");
                         });

// Evidence of the shapes that words bring, each against a plain loop over
// texts of its own bytes and their neighbours: one pair alone (a kana or
// kanji word's), letters in both cases as a unit pair with two-byte forms
// that share their first byte (a fuzzy ASCII word's), and the same with a
// letter in one case only or a lone single byte, which other compares take.
TEST_P(ByteScanTest, EvidenceOfEachShapeAgreesWithAPlainLoop) {
  auto unit = [](UnitChoice* c, const char* bytes) {
    c->first[c->count] = static_cast<unsigned char>(bytes[0]);
    c->wide[c->count] = bytes[1] != 0;
    c->second[c->count++] = static_cast<unsigned char>(bytes[1]);
  };
  Evidence one_pair;
  one_pair.pair_count = 1;
  one_pair.pair_first[0] = 0x95;
  one_pair.pair_second[0] = 0x73;
  Evidence letters;
  for (const char* u : {"A", "a", "\x82\x60", "\x82\x81"}) unit(&letters.unit_first, u);
  for (const char* u : {"V", "v", "\x82\x75", "\x82\x96"}) unit(&letters.unit_second, u);
  Evidence one_case = letters;
  one_case.unit_first.count = 0;
  for (const char* u : {"A", "\x82\x60", "\x83\x81"}) unit(&one_case.unit_first, u);
  Evidence with_single = letters;
  with_single.single_count = 1;
  with_single.singles[0] = 'x';
  const char alphabet[] = {'a', 'A', 'v', 'V', 'x', '\x82', '\x83', '\x60', '\x81', '\x75', '\x96',
                           '\x95', '\x73', '!', '\xa1', 'Q'};
  std::mt19937 random(29);
  for (const Evidence* e : {&one_pair, &letters, &one_case, &with_single}) {
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      for (int i = random() % 200; i > 0; --i) text += alphabet[random() % sizeof(alphabet)];
      auto unit_at = [&](const UnitChoice& c, std::size_t at) -> std::size_t {
        for (int k = 0; k < c.count; ++k) {
          const std::size_t width = c.wide[k] ? 2 : 1;
          if (at + width <= text.size() && static_cast<unsigned char>(text[at]) == c.first[k] &&
              (!c.wide[k] || static_cast<unsigned char>(text[at + 1]) == c.second[k])) {
            return width;
          }
        }
        return 0;
      };
      std::size_t expected = text.size();
      for (std::size_t i = 0; i < text.size() && expected == text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (e->single_count == 1 && c == e->singles[0]) expected = i;
        if (e->pair_count == 1 && i + 1 < text.size() && c == e->pair_first[0] &&
            static_cast<unsigned char>(text[i + 1]) == e->pair_second[0]) {
          expected = i;
        }
        for (int k = 0; k < e->unit_first.count; ++k) {
          UnitChoice just_this = e->unit_first;
          just_this.first[0] = e->unit_first.first[k];
          just_this.second[0] = e->unit_first.second[k];
          just_this.wide[0] = e->unit_first.wide[k];
          just_this.count = 1;
          const std::size_t width = unit_at(just_this, i);
          if (width != 0 && unit_at(e->unit_second, i + width) != 0) expected = i;
        }
      }
      ASSERT_EQ(find_evidence(text.data(), text.size(), *e), expected) << round << " " << text;
    }
  }
}

// The pieces of a stretch without line feeds, walked by hand: the start of
// the last piece, and of the last whose first byte that is no carriage
// return is the mark (SIZE_MAX if none).
struct Walked {
  std::size_t last;
  std::size_t marked;
  std::size_t empty;
  std::size_t feed;
};
// The walk by hand, of the bytes before the first line feed.
Walked last_piece(const std::string& whole, std::size_t step, int mark) {
  const std::size_t feed = whole.find('\n');
  const std::string stretch = whole.substr(0, feed);
  const std::size_t size = stretch.size();
  std::size_t last = 0, last_marked = SIZE_MAX, empty = SIZE_MAX, held_text = 0;
  auto note = [&](std::size_t start) {
    std::size_t at = start;
    while (at < size && stretch[at] == '\r') ++at;
    if (mark >= 0 && at < size && stretch[at] == mark) last_marked = start;
    if (at < size && stretch[at] == '\0' && empty == SIZE_MAX) empty = at;
  };
  note(0);
  for (std::size_t i = 0; i < size; ++i) {
    if (stretch[i] == '\r') continue;
    if (++held_text % step == 0) {
      last = i + 1;
      note(last);
    }
  }
  return {last, last_marked, empty, feed == std::string::npos ? SIZE_MAX : feed};
}

// Pieces of the real size and of sizes around the vector width, walked over
// long stretches with carriage returns now and then, often, in runs, or
// none, and now and then a line feed, where the walk stops: against the
// walk by hand.
TEST_P(ByteScanTest, LongStretchesAreWalkedPieceByPiece) {
  std::mt19937 random(3);
  for (int round = 0; round < 400; ++round) {
    const int density = round % 4;  // none, one in 64, one in 4, runs
    std::string stretch;
    for (std::size_t i = 0, n = 100 + random() % 6000; i < n; ++i) {
      const bool cr = density == 1 ? random() % 64 == 0 : density == 2 ? random() % 4 == 0 : false;
      if (density == 3 && random() % 200 == 0) stretch.append(1 + random() % 80, '\r');
      stretch += cr ? '\r' : random() % 512 == 0 ? '\0' : "a#bc"[random() % 4];
    }
    if (round % 5 == 4) {
      // Line feeds: the first of them anywhere, right behind a piece's end
      // or among carriage returns.
      for (int k = 0; k < 2; ++k) stretch[random() % stretch.size()] = '\n';
    }
    const std::size_t steps[] = {31, 32, 33, 63, 64, 65, 100, 1023};
    const std::size_t step = steps[round % 8];
    const int mark = round % 3 == 0 ? -1 : '#';
    std::size_t marked = 0, empty = 0, feed = 0;
    const Walked expected = last_piece(stretch, step, mark);
    ASSERT_EQ(walk_pieces(stretch.data(), stretch.size(), step, mark, &marked, &empty, &feed), expected.last)
        << "round " << round << ", step " << step;
    ASSERT_EQ(marked, expected.marked) << "round " << round << ", step " << step;
    ASSERT_EQ(empty, expected.empty) << "round " << round << ", step " << step;
    ASSERT_EQ(feed, expected.feed) << "round " << round << ", step " << step;
  }
}

// Pairs of a set, found by their bytes' tables first: sets whose first and
// second bytes let through many places that are no pair of the set (the
// first bytes of UTF-8 characters and their continuation bytes).
TEST_P(ByteScanTest, PairsOfASetAreFoundAsAPlainLoopFindsThem) {
  std::mt19937 random(37);
  const char alphabet[] = {'\xe4', '\xe5', '\xe9', '\x80', '\x88', '\xb8', '\xbf', 'a', 'A', '\n', '\r', '\0'};
  for (int round = 0; round < 4000; ++round) {
    BytePairs pairs;
    for (int k = random() % 20; k >= 0; --k) {
      pairs.add(static_cast<unsigned char>(alphabet[random() % sizeof alphabet]),
                static_cast<unsigned char>(alphabet[random() % sizeof alphabet]));
    }
    std::string text;
    for (int i = random() % (round % 8 == 7 ? 300 : 90); i > 0; --i) text += alphabet[random() % sizeof alphabet];
    std::size_t want = text.size();
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (pairs.has(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))) {
        want = i;
        break;
      }
    }
    ASSERT_EQ(find_pair_in_set(text.data(), text.size(), pairs), want) << round;
  }
}

TEST_P(ByteScanTest, ScansAgreeWithPlainLoops) {
  std::mt19937 random(11);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\x82'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Mostly short texts, and now and then one long enough for the scans
    // that take 64 bytes a step.
    for (int i = random() % (round % 8 == 7 ? 400 : 100); i > 0; --i) text += alphabet[random() % sizeof(alphabet)];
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
    // Unit pairs: "b" or "\x82a" followed by "\r" or "\x82\x82".
    const bool units = round % 3 == 0;
    if (units) {
      e.unit_first.count = 2;
      e.unit_first.first[0] = 'b';
      e.unit_first.first[1] = '\x82';
      e.unit_first.wide[1] = true;
      e.unit_first.second[1] = 'a';
      e.unit_second.count = 2;
      e.unit_second.first[0] = '\r';
      e.unit_second.first[1] = '\x82';
      e.unit_second.wide[1] = true;
      e.unit_second.second[1] = '\x82';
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
      const std::string rest = text.substr(i, 4);
      for (const char* first : {"b", "\x82" "a"}) {
        for (const char* second : {"\r", "\x82\x82"}) {
          if (units && rest.starts_with(std::string(first) + second)) expected = std::min(expected, i);
        }
      }
    }
    ASSERT_EQ(find_evidence(text.data(), size, e), expected) << round;

    std::size_t stray = size;
    for (std::size_t i = size; i-- > 0;) {
      if (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')) stray = i;
    }
    ASSERT_EQ(find_stray_carriage_return(text.data(), size), stray) << round;

    // The first 'b' (or 0x1A, which the text lacks) as a mark, and whether
    // a stray carriage return stands before it.
    const char end_mark = round % 2 == 0 ? 'b' : '\x1a';
    const std::size_t mark = std::min(text.find(end_mark), size);
    bool stray_before = false;
    ASSERT_EQ(find_mark_and_stray_return(text.data(), size, static_cast<unsigned char>(end_mark),
                                         &stray_before),
              mark)
        << round;
    ASSERT_EQ(stray_before, stray < mark) << round;

    MarkedUnits u;
    u.mark = '\n';
    u.units.count = 4;
    u.units.first[0] = 'a';
    u.units.wide[0] = round % 3 == 0;
    u.units.second[0] = '\x82';
    u.units.first[1] = '\r';
    u.units.wide[1] = true;
    u.units.second[1] = 'b';
    u.units.first[2] = 'a';  // 'a' both alone and with a second byte
    u.units.wide[2] = round % 3 != 0;
    u.units.second[2] = 'a';
    u.units.first[3] = '\x82';  // a first byte that is never a unit alone
    u.units.wide[3] = true;
    u.units.second[3] = 'b';
    u.stray_returns = round % 7 < 3;
    u.common = round % 4 < 2;
    u.marks_alone = round % 8 == 0;
    if (round % 5 < 2) {
      u.next.count = 2;
      u.next.first[0] = 'b';
      u.next.first[1] = '\x82';
      u.next.wide[1] = true;
      u.next.second[1] = 'a';
    }
    // The first place of the units in `t`, by a plain loop.
    auto first_marked = [&](const std::string& t) {
      // Whether a unit of `c` of this width stands at t[at].
      auto unit = [&](const UnitChoice& c, std::size_t at, std::size_t width) {
        for (int k = 0; k < c.count; ++k) {
          if ((c.wide[k] ? 2u : 1u) != width || at + width > size) continue;
          if (static_cast<unsigned char>(t[at]) == c.first[k] &&
              (!c.wide[k] || static_cast<unsigned char>(t[at + 1]) == c.second[k])) {
            return true;
          }
        }
        return false;
      };
      std::size_t marked = size;
      for (std::size_t i = 0; i < size && marked == size; ++i) {
        if (t[i] != '\n') continue;
        // Stray carriage returns count behind a carriage return, a unit of
        // one byte, or a unit of two bytes' first byte followed by its
        // second or a carriage return.
        bool opens = i + 1 < size && t[i + 1] == '\r';
        for (int k = 0; k < u.units.count; ++k) {
          opens |= i + 1 < size && static_cast<unsigned char>(t[i + 1]) == u.units.first[k] &&
                   (!u.units.wide[k] ||
                    (i + 2 < size && (static_cast<unsigned char>(t[i + 2]) == u.units.second[k] || t[i + 2] == '\r')));
        }
        for (std::size_t k = i + 1; u.stray_returns && opens && k <= i + 4 && k < size; ++k) {
          if (t[k] == '\r' && (k + 1 == size || t[k + 1] != '\n')) marked = i;
        }
        for (std::size_t width = 1; width <= 2; ++width) {
          if (!unit(u.units, i + 1, width)) continue;
          if (u.next.count == 0 || unit(u.next, i + 1 + width, 1) || unit(u.next, i + 1 + width, 2)) {
            marked = i;
          }
        }
      }
      return marked;
    };
    ASSERT_EQ(find_marked_unit(text.data(), size, u), first_marked(text)) << round;

    // With a stop byte, planted once (or not at all): whichever comes
    // first, the units or the stop.
    if (size > 0) {
      std::string stopped = text;
      const std::size_t stop_at = random() % 4 == 0 ? size : random() % size;
      if (stop_at < size) stopped[stop_at] = '\x1a';
      u.stop = 0x1A;
      ASSERT_EQ(find_marked_unit(stopped.data(), size, u), std::min(stop_at, first_marked(stopped)))
          << round;
      u.stop = -1;
    }

    const std::size_t limit = 1 + random() % (size + 5);
    std::size_t piece_end = 0, held = 0;
    for (std::size_t i = 0; i < size && piece_end == 0; ++i) {
      if (text[i] == '\r') continue;
      if (text[i] == '\n' || ++held == limit) piece_end = i + 1;
    }
    ASSERT_EQ(find_piece_end(text.data(), size, limit), piece_end) << round;
    ASSERT_EQ(count_bytes(text.data(), size, '\r'),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')))
        << round;

    // Pieces of the text up to its first line feed (or of one without
    // any), walked by hand.
    {
      std::string stretch = text;
      if (round % 4 != 0) std::replace(stretch.begin(), stretch.end(), '\n', round % 3 == 0 ? '\0' : 'b');
      const std::size_t step = 1 + random() % 7;
      const int mark = random() % 2 ? 'a' : -1;
      std::size_t marked = 0, empty = 0, feed = 0;
      const Walked expected = last_piece(stretch, step, mark);
      ASSERT_EQ(walk_pieces(stretch.data(), size, step, mark, &marked, &empty, &feed), expected.last) << round;
      ASSERT_EQ(marked, expected.marked) << round;
      ASSERT_EQ(empty, expected.empty) << round;
      ASSERT_EQ(feed, expected.feed) << round;
    }

    BytePairs pairs;
    pairs.add('a', 'b');
    pairs.add('\x82', '\n');
    if (round % 4 < 2) {
      // Pairs that begin with bytes the text does not hold.
      for (char c = 'c'; c <= 'u'; ++c) pairs.add(c, c);
    }
    const bool ends = round % 2 == 0;
    // Joins are told by the byte before their run; a last byte that
    // begins a pair is not judged before the end is known.
    auto first = [&](char c) { return pairs.first[static_cast<unsigned char>(c)]; };
    std::size_t joining = size;
    std::size_t joining_checked = !ends && size > 0 && first(text[size - 1]) ? size - 1 : size;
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
        if (first(text[i - 1])) joining_checked = i - 1;
        break;
      }
      if (after < size &&
          pairs.has(static_cast<unsigned char>(text[i - 1]), static_cast<unsigned char>(text[after]))) {
        joining = joining_checked = i - 1;
        break;
      }
      i = after - 1;
    }
    std::size_t checked = 0;
    ASSERT_EQ(find_joining_carriage_returns(text.data(), size, ends, pairs, &checked), joining) << round;
    ASSERT_EQ(checked, joining_checked) << round;
  }
}

// Marked units in long texts, where the mark and the unit's first byte
// stand every few dozen bytes without the next unit behind them: the first
// true place (or the stop byte), planted around the edges of vectors and
// of the chunks a scan of common traces compares at a time, is found with
// the scans for common traces and without them. The places planted include
// stray carriage returns behind the mark, counted or not, and near misses;
// the units are also taken with a second unit of two bytes whose second
// byte is the first's, and with a unit of one byte that shares the low
// seven bits of a first byte, so that scans which sort bytes by those fall
// back as they must; and the next unit is also taken with one of two bytes,
// alone or with another whose second byte is the same, and with one of one
// byte that shares the low seven bits of the other.
TEST_P(ByteScanTest, MarkedUnitsAmongManyNearMissesAreFound) {
  struct Planted {
    const char* text;
    bool strays;  // stray_returns
    bool found;
    bool wide_next = false;  // found only where the next unit "\x83B" is one
  };
  const Planted planted[] = {
      {"#ab", false, true},
      {"#\x83" "Ab", false, true},
      {"#a", false, false},
      {"#\rx", false, false},
      {"#\rx", true, true},            // a stray return right behind the mark
      {"#\r\nab", true, false},        // a return and a line feed
      {"#a\rx", true, true},           // behind a unit of one byte
      {"#\x83\rA", true, true},         // between a unit's two bytes
      {"#\x83" "A\rx", true, true},     // behind a unit of two bytes
      {"#\x83" "B\rx", true, false},    // behind a first byte with another second
      {"#x\rx", true, false},          // behind a byte that begins no unit
      {"#a\x83" "B", false, true, true},          // the next unit of two bytes
      {"#\x83" "A\x83" "B", false, true, true},   // behind a unit of two bytes
      {"#\x83" "A\x82" "B", false, false},       // its second byte with another first
      {"#\x83" "A\x83" "C", false, false},       // its first byte with another second
  };
  std::mt19937 random(5);
  const std::size_t places[] = {0, 1, 31, 62, 63, 64, 65, 127, 4030, 4095, 4096, 4100, 8191, 8192, 12000};
  for (int units = 0; units < 6; ++units) {
    MarkedUnits u;
    u.mark = '#';
    u.units.count = 2;
    u.units.first[0] = 'a';
    u.units.first[1] = '\x83';
    u.units.wide[1] = true;
    u.units.second[1] = 'A';
    if (units == 1) {
      u.units.first[2] = '\x82';
      u.units.wide[2] = true;
      u.units.second[2] = 'A';
      u.units.count = 3;
    } else if (units == 2) {
      u.units.first[2] = '\xe1';
      u.units.count = 3;
    }
    u.next.count = 1;
    u.next.first[0] = 'b';
    if (units == 3 || units == 4) {
      u.next.first[1] = '\x83';
      u.next.wide[1] = true;
      u.next.second[1] = 'B';
      u.next.count = 2;
    }
    if (units == 4) {
      // A second byte shared with another first byte, which is no unit
      // behind the first here: "#\x83" "A\x82" "B" is still no place.
      u.next.first[2] = '\x84';
      u.next.wide[2] = true;
      u.next.second[2] = 'B';
      u.next.count = 3;
    }
    if (units == 5) {
      // A unit of one byte that shares the low seven bits of "b".
      u.next.first[1] = '\xe2';
      u.next.count = 2;
    }
    for (std::size_t size : {std::size_t{70}, std::size_t{4164}, std::size_t{12003}, std::size_t{20000}}) {
      // Near misses: "#a" or "#" and the wide unit, followed by anything
      // but the next unit.
      std::string text(size, 'x');
      for (std::size_t at = random() % 40; at + 3 < size; at += 1 + random() % 60) {
        text[at] = '#';
        if (random() % 2 == 0) {
          text[at + 1] = 'a';
        } else {
          text[at + 1] = '\x83';
          text[at + 2] = 'A';
        }
      }
      for (const Planted& p : planted) {
        const std::string pattern = p.text;
        for (std::size_t place : places) {
          for (int stop = 0; stop < 2; ++stop) {
            std::string t = text;
            std::size_t expected = size;
            if (place + pattern.size() + 1 <= size) {
              // Nothing the pattern's carriage returns count for before
              // it, and no mark right behind it.
              t.replace(place >= 4 ? place - 4 : 0, place >= 4 ? 4 : place, "xxxx", place >= 4 ? 4 : place);
              t.replace(place, pattern.size(), pattern);
              if (t[place + pattern.size()] == '#') t[place + pattern.size()] = 'x';
              if (p.found && (!p.wide_next || units == 3 || units == 4)) expected = place;
            }
            MarkedUnits v = u;
            v.stray_returns = p.strays;
            if (stop != 0) {
              // The stop byte a little before or after the place.
              const std::size_t stop_at = std::min(size - 1, place + 5 - random() % 11);
              if (t[stop_at] == 'x') {
                t[stop_at] = '\x1a';
                expected = std::min(expected, stop_at);
              }
              v.stop = 0x1A;
            }
            // Not common; common; common, looked for by the mark alone.
            for (int common = 0; common < 3; ++common) {
              v.common = common > 0;
              v.marks_alone = common == 2;
              ASSERT_EQ(find_marked_unit(t.data(), size, v), expected)
                  << "units " << units << ", planted " << testing::PrintToString(pattern) << ", size " << size
                  << ", place " << place << ", stop " << stop << ", common " << common;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace navu

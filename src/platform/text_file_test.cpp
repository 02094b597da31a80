// SPDX-License-Identifier: MIT
#include "platform/text_file.h"

#include "platform/piece_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace navu {
namespace {

struct ModelPiece {
  std::string bytes;  // line feed not included
  bool ends_line;
  std::int64_t start;  // offset told before the piece was read
  bool operator==(const ModelPiece&) const = default;
};

void PrintTo(const ModelPiece& piece, std::ostream* out) {
  *out << piece.start << ":" << ::testing::PrintToString(piece.bytes) << (piece.ends_line ? "+LF" : "");
}

// The reading rules, spelled out byte by byte: carriage returns dropped,
// reading stops at 0x1A or at `stop` (a read error), pieces of at most 1023
// bytes that end after a line feed.
std::vector<ModelPiece> model_pieces(const std::string& raw, std::size_t stop) {
  std::size_t end = std::min(raw.find('\x1a'), std::min(stop, raw.size()));
  std::vector<ModelPiece> pieces;
  std::size_t pos = 0;
  for (;;) {
    ModelPiece piece{"", false, static_cast<std::int64_t>(pos)};
    std::size_t n = 0;
    while (n < kPieceLimit && pos < end) {
      char c = raw[pos++];
      if (c == '\r') continue;
      ++n;
      if (c == '\n') {
        piece.ends_line = true;
        break;
      }
      piece.bytes += c;
    }
    if (n == 0) return pieces;
    pieces.push_back(piece);
  }
}

// Where each piece of the model ends: where reading the next one begins,
// but for the last one, which may be followed by carriage returns alone.
std::vector<std::int64_t> model_piece_ends(const std::string& raw) {
  std::size_t end = std::min(raw.find('\x1a'), raw.size());
  std::vector<std::int64_t> ends;
  std::size_t pos = 0;
  for (;;) {
    std::size_t n = 0;
    while (n < kPieceLimit && pos < end) {
      char c = raw[pos++];
      if (c == '\r') continue;
      ++n;
      if (c == '\n') break;
    }
    if (n == 0) return ends;
    ends.push_back(static_cast<std::int64_t>(pos));
  }
}

std::vector<ModelPiece> read_all(TextFile* file, std::vector<char>* buffer) {
  std::vector<ModelPiece> pieces;
  for (;;) {
    std::int64_t start = tell_text_file(file);
    Piece piece;
    if (!read_piece(file, buffer->data(), &piece)) return pieces;
    pieces.push_back({std::string(piece.data, piece.size), piece.ends_line, start});
  }
}

// The size of the view a file is read through: the block a refill reads
// and the room kept in front of it.
struct ViewSize {
  std::size_t block = kReadBlockSize;
  std::size_t kept = kLookAheadLimit;
};

// The real view; views of a few bytes, which split every CR LF; views
// smaller and larger than a piece.
const ViewSize kViewSizes[] = {{}, {1, 1}, {3, 2}, {8, 5}, {61, 40}, {1024, 1023}, {100, 1100}};

std::string describe(const ViewSize& view) {
  return " view=" + std::to_string(view.block) + "+" + std::to_string(view.kept);
}

// Reads `raw` through a TextFile whose reads return at most `read_limit`
// bytes and compares every piece and offset with the model; then seeks back
// to every told offset and checks that reading on yields the same pieces.
void check_against_model(const std::string& raw, std::size_t read_limit,
                         std::size_t fail_from = SIZE_MAX, ViewSize view = {}) {
  for (bool in_place : {true, false}) {
  SCOPED_TRACE("read_limit=" + std::to_string(read_limit) + " size=" + std::to_string(raw.size()) +
               describe(view) + (in_place ? " in place" : " copied"));
  auto file = std::make_unique<TextFile>();
  ReadHooks hooks;
  hooks.largest_read = read_limit;
  hooks.block_size = view.block;
  hooks.kept_room = view.kept;
  hooks.in_place = in_place;
  if (fail_from != SIZE_MAX) hooks.fail_from = static_cast<std::int64_t>(fail_from);
  open_text_memory(file.get(), raw, hooks);
  std::vector<char> buffer(kLineBufferSize);
  std::vector<ModelPiece> expected = model_pieces(raw, fail_from);
  ASSERT_EQ(read_all(file.get(), &buffer), expected);
  for (std::size_t i = 0; i < expected.size(); i += 1 + expected.size() / 7) {
    ASSERT_TRUE(seek_text_file(file.get(), expected[i].start));
    std::vector<ModelPiece> rest(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end());
    ASSERT_EQ(read_all(file.get(), &buffer), rest) << "after seeking to piece " << i;
  }
  }
}

const std::size_t kReadLimits[] = {1, 2, 3, 7, 1022, 1023, 1024, 4096, SIZE_MAX};

TEST(TextFileTest, PiecesMatchTheRulesAtEveryReadSize) {
  const std::string long_line(1500, 'x');
  const std::string cases[] = {
      "",
      "\n",
      "abc",                       // no final line feed
      "abc\r\ndef\r\n",            // CR LF
      "abc\ndef\n",                // bare LF
      "a\rb\r\n\r\r\n",            // CR alone is no line end; a line of CRs is empty
      "\r\r\r",                    // only CRs: no piece at all
      "ab\x1a" "cd\n",             // 0x1A ends the file
      "\x1a" "abc",
      "one\r\ntwo\x1a\r\nthree\x1a",
      std::string(1022, 'a') + "\n" + "b\n",  // 1023 bytes with its line feed: one piece
      std::string(1023, 'a') + "\n" + "b\n",  // 1023 bytes: then an empty piece
      std::string(1023, 'a') + "\r\n",        // the CR is dropped, the LF still follows
      std::string(1022, 'a') + "\r\r\n",      // CRs do not count toward the limit
      long_line + "\r\n#tail\r\n",            // 1023 + 477
      std::string(5000, 'y'),                 // long line without line feed
      std::string("nul\0inside\n", 11),
  };
  for (const std::string& raw : cases) {
    for (std::size_t limit : kReadLimits) check_against_model(raw, limit);
    for (const ViewSize& view : kViewSizes) check_against_model(raw, SIZE_MAX, SIZE_MAX, view);
  }
}

TEST(TextFileTest, RandomFilesMatchTheRules) {
  std::mt19937 random(20261220);
  const char alphabet[] = {'a', 'b', '#', '-', '\r', '\n', '\x1a', '\0', '\x81'};
  for (int round = 0; round < 200; ++round) {
    std::size_t size = random() % (round < 150 ? 3000 : 300000);
    std::string raw;
    bool with_mark = round % 4 == 0;
    while (raw.size() < size) {
      // Runs of plain bytes make long lines likely; specials are sprinkled.
      bool long_run = random() % 8 == 0;
      std::size_t run = random() % (long_run ? 2500 : 60);
      raw.append(run, 'a' + static_cast<char>(random() % 3));
      char special = alphabet[random() % sizeof(alphabet)];
      if (special == '\x1a' && !with_mark) special = '\n';
      raw += special;
    }
    std::size_t limit = kReadLimits[random() % std::size(kReadLimits)];
    const ViewSize view = kViewSizes[random() % std::size(kViewSizes)];
    check_against_model(raw, limit, SIZE_MAX, view);
    if (round % 10 == 0) check_against_model(raw, limit, random() % (raw.size() + 1), view);
  }
}

// Where the text ends: at the first 0x1A, or the end.
std::size_t text_end(const std::string& raw) { return std::min(raw.find('\x1a'), raw.size()); }

// The offset of a piece's first byte behind any carriage returns.
std::int64_t lead_of(const std::string& raw, const ModelPiece& piece) {
  std::size_t at = static_cast<std::size_t>(piece.start);
  while (at < raw.size() && raw[at] == '\r') ++at;
  return static_cast<std::int64_t>(at);
}

// Views whose scout told of a range, in all the checks below.
std::size_t g_scouted_views = 0;

// Mixes reads, looks ahead, skips found by a PieceFinder, and seeks, at
// random, and checks each against the model: a skip must land where a
// reader of pieces would have, and reading on must give the same pieces;
// what a scout tells must be what a look for its places finds.
void check_fast_paths_against_model(const std::string& raw, std::size_t read_limit, unsigned seed,
                                    ViewSize view_size = {}) {
  SCOPED_TRACE("fast paths, read_limit=" + std::to_string(read_limit) + " seed=" + std::to_string(seed) +
               describe(view_size));
  const std::vector<ModelPiece> expected = model_pieces(raw, SIZE_MAX);
  const std::int64_t end = static_cast<std::int64_t>(text_end(raw));
  const std::vector<std::int64_t> ends = model_piece_ends(raw);
  auto piece_end = [&](std::size_t j) { return ends[j]; };
  // The index of the piece starting at `offset`, expected.size() for the
  // end; fails the test when no piece starts there.
  auto piece_at = [&](std::int64_t offset) {
    for (std::size_t j = 0; j < expected.size(); ++j) {
      if (expected[j].start == offset) return j;
    }
    // Behind the last piece only carriage returns are left.
    EXPECT_TRUE(offset <= end && raw.find_first_not_of('\r', static_cast<std::size_t>(offset)) >=
                                     static_cast<std::size_t>(end))
        << "no piece starts at " << offset;
    return expected.size();
  };
  auto file = std::make_unique<TextFile>();
  ReadHooks hooks;
  hooks.largest_read = read_limit;
  hooks.block_size = view_size.block;
  hooks.kept_room = view_size.kept;
  hooks.in_place = seed % 2 == 0;
  open_text_memory(file.get(), raw, hooks);
  std::vector<char> buffer(kLineBufferSize);
  std::mt19937 random(seed);
  std::size_t k = 0;  // the piece at the position
  // Views tell of stray carriage returns from the start, from some way in,
  // or not at all.
  if (seed % 3 == 2) track_stray_returns(file.get());
  // A scout for "#" followed by "a", or by "bb", or by a stray carriage
  // return (some seeds), from the start or from some way in, or none.
  MarkedUnits scouted;
  scouted.mark = '#';
  scouted.units.count = 2;
  scouted.units.first[0] = 'a';
  scouted.units.first[1] = 'b';
  scouted.units.wide[1] = true;
  scouted.units.second[1] = 'b';
  scouted.stray_returns = seed % 4 < 2;
  const int scout_from_step = seed % 5 == 0 ? -1 : seed % 5 == 1 ? 7 : 0;
  for (int step = 0; step < 3000 && !::testing::Test::HasFailure(); ++step) {
    if (seed % 3 == 1 && step == 5) track_stray_returns(file.get());
    if (step == scout_from_step) {
      ASSERT_TRUE(scout_marked_units(file.get(), scouted));
    }
    const int op = random() % 8;
    if (op < 3) {
      Piece piece;
      if (k < expected.size()) {
        ASSERT_EQ(tell_text_file(file.get()), expected[k].start);
      }
      const bool got = read_piece(file.get(), buffer.data(), &piece);
      ASSERT_EQ(got, k < expected.size());
      if (!got) return;
      ASSERT_EQ(std::string(piece.data, piece.size), expected[k].bytes);
      ASSERT_EQ(piece.ends_line, expected[k].ends_line);
      ++k;
      continue;
    }
    if (op == 7) {
      if (expected.empty()) continue;
      k = random() % expected.size();
      ASSERT_TRUE(seek_text_file(file.get(), expected[k].start));
      continue;
    }
    const std::size_t wanted = random() % 3 == 0 ? random() % 50 : kLookAheadLimit;
    const RawView view = look_ahead(file.get(), wanted);
    // Behind the last piece, only carriage returns may be left to pass.
    const std::int64_t here = k < expected.size() ? expected[k].start : view.offset;
    ASSERT_EQ(view.offset, here);
    ASSERT_LE(here, end);
    ASSERT_EQ(view.bytes, raw.substr(static_cast<std::size_t>(here), view.bytes.size()));
    ASSERT_LE(here + static_cast<std::int64_t>(view.bytes.size()), end);
    ASSERT_GE(view.bytes.size(),
              std::min({wanted, view_size.kept, static_cast<std::size_t>(end - here)}));
    ASSERT_LE(view.bytes.size(), view_size.block + view_size.kept);
    if (view.reaches_end) {
      ASSERT_EQ(here + static_cast<std::int64_t>(view.bytes.size()), end);
    }
    // A view said to hold no stray carriage return holds none that the
    // file's next byte does not follow with a line feed.
    for (std::size_t p = 0; p < view.bytes.size() && !view.stray_returns; ++p) {
      const std::size_t at = static_cast<std::size_t>(here) + p;
      ASSERT_FALSE(raw[at] == '\r' && (at + 1 >= static_cast<std::size_t>(end) || raw[at + 1] != '\n'))
          << "a stray carriage return at " << at << " in a view said to hold none";
    }
    // What the scout tells: exactly the places of its units in its range,
    // each judged by all the text behind it (in large files, in some views:
    // the walk costs as much as the view is long).
    if (view.scouted_to > view.scouted_from && (raw.size() < 20000 || step % 8 == 0)) {
      ++g_scouted_views;
      ASSERT_GE(view.scouted_from, 0);
      ASSERT_LE(view.scouted_to, end);
      std::vector<std::int64_t> places;
      for (std::int64_t q = view.scouted_from; q < view.scouted_to;) {
        const std::size_t rest = static_cast<std::size_t>(end - q);
        const std::int64_t place =
            q + static_cast<std::int64_t>(find_marked_unit(raw.data() + q, rest, scouted));
        if (place >= view.scouted_to) break;
        places.push_back(place);
        q = place + 1;
      }
      ASSERT_EQ(std::vector<std::int64_t>(view.scouted_places, view.scouted_places + view.scouted_count),
                places)
          << "scouted [" << view.scouted_from << ", " << view.scouted_to << ")";
    }
    const std::int64_t view_end = here + static_cast<std::int64_t>(view.bytes.size());
    PieceFinder pieces(view);
    std::size_t to;
    if (op < 5) {
      // The first piece beginning with "#" whose "#" the view shows.
      std::size_t j = k;
      while (j < expected.size() &&
             !(lead_of(raw, expected[j]) < view_end && expected[j].bytes.starts_with('#'))) {
        if (lead_of(raw, expected[j]) >= view_end) j = expected.size();
        else ++j;
      }
      to = pieces.next_starting_with('#', 0, view.bytes.size());
      if (j == expected.size()) {
        ASSERT_EQ(to, PieceFinder::kNone);
        continue;
      }
      ASSERT_EQ(static_cast<std::int64_t>(to), expected[j].start - here);
      ASSERT_EQ(pieces.first_text_byte(to), '#');
    } else if (op == 5) {
      to = pieces.last_start();
      const std::size_t j = piece_at(here + static_cast<std::int64_t>(to));
      // Every piece before it lies in the view, and it runs on behind it.
      if (j < expected.size()) {
        ASSERT_GE(piece_end(j), view_end) << "not the last piece";
        // A piece that ends with the view is last only when the view does
        // not show its end: the file's last piece, the file's end not seen.
        if (piece_end(j) == view_end) {
          ASSERT_FALSE(view.reaches_end || expected[j].ends_line ||
                       expected[j].bytes.size() == kPieceLimit);
        }
      }
    } else {
      // Stepping from piece to piece.
      to = 0;
      std::size_t j = k;
      for (int n = random() % 5; n > 0 && j < expected.size(); --n) {
        const std::size_t next = pieces.next_start(to);
        if (next == PieceFinder::kNone) {
          ASSERT_GE(piece_end(j), view_end) << "a piece in view not seen whole";
          break;
        }
        ASSERT_EQ(here + static_cast<std::int64_t>(next), piece_end(j));
        to = next;
        ++j;
      }
    }
    skip_ahead(file.get(), to);
    k = piece_at(here + static_cast<std::int64_t>(to));
  }
}

TEST(TextFileTest, FastPathsFindWhatReadingFinds) {
  const std::string cases[] = {
      "#a\n#b\n",
      "x\r#a\n\r\r#b\r\nno # here\r\n#c",
      std::string(1023, 'x') + "#piece start\n" + std::string(1022, 'y') + "#no\n",
      std::string(1021, 'x') + "\r\r#still no\n" + std::string(2046, 'z') + "#yes\n",
      std::string(1020, 'x') + "\r\r\r#piece start after carriage returns\n",
      std::string(3000, '\r') + "#behind carriage returns\n",
      std::string(2500, 'x') + "\n" + std::string(2700, '\r') + "#x\n" + std::string(1500, 'y') +
          "\n" + std::string(70000, '\r') + "#y\nz\n",
      std::string(200000, '#'),
      "#\x1a#\n",
  };
  for (const std::string& raw : cases) {
    for (std::size_t limit : kReadLimits) check_fast_paths_against_model(raw, limit, 1);
    for (const ViewSize& view : kViewSizes) check_fast_paths_against_model(raw, SIZE_MAX, 2, view);
  }
  std::mt19937 random(77);
  const char alphabet[] = {'#', '#', '\r', '\n', '\n', 'a', 'a', '\x1a'};
  for (int round = 0; round < 300; ++round) {
    std::string raw;
    std::size_t size = random() % (round < 200 ? 5000 : 400000);
    while (raw.size() < size) {
      bool long_run = random() % 6 == 0;
      std::size_t run = random() % (long_run ? 3000 : 40);
      raw.append(run, random() % 5 == 0 ? '\r' : 'b');
      char special = alphabet[random() % sizeof(alphabet)];
      if (special == '\x1a' && round % 5 != 0) special = '#';
      raw += special;
    }
    check_fast_paths_against_model(raw, kReadLimits[random() % std::size(kReadLimits)], round,
                                   kViewSizes[random() % std::size(kViewSizes)]);
  }
  EXPECT_GT(g_scouted_views, 1000u) << "the scout was hardly checked";
}

// A piece finder's answers, to questions asked in any order, against the
// model: long lines whose pieces begin with "#" or end with it, carriage
// returns where pieces begin, NULs that empty a piece's text or stand
// within one, long first lines that a line feed ends.
TEST(TextFileTest, PieceFinderAnswersDoNotDependOnTheOrderOfQuestions) {
  std::mt19937 random(5);
  for (int round = 0; round < 1000 && !HasFailure(); ++round) {
    std::string raw;
    for (std::size_t size = random() % 6000; raw.size() < size;) {
      const std::size_t run = random() % (random() % 4 == 0 ? 2100 : 30);
      raw.append(run, 'y');
      const char specials[] = {'#', '#', '\r', '\n', '\0'};
      raw += specials[random() % (round % 2 == 0 ? 4 : 5)];
    }
    if (round % 4 != 0) {
      // Some pieces' texts begin with a NUL, or with "#": the byte is no
      // carriage return or line feed, so the pieces stay as they were.
      for (const ModelPiece& piece : model_pieces(raw, SIZE_MAX)) {
        const std::size_t at = static_cast<std::size_t>(lead_of(raw, piece));
        if (at < raw.size() && raw[at] != '\n' && random() % 3 == 0) raw[at] = round % 2 != 0 ? '\0' : '#';
      }
    }
    const std::vector<ModelPiece> pieces = model_pieces(raw, SIZE_MAX);
    const std::vector<std::int64_t> ends = model_piece_ends(raw);
    const std::size_t end = pieces.empty() ? 0 : static_cast<std::size_t>(ends.back());
    auto lead = [&](std::size_t j) { return static_cast<std::size_t>(lead_of(raw, pieces[j])); };
    auto first_is = [&](std::size_t j, char c) { return lead(j) < raw.size() && raw[lead(j)] == c; };
    RawView view;
    view.bytes = raw;
    view.reaches_end = true;
    PieceFinder finder(view);
    for (int question = 0; question < 24 && end > 0; ++question) {
      const std::size_t at = random() % end;
      const std::size_t limit = at + random() % (end - at + 1);
      std::size_t want = PieceFinder::kNone;
      std::size_t got;
      const int kind = random() % 6;
      if (kind == 5) {
        // Whether a piece's text begins with a NUL before the limit: true
        // where one does, false where no NUL stands before the limit.
        bool empty = false;
        for (std::size_t j = 0; j < pieces.size(); ++j) empty |= lead(j) < limit && raw[lead(j)] == '\0';
        const bool got_empty = finder.empty_piece_before(limit);
        if (empty) {
          ASSERT_TRUE(got_empty) << "round " << round << " question " << question << " limit " << limit;
        }
        if (raw.find('\0') >= limit) {
          ASSERT_FALSE(got_empty) << "round " << round << " question " << question << " limit " << limit;
        }
        continue;
      }
      if (kind == 4) {
        // Whether a line feed stands before the limit, asked as bool.
        want = raw.find('\n') < limit ? 1 : 0;
        got = finder.line_feed_before(limit) ? 1 : 0;
      } else if (kind == 0) {
        for (std::size_t j = 0; j < pieces.size(); ++j) {
          if (static_cast<std::size_t>(pieces[j].start) <= at && at < static_cast<std::size_t>(ends[j])) {
            want = static_cast<std::size_t>(pieces[j].start);
          }
        }
        got = finder.piece_holding(at);
      } else if (kind == 1) {
        for (std::size_t j = 0; j < pieces.size(); ++j) {
          if (lead(j) == at) want = static_cast<std::size_t>(pieces[j].start);
        }
        got = finder.piece_beginning_at(at);
      } else if (kind == 2) {
        for (std::size_t j = 0; j < pieces.size() && want == PieceFinder::kNone; ++j) {
          if (first_is(j, '#') && lead(j) >= at && lead(j) < limit) want = static_cast<std::size_t>(pieces[j].start);
        }
        got = finder.next_starting_with('#', at, limit);
      } else {
        for (std::size_t j = 0; j < pieces.size(); ++j) {
          if (first_is(j, '#') && lead(j) >= at && lead(j) < limit) want = static_cast<std::size_t>(pieces[j].start);
        }
        got = finder.last_starting_with('#', at, limit);
      }
      ASSERT_EQ(got, want) << "round " << round << " question " << question << " kind " << kind
                           << " at " << at << " limit " << limit;
    }
  }
}

TEST(TextFileTest, EndOfFileMarkHoldsAfterSeekingBack) {
  const std::string raw = "-\r\n#a\r\nbody\x1a#b\r\n";
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), raw);
  std::vector<char> buffer(kLineBufferSize);
  std::vector<ModelPiece> first = read_all(file.get(), &buffer);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first.back().bytes, "body");
  EXPECT_FALSE(first.back().ends_line);
  // Seeking far beyond the mark and back again never reveals "#b".
  EXPECT_TRUE(seek_text_file(file.get(), 0));
  EXPECT_EQ(read_all(file.get(), &buffer), first);
  seek_text_file(file.get(), 12);
  EXPECT_TRUE(read_all(file.get(), &buffer).empty());
}

TEST(TextFileTest, PiecesInsideTheBlockAreNotCopied) {
  const std::string raw = "abc\r\n";
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), raw);
  std::vector<char> buffer(kLineBufferSize);
  Piece piece;
  ASSERT_TRUE(read_piece(file.get(), buffer.data(), &piece));
  EXPECT_NE(piece.data, buffer.data());
  EXPECT_EQ(std::string(piece.data, piece.size), "abc");
}

TEST(TextFileTest, TextEndsAtTheFirstNul) {
  const std::string raw("ab\0cd\n\0x\n", 9);
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), raw);
  std::vector<char> buffer(kLineBufferSize);
  Piece piece;
  ASSERT_TRUE(read_piece(file.get(), buffer.data(), &piece));
  EXPECT_EQ(piece.size, 5u);
  EXPECT_EQ(piece.text(), "ab");
  ASSERT_TRUE(read_piece(file.get(), buffer.data(), &piece));
  EXPECT_EQ(piece.text(), "");
}

class TextFileOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/navu-text-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST_F(TextFileOnDiskTest, ReadsSeeksAndRefusesDirectories) {
  std::string path = dir_ + "/dict";
  std::string raw;
  for (int i = 0; i < 40000; ++i) raw += "#line " + std::to_string(i) + "\r\n";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(raw.data(), 1, raw.size(), f);
  fclose(f);

  auto file = std::make_unique<TextFile>();
  ASSERT_TRUE(open_text_file(file.get(), path.c_str()));
  std::vector<char> buffer(kLineBufferSize);
  std::vector<ModelPiece> pieces = read_all(file.get(), &buffer);
  EXPECT_EQ(pieces, model_pieces(raw, SIZE_MAX));
  // Back to a line far outside the current block.
  ASSERT_TRUE(seek_text_file(file.get(), pieces[7].start));
  Piece piece;
  ASSERT_TRUE(read_piece(file.get(), buffer.data(), &piece));
  EXPECT_EQ(std::string(piece.data, piece.size), "#line 7");
  close_text_file(file.get());

  EXPECT_FALSE(open_text_file(file.get(), dir_.c_str()));
  EXPECT_FALSE(open_text_file(file.get(), (dir_ + "/missing").c_str()));
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
}

// A file whose lines are told apart by their numbers, of about `size` bytes.
std::string numbered_lines(std::size_t size) {
  std::string raw;
  for (int i = 0; raw.size() < size; ++i) {
    raw += (i % 7 == 0 ? "#head " : "line ") + std::to_string(i) + std::string(i % 50, 'x') + "\r\n";
  }
  return raw;
}

// A source over the bytes [start, start + size) of a file, read with
// pread() and told to lie there (ByteSource::in_file), as a converted
// copy's text lies behind its header; it counts its reads.
class StretchSource final : public ByteSource {
 public:
  StretchSource(const std::string& path, std::int64_t start, std::int64_t size, std::size_t* reads)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), start_(start), size_(size), reads_(reads) {}
  ~StretchSource() override { ::close(fd_); }
  std::size_t read(char* into, std::size_t room) override {
    ++*reads_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(room, size_ - position_));
    const ssize_t got = want == 0 ? 0 : ::pread(fd_, into, want, start_ + position_);
    if (got <= 0) return 0;
    position_ += got;
    return static_cast<std::size_t>(got);
  }
  bool seek(std::int64_t offset) override {
    position_ = offset;
    return true;
  }
  bool in_file(int* fd, std::int64_t* start, std::int64_t* size) override {
    *fd = fd_;
    *start = start_;
    *size = size_;
    return true;
  }

 private:
  int fd_;
  std::int64_t start_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::size_t* reads_;
};

// Where a file's text lies: the whole file, or a stretch of it behind a
// header of `start` bytes (within the first page, or beyond three pages of
// 4 KiB) and before a trailer, each of which would show in the pieces if
// read: the header's line, its 0x1A, the trailer's line.
struct Placing {
  const char* what;
  std::size_t start;  // 0: the whole file, opened by name
};
const Placing kPlacings[] = {{"whole file", 0}, {"behind 128 bytes", 128},
                             {"behind 3 pages and 100 bytes", 3 * 4096 + 100}};

std::string placed(const Placing& placing, const std::string& text) {
  if (placing.start == 0) return text;
  std::string header = "#header\r\n" + std::string(placing.start - 11, 'h') + "\x1a\n";
  return header + text + "#trailer\r\nafter the text\n";
}

// Opens the text of `path` placed as `placing` says; *reads counts the
// reads of a stretch's source.
bool open_placed(TextFile* file, const std::string& path, const Placing& placing,
                 std::size_t text_size, ReadHooks hooks, std::size_t* reads) {
  if (placing.start == 0) return open_text_file(file, path.c_str(), hooks);
  open_text_source(file,
                   std::make_unique<StretchSource>(path, static_cast<std::int64_t>(placing.start),
                                                   static_cast<std::int64_t>(text_size), reads),
                   hooks);
  return true;
}

// How a test file is read: mapped, read, mapped and then read from an
// offset on, or that and then mapped again from a later offset on (offsets
// that fall inside a line, and inside a piece).
struct Way {
  const char* what;
  bool in_place;
  std::int64_t reads_from;
  std::int64_t maps_again_from;
};
const Way kWays[] = {{"mapped", true, -1, -1},
                     {"read", false, -1, -1},
                     {"mapped, then read", true, 1000003, -1},
                     {"mapped, read, mapped again", true, 1000003, 1500007}};

// Whether about the bytes [from, to) of a file were read, and no others:
// a switch comes at the first move of the window or the first read at or
// past its offset, which may be a window or a block further on.
void expect_read_about(std::uint64_t bytes_read, std::int64_t from, std::int64_t to) {
  const std::int64_t slack = 2 * 256 * 1024;
  const auto read = static_cast<std::int64_t>(bytes_read);
  EXPECT_GT(read, 0);
  EXPECT_GE(read, to - from - slack) << "from " << from << " to " << to;
  EXPECT_LE(read, to - from + slack) << "from " << from << " to " << to;
}

// Whether the process has `path` mapped.
bool is_mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with(" " + path)) return true;
  }
  return false;
}

// Mapped and read, a file gives the pieces of the rules, and so it does
// after seeks back and forth, at several sizes of read and of window; a
// 0x1A in the file ends it either way. So does a stretch of a file, mapped
// at its offset (its source then never read) or read by its source. A
// file mapped and then read from an offset on gives the same, and so does
// one mapped again further on; each reads the bytes between, and only
// those.
TEST_F(TextFileOnDiskTest, MappedAndReadFilesGiveTheSamePieces) {
  std::string raw = numbered_lines(3 << 20);
  const std::string with_mark = raw.substr(0, 2000000) + "\x1a" + raw.substr(2000000);
  const std::string path = dir_ + "/dict";
  for (const Placing& placing : kPlacings) {
    for (const std::string* bytes : {static_cast<const std::string*>(&raw), &with_mark}) {
      write_file(path, placed(placing, *bytes));
      const std::vector<ModelPiece> expected = model_pieces(*bytes, SIZE_MAX);
      for (std::size_t limit : {std::size_t{1000}, std::size_t{4096}, SIZE_MAX}) {
        for (const Way& way : kWays) {
          SCOPED_TRACE(std::string(placing.what) + " " + std::to_string(limit) + " " + way.what);
          const bool in_place = way.in_place;
          auto file = std::make_unique<TextFile>();
          ReadHooks hooks;
          hooks.largest_read = limit;
          hooks.in_place = in_place;
          hooks.reads_from = way.reads_from;
          hooks.maps_again_from = way.maps_again_from;
          ReadStats stats;
          hooks.stats = &stats;
          std::size_t reads = 0;
          ASSERT_TRUE(open_placed(file.get(), path, placing, bytes->size(), hooks, &reads));
          EXPECT_EQ(is_mapped(path), in_place);
          std::vector<char> buffer(kLineBufferSize);
          ASSERT_EQ(read_all(file.get(), &buffer), expected);
          // The text's end: its size, or where its 0x1A stands.
          const auto end = static_cast<std::int64_t>(std::min(bytes->size(), bytes->find('\x1a')));
          if (!in_place) {
            EXPECT_GE(stats.bytes_read, static_cast<std::uint64_t>(end));
          } else if (way.reads_from < 0) {
            EXPECT_EQ(stats.bytes_read, 0u);
          } else {
            expect_read_about(stats.bytes_read, way.reads_from,
                              way.maps_again_from >= 0 ? std::min(end, way.maps_again_from) : end);
            EXPECT_TRUE(is_mapped(path));  // kept while read, to go back to
            if (placing.start != 0) {
              EXPECT_GT(reads, 0u);
            }
          }
          for (std::size_t i : {expected.size() / 2, std::size_t{3}, expected.size() - 1}) {
            ASSERT_TRUE(seek_text_file(file.get(), expected[i].start));
            Piece piece;
            ASSERT_TRUE(read_piece(file.get(), buffer.data(), &piece));
            EXPECT_EQ(std::string(piece.data, piece.size), expected[i].bytes);
          }
          if (placing.start != 0 && way.reads_from < 0) {
            EXPECT_EQ(reads == 0, in_place) << reads << " reads";
          }
        }
      }
    }
  }
}

// A file cut short while it is read (by the hook, as the reader reaches an
// offset) ends where it was cut, mapped or read, whole or a stretch of it,
// and reading it never hands out a byte it did not have; cut behind the
// position, reading ends there without a fault.
struct Cut {
  std::string path;
  std::int64_t when = 0;   // the first read or window at or past this offset
  off_t size = 0;          // cuts the file to this size
  bool done = false;
};

void cut_file(void* context, std::int64_t offset) {
  auto* cut = static_cast<Cut*>(context);
  if (cut->done || offset < cut->when) return;
  cut->done = true;
  ASSERT_EQ(truncate(cut->path.c_str(), cut->size), 0);
}

TEST_F(TextFileOnDiskTest, AFileCutShortWhileItIsReadEndsWhereItWasCut) {
  const std::string raw = numbered_lines(4 << 20);
  const std::vector<ModelPiece> whole = model_pieces(raw, SIZE_MAX);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const Placing& placing : kPlacings) {
  for (const Way& way : kWays) {
    for (bool ahead : {true, false}) {
      SCOPED_TRACE(std::string(placing.what) + ", " + way.what + (ahead ? ", cut ahead" : ", cut behind"));
      const bool in_place = way.in_place;
      const std::string path = dir_ + "/dict";
      write_file(path, placed(placing, raw));
      Cut cut;
      cut.path = path;
      cut.when = 1 << 20;
      // Ahead: at a page boundary of the file far beyond the offset, so
      // that every byte before it is read before the cut shows; behind:
      // well before the position. `kept` bytes of the text are left.
      cut.size = static_cast<off_t>(((ahead ? (3 << 20) : (1 << 19)) + placing.start) / page * page);
      const std::size_t kept = static_cast<std::size_t>(cut.size) - placing.start;
      auto file = std::make_unique<TextFile>();
      ReadHooks hooks;
      hooks.largest_read = 64 * 1024;
      hooks.in_place = in_place;
      hooks.reads_from = way.reads_from;
      hooks.maps_again_from = way.maps_again_from;
      hooks.before_read = cut_file;
      hooks.context = &cut;
      std::size_t reads = 0;
      ASSERT_TRUE(open_placed(file.get(), path, placing, raw.size(), hooks, &reads));
      std::vector<char> buffer(kLineBufferSize);
      const std::vector<ModelPiece> pieces = read_all(file.get(), &buffer);
      ASSERT_TRUE(cut.done);
      if (ahead) {
        EXPECT_EQ(pieces, model_pieces(raw, kept));
      } else {
        // Whatever was handed out is the file's (the last line perhaps
        // cut short, as a read that ends early leaves it), and reading
        // ended near the offset at which the file was cut.
        ASSERT_FALSE(pieces.empty());
        ASSERT_LE(pieces.size(), whole.size());
        const auto differ = std::mismatch(pieces.begin(), pieces.end() - 1, whole.begin());
        EXPECT_TRUE(differ.first == pieces.end() - 1)
            << ::testing::PrintToString(*differ.first) << " for " << ::testing::PrintToString(*differ.second);
        const ModelPiece& last = whole[pieces.size() - 1];
        EXPECT_EQ(pieces.back().start, last.start);
        EXPECT_TRUE(last.bytes.starts_with(pieces.back().bytes));
        EXPECT_GE(pieces.back().start, cut.when - 2 * 64 * 1024);
        EXPECT_LE(pieces.back().start, cut.when + 64 * 1024);
      }
      // Reading again from the start gives what the file holds now.
      ASSERT_TRUE(seek_text_file(file.get(), 0));
      const std::vector<ModelPiece> again = read_all(file.get(), &buffer);
      const std::vector<ModelPiece> now = model_pieces(raw, kept);
      if ((in_place && way.reads_from < 0) || !ahead) {
        EXPECT_EQ(again, now);
      }
    }
  }
  }
}

// Files cut under one thread while others map and unmap theirs all along:
// the handler of each fault finds the mapping of its own thread among the
// others' coming and going, and reading ends soon after the cut, having
// handed out only what the file held.
TEST_F(TextFileOnDiskTest, AFileCutUnderOneThreadWhileOthersMapAndUnmap) {
  const std::string small = dir_ + "/small";
  write_file(small, std::string(3 * 4096, 'x'));
  std::atomic<bool> done{false};
  std::atomic<long> churned{0};
  std::vector<std::thread> others;
  for (int t = 0; t < 3; ++t) {
    others.emplace_back([&]() {
      std::vector<char> buffer(kLineBufferSize);
      while (!done.load()) {
        auto file = std::make_unique<TextFile>();
        if (!open_text_file(file.get(), small.c_str())) continue;
        Piece piece;
        read_piece(file.get(), buffer.data(), &piece);
        close_text_file(file.get());
        churned.fetch_add(1);
      }
    });
  }
  const std::string line = "a line of the dictionary, cut under its reader\n";
  std::string lines;
  while (lines.size() < 16 * 4096) lines += line;
  std::size_t wrong = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string path = dir_ + "/cut";
    write_file(path, lines);
    Cut cut;
    cut.path = path;
    cut.when = 8192;
    cut.size = 4096;
    auto file = std::make_unique<TextFile>();
    ReadHooks hooks;
    hooks.block_size = 1024;
    hooks.before_read = cut_file;
    hooks.context = &cut;
    ASSERT_TRUE(open_text_file(file.get(), path.c_str(), hooks));
    std::vector<char> buffer(kLineBufferSize);
    std::string read;
    Piece piece;
    while (read_piece(file.get(), buffer.data(), &piece)) {
      read.append(piece.data, piece.size);
      if (piece.ends_line) read.push_back('\n');
    }
    // What was handed out before the cut showed, and nothing behind it.
    if (!lines.starts_with(read) || read.size() < 4096 || read.size() > 16384) ++wrong;
  }
  done.store(true);
  for (std::thread& other : others) other.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(churned.load(), 0);
}

}  // namespace
}  // namespace navu

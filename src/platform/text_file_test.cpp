#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

std::vector<ModelPiece> read_all(TextFile* file, std::vector<char>* buffer) {
  std::vector<ModelPiece> pieces;
  for (;;) {
    std::int64_t start = tell_text_file(file);
    Piece piece;
    if (!read_piece(file, buffer->data(), &piece)) return pieces;
    pieces.push_back({std::string(piece.data, piece.size), piece.ends_line, start});
  }
}

// Reads `raw` through a TextFile whose reads return at most `read_limit`
// bytes and compares every piece and offset with the model; then seeks back
// to every told offset and checks that reading on yields the same pieces.
void check_against_model(const std::string& raw, std::size_t read_limit,
                         std::size_t fail_from = SIZE_MAX) {
  SCOPED_TRACE("read_limit=" + std::to_string(read_limit) + " size=" + std::to_string(raw.size()));
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), raw);
  file->read_limit = read_limit;
  if (fail_from != SIZE_MAX) file->fail_from = static_cast<std::int64_t>(fail_from);
  std::vector<char> buffer(kLineBufferSize);
  std::vector<ModelPiece> expected = model_pieces(raw, fail_from);
  ASSERT_EQ(read_all(file.get(), &buffer), expected);
  for (std::size_t i = 0; i < expected.size(); i += 1 + expected.size() / 7) {
    ASSERT_TRUE(seek_text_file(file.get(), expected[i].start));
    std::vector<ModelPiece> rest(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end());
    ASSERT_EQ(read_all(file.get(), &buffer), rest) << "after seeking to piece " << i;
  }
}

const std::size_t kReadLimits[] = {1, 2, 3, 7, 1022, 1023, 1024, 4096, kBlockSize};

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
    check_against_model(raw, limit);
    if (round % 10 == 0) check_against_model(raw, limit, random() % (raw.size() + 1));
  }
}

// Mixes reads and skips to the next piece beginning with "#" at random and
// checks each against the model.
const bool* only_a() {
  static bool set[256] = {};
  set[static_cast<unsigned char>('a')] = true;
  return set;
}

// The offset of a piece's first byte behind any carriage returns.
std::int64_t lead_of(const std::string& raw, const ModelPiece& piece) {
  std::size_t at = static_cast<std::size_t>(piece.start);
  while (at < raw.size() && raw[at] == '\r') ++at;
  return static_cast<std::int64_t>(at);
}

void check_skips_against_model(const std::string& raw, std::size_t read_limit, unsigned seed) {
  SCOPED_TRACE("skips, read_limit=" + std::to_string(read_limit) + " seed=" + std::to_string(seed));
  std::vector<ModelPiece> expected = model_pieces(raw, SIZE_MAX);
  auto file = std::make_unique<TextFile>();
  open_text_memory(file.get(), raw);
  file->read_limit = read_limit;
  std::vector<char> buffer(kLineBufferSize);
  std::mt19937 random(seed);
  std::size_t k = 0;
  for (int step = 0; step < 4000; ++step) {
    int op = random() % 6;
    if (op == 5) {
      // Skipping within the block, before a limit: every piece beginning
      // with "#" that it passes over has another second byte than "a".
      std::int64_t here = tell_text_file(file.get());
      std::int64_t limit = here + static_cast<std::int64_t>(random() % 3000);
      BoundedSkip result = skip_within_block(file.get(), '#', only_a(), limit);
      std::int64_t at = tell_text_file(file.get());
      if (result == BoundedSkip::kNone) {
        ASSERT_EQ(at, here);
        continue;
      }
      ASSERT_LT(at, limit);
      std::size_t j = k;
      while (j < expected.size() && !(expected[j].start <= at && at <= lead_of(raw, expected[j]))) ++j;
      ASSERT_LT(j, expected.size()) << "not at a piece start";
      ASSERT_EQ(expected[j].bytes[0], '#');
      for (std::size_t i = k; i < j; ++i) {
        const std::string& b = expected[i].bytes;
        ASSERT_FALSE(b.rfind("#a", 0) == 0) << "passed over piece " << i;
      }
      if (result == BoundedSkip::kPassed) {
        ASSERT_NE(expected[j].bytes.rfind("#a", 0), 0u);
      }
      k = j;
    } else if (op == 4) {
      // With a second byte the skip may stop at any piece beginning with
      // "#", but never beyond the first one beginning with "#a".
      std::size_t wanted = k;
      while (wanted < expected.size() && expected[wanted].bytes.rfind("#a", 0) != 0) ++wanted;
      bool found = skip_to_piece_starting_with(file.get(), '#', only_a(), buffer.data(), false);
      if (!found) {
        ASSERT_EQ(wanted, expected.size()) << "skipping with a second byte from piece " << k;
        return;
      }
      std::int64_t at = tell_text_file(file.get());
      std::size_t j = k;
      while (j < expected.size() && !(expected[j].start <= at && at <= lead_of(raw, expected[j]))) ++j;
      ASSERT_LE(j, wanted) << "skipping with a second byte from piece " << k;
      ASSERT_EQ(expected[j].bytes[0], '#');
      k = j;
    } else if (op == 0) {
      Piece piece;
      std::int64_t start = tell_text_file(file.get());
      bool got = read_piece(file.get(), buffer.data(), &piece);
      ASSERT_EQ(got, k < expected.size());
      if (!got) return;
      // After a skip the position may lie behind the piece's leading CRs.
      ASSERT_EQ(std::string(piece.data, piece.size), expected[k].bytes);
      ASSERT_EQ(piece.ends_line, expected[k].ends_line);
      ASSERT_GE(start, expected[k].start);
      ASSERT_LE(start, lead_of(raw, expected[k]));
      ++k;
    } else {
      // Skipping beyond the current piece starts the search at the next one.
      bool beyond = op == 3 && k < expected.size();
      std::size_t j = beyond ? k + 1 : k;
      while (j < expected.size() && (expected[j].bytes.empty() || expected[j].bytes[0] != '#')) ++j;
      // Skips that also look at the second byte may stop early, at a piece
      // whose second byte is unsure; never late.
      bool found = skip_to_piece_starting_with(file.get(), '#', nullptr, buffer.data(), beyond);
      ASSERT_EQ(found, j < expected.size()) << "skipping from piece " << k;
      if (!found) return;
      std::int64_t at = tell_text_file(file.get());
      ASSERT_GE(at, expected[j].start) << "skipping from piece " << k;
      ASSERT_LE(at, lead_of(raw, expected[j])) << "skipping from piece " << k;
      k = j;
    }
  }
}

TEST(TextFileTest, SkippingToAPieceMatchesTheRules) {
  const std::string cases[] = {
      "#a\n#b\n",
      "x\r#a\n\r\r#b\r\nno # here\r\n#c",
      std::string(1023, 'x') + "#piece start\n" + std::string(1022, 'y') + "#no\n",
      std::string(1021, 'x') + "\r\r#still no\n" + std::string(2046, 'z') + "#yes\n",
      std::string(3000, '\r') + "#behind carriage returns\n",
      // Long runs of carriage returns before a piece's first byte, across
      // block boundaries, behind long lines.
      std::string(2500, 'x') + "\n" + std::string(2700, '\r') + "#x\n" + std::string(1500, 'y') +
          "\n" + std::string(70000, '\r') + "#y\nz\n",
      "#\x1a#\n",
  };
  for (const std::string& raw : cases) {
    for (std::size_t limit : kReadLimits) check_skips_against_model(raw, limit, 1);
  }
  std::mt19937 random(77);
  const char alphabet[] = {'#', '#', '\r', '\n', '\n', 'a', 'a'};
  for (int round = 0; round < 300; ++round) {
    std::string raw;
    std::size_t size = random() % (round < 200 ? 5000 : 400000);
    while (raw.size() < size) {
      bool long_run = random() % 6 == 0;
      std::size_t run = random() % (long_run ? 3000 : 40);
      raw.append(run, random() % 5 == 0 ? '\r' : 'b');
      raw += alphabet[random() % sizeof(alphabet)];
    }
    check_skips_against_model(raw, kReadLimits[random() % std::size(kReadLimits)], round);
  }
}

TEST(TextFileTest, StrayCarriageReturnsAreNoticed) {
  struct Case {
    std::string raw;
    bool stray;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", false}, {"a\nb\n", false}, {"a\rb\r\n", true},
      {"a\r\r\n", true},      {"a\r", true},       {"", false},
  };
  for (const Case& c : cases) {
    auto file = std::make_unique<TextFile>();
    open_text_memory(file.get(), c.raw);
    file->watch_carriage_returns = true;
    std::vector<char> buffer(kLineBufferSize);
    Piece piece;
    read_piece(file.get(), buffer.data(), &piece);
    EXPECT_EQ(file->stray_carriage_return, c.stray) << c.raw;
  }
}

TEST(TextFileTest, PeekingShowsOnlyCertainTextBytes) {
  struct Case {
    std::string raw;
    std::size_t count;
    std::string seen;
    bool text_ends;
  };
  const Case cases[] = {
      {"#apple\r\n", 3, "app", false},
      {"#apple\r\n", 9, "apple", false},  // a CR: the text may go on behind it
      {"#ap\rple\r\n", 5, "ap", false},
      {"\r#apple\n", 9, "apple", true},
      {"#app", 5, "app", false},            // the block ends
      {std::string("#a\0b\n", 5), 3, "a", true},
      {"#\n", 2, "", true},
  };
  for (const Case& c : cases) {
    auto file = std::make_unique<TextFile>();
    open_text_memory(file.get(), c.raw);
    std::vector<char> buffer(kLineBufferSize);
    ASSERT_TRUE(skip_to_piece_starting_with(file.get(), '#', nullptr, buffer.data(), false));
    bool text_ends = false;
    EXPECT_EQ(peek_piece_text(file.get(), c.count, &text_ends), c.seen) << c.raw;
    EXPECT_EQ(text_ends, c.text_ends) << c.raw;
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
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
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

}  // namespace
}  // namespace navu

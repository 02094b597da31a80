// SPDX-License-Identifier: MIT
#include "navu-export/dictzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "navu-export/output_files.h"
#include "process.h"

namespace navu::exporter {
namespace {

using navu::testing::read_file;
using navu::testing::TempDir;

// Text that compresses somewhat, as articles do, with some noise.
std::string sample_text(std::size_t size, unsigned seed) {
  // A given seed yields the same sequence on every platform, so a failing text can be made again.
  std::mt19937 random(seed);
  const std::string words[] = {"辞書", "の ", "entry ", "<br>", "→", "メモリ", "\n", "装置。"};
  std::string text;
  while (text.size() < size) {
    text += words[random() % 8];
    // The stray bytes break the UTF-8 on purpose: the compression has to carry arbitrary bytes.
    if (random() % 7 == 0) text.push_back(static_cast<char>(random()));
  }
  // The loop overshoots by up to a word and a byte; the cut gives the exact size, even inside a
  // character.
  text.resize(size);
  return text;
}

// Without the casts a byte from 0x80 up could be sign-extended where char is signed. The bytes CB
// E3 give 0xE3CB, which is 58315.
std::uint32_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

std::string inflate_raw(std::string_view compressed, std::size_t expected) {
  z_stream stream{};
  // Negative window bits mean raw deflate data, with neither header nor checksum, as a chunk taken
  // from the middle of the file is.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  // The 16 spare bytes let a chunk that holds too much show up as a longer result, and leave
  // inflate() room when nothing is expected.
  std::string out(expected + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_SYNC_FLUSH);
  // A chunk without a final block ends with Z_OK; only a final block gives Z_STREAM_END.
  EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END) << status;
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

std::string gunzip(const std::string& file) {
  z_stream stream{};
  // Adding 16 makes zlib accept a gzip wrapper only, and check the CRC and the length at the end
  // itself.
  EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
  std::string out;
  char block[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  stream.avail_in = static_cast<uInt>(file.size());
  int status = Z_OK;
  // A file cut short ends the loop too: with no input left, inflate() returns Z_BUF_ERROR, which
  // the check below reports.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block);
    stream.avail_out = sizeof block;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(block, sizeof block - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END) << "the gzip stream does not end properly";
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

// Writes `text` as a .dict.dz with `threads` threads, in `write_size` bites.
std::string dictzip(const TempDir& dir, const std::string& text, unsigned threads,
                    std::size_t write_size) {
  OutputSet set(dir.path(), {});
  std::string problem;
  // The name holds every argument that varies, so that several runs can share a directory.
  const std::string name = "t" + std::to_string(threads) + "-" + std::to_string(text.size()) +
                           "-" + std::to_string(write_size) + ".dict.dz";
  EXPECT_TRUE(set.prepare({name}, false, &problem)) << problem;
  OutputFile* out = set.add(name, &problem);
  EXPECT_NE(out, nullptr) << problem;
  const int scratch = set.scratch(&problem);
  EXPECT_GE(scratch, 0) << problem;
  {
    // The inner scope destroys the writer before commit() is called.
    DictzipWriter writer(out, scratch, name, 9, threads);
    // An empty text never enters the loop, so finish() alone has to produce the one empty chunk.
    for (std::size_t at = 0; at < text.size(); at += write_size) {
      writer.write(std::string_view(text).substr(at, write_size));
    }
    EXPECT_EQ(writer.size(), text.size());
    EXPECT_TRUE(writer.finish(&problem)) << problem;
  }
  EXPECT_TRUE(set.commit(&problem)) << problem;
  return read_file(dir.file(name));
}

TEST(DictzipTest, EveryChunkInflatesAloneAndTheWholeIsOneGzipMember) {
  TempDir dir;
  // Both sides of a chunk's boundary are covered: the chunk counts come to 1, 1, 1, 1, 2 and 6.
  const std::size_t sizes[] = {0, 1, kDictzipChunk - 1, kDictzipChunk, kDictzipChunk + 1,
                               5 * kDictzipChunk + 777};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string text = sample_text(size, static_cast<unsigned>(size));
    // Bites of 10000 bytes do not divide 58315, so single writes straddle the chunks' boundaries.
    const std::string file = dictzip(dir, text, 3, 10000);
    ASSERT_GT(file.size(), 20u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x1f\x8b\x08\x04", 4));
    EXPECT_EQ(gunzip(file), text);
    // The random-access table: RA, version 1, the chunk length, the count
    // and the sizes, which together cover the data up to the final block.
    const std::size_t extra = le16(file, 10);
    ASSERT_EQ(file.substr(12, 2), "RA");
    EXPECT_EQ(le16(file, 14), extra - 4);
    EXPECT_EQ(le16(file, 16), 1u);
    EXPECT_EQ(le16(file, 18), kDictzipChunk);
    const std::size_t chunks = le16(file, 20);
    // The division rounds up: 58315 bytes make one chunk, 58316 make two, and the maximum turns 0
    // into 1.
    EXPECT_EQ(chunks, std::max<std::size_t>(1, (size + kDictzipChunk - 1) / kDictzipChunk));
    ASSERT_EQ(extra, 10 + 2 * chunks);
    // The chunks start behind the ten fixed header bytes, the two of the extra length and the
    // extra field itself.
    std::size_t at = 12 + extra;
    for (std::size_t i = 0; i < chunks; ++i) {
      const std::size_t compressed = le16(file, 22 + 2 * i);
      const std::size_t begin = i * kDictzipChunk;
      // substr() throws when it starts past the end; the minimum keeps a wrong chunk count an
      // ordinary test failure.
      const std::string expected = text.substr(std::min(begin, text.size()), kDictzipChunk);
      EXPECT_EQ(inflate_raw(std::string_view(file).substr(at, compressed), expected.size()),
                expected)
          << "chunk " << i;
      at += compressed;
    }
    // What follows the chunks: the final block, the CRC and the length.
    EXPECT_EQ(file.size() - at, final_block().size() + 8);
    EXPECT_EQ(le32(file, file.size() - 4), size);
    EXPECT_EQ(le32(file, file.size() - 8),
              crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(size)));
  }
}

TEST(DictzipTest, TheSameTextGivesTheSameBytesOnAnyNumberOfThreadsAndBites) {
  TempDir dir;
  const std::string text = sample_text(7 * kDictzipChunk + 5, 7);
  // The text has 408,210 bytes, so a bite of 1 MiB hands it over in a single write; this is the
  // reference for the other runs.
  const std::string one = dictzip(dir, text, 1, 1 << 20);
  EXPECT_EQ(dictzip(dir, text, 4, 333), one);
  EXPECT_EQ(dictzip(dir, text, 8, kDictzipChunk), one);
}

TEST(DictzipTest, AFailingScratchFileFailsTheWholeWrite) {
  TempDir dir;
  OutputSet set(dir.path(), {});
  std::string problem;
  ASSERT_TRUE(set.prepare({"x.dict.dz"}, false, &problem));
  OutputFile* out = set.add("x.dict.dz", &problem);
  ASSERT_NE(out, nullptr);
  // Every write to /dev/full fails with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // The writer owns the descriptor from here on, so the test does not close it. The name passed
  // with it is the one the message must show.
  DictzipWriter writer(out, full, dir.file("x.dict.dz"), 9, 2);
  // write() returns nothing, so the failure can only be seen through ok() or finish().
  writer.write(sample_text(40 * kDictzipChunk, 3));
  EXPECT_FALSE(writer.finish(&problem));
  EXPECT_NE(problem.find("x.dict.dz: cannot write: No space left on device"), std::string::npos)
      << problem;
}

}  // namespace
}  // namespace navu::exporter

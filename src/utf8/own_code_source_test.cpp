// SPDX-License-Identifier: MIT
#include "utf8/own_code_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "utf8/cp932_map.h"

namespace navu {
namespace {

// The codes of one character, each to its own; the converter gives 髙 the
// IBM code, ≒ and ¬ their JIS row 2 codes, 纊 the IBM code.
TEST(OwnCodes, EachCodeOfACharacterBecomesItsOwn) {
  Cp932Encoder encoder;
  ASSERT_TRUE(encoder.usable());
  const struct {
    std::string text;
    std::string own;
    bool twins;  // a character of it has other codes
  } cases[] = {
      {"\xee\xe0", "\xfb\xfc", true},          // 髙, NEC-selected
      {"\xfb\xfc", "\xfb\xfc", true},          // 髙, its own
      {"\x87\x90", "\x81\xe0", true},          // ≒, NEC row 13
      {"\xed\x40", "\xfa\x5c", true},          // 纊, NEC-selected
      {"\xee\xf9\xfa\x54", "\x81\xca\x81\xca", true},  // ¬ twice
      {"\x87\x40", "\x87\x40", false},         // ①: one code only
      {"\x83\x4a\x81\x5b", "\x83\x4a\x81\x5b", false},  // カー
      // A lead byte at the end, and one before a byte that is no trail,
      // stay as they are; an ASCII byte is never the second of a pair.
      {"a\xee", "a\xee", false},
      {"\xee\n\xe0", "\xee\n\xe0", false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(use_own_codes(text.data(), text.size()), c.twins);
    EXPECT_EQ(text, c.own);
    std::string word = c.text;
    EXPECT_EQ(use_own_codes_in_word(word.data(), word.size()), c.twins);
    EXPECT_EQ(word, c.own);
  }
}

std::string read_all(ByteSource* source, std::size_t room) {
  std::string all;
  std::string buffer(room, '\0');
  for (std::size_t n; (n = source->read(buffer.data(), room)) > 0;) all.append(buffer, 0, n);
  return all;
}

// The file as the source gives it: every character in its own code, also
// where a character stands across the source's blocks of 64 KiB or has
// carriage returns between its bytes; nothing else changes.
TEST(OwnCodeSource, GivesTheFileWithEveryCharacterInItsOwnCode) {
  std::string file;
  std::string want;
  auto add = [&](const std::string& bytes, const std::string& own) {
    file += bytes;
    want += own;
  };
  add(std::string(65535, 'x'), std::string(65535, 'x'));
  add("\xee\xe0", "\xfb\xfc");  // across the first block's end
  add("\n\x87\r\r\x90 \xed", "\n\x81\r\r\xe0 \xfa");
  add("\x40\x1a\xee\xe0", "\x5c\x1a\xfb\xfc");
  add(std::string(70000, 'y') + "\xee", std::string(70000, 'y') + "\xee");  // a lead at the end
  char name[] = "/tmp/navu-own-codes-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  for (std::size_t room : {1u, 7u, 4096u, 100000u}) {
    SCOPED_TRACE(room);
    auto source = make_own_code_source(::open(name, O_RDONLY | O_CLOEXEC));
    // (Compared as a truth, so that a failure does not print 200 KB.)
    EXPECT_TRUE(read_all(source.get(), room) == want);
    // From a line's start on, as a reader's seek asks.
    ASSERT_TRUE(source->seek(65538));
    EXPECT_TRUE(read_all(source.get(), room) == want.substr(65538));
    EXPECT_EQ(source->origin(12345), 12345);
  }
  ::close(fd);
  std::remove(name);
}

}  // namespace
}  // namespace navu

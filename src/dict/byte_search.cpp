// SPDX-License-Identifier: MIT
#include "dict/byte_search.h"

#include "platform/byte_scan.h"

#include <cstring>

namespace navu {
namespace {

// How rare a byte is in dictionary text, higher for rarer: blanks, lower-case
// letters and the lead bytes of kana and common kanji are everywhere.
int rarity(unsigned char b) {
  if (b == ' ') return 0;
  if (b >= 0x81 && b <= 0x83) return 0;
  if (b >= 'a' && b <= 'z') return 1;
  if (b >= 0x80) return 2;
  if (b >= '0' && b <= '9') return 3;
  if (b >= 'A' && b <= 'Z') return 4;
  return 3;
}

}  // namespace

ByteSearch prepare_byte_search(std::string_view word, std::string_view sample) {
  ByteSearch search;
  search.word = word;
  std::size_t count[256] = {};
  for (unsigned char b : sample) ++count[b];
  // Fewer in the sample is rarer; the fixed guess breaks ties.
  auto rarer = [&](std::size_t i, std::size_t j) {
    unsigned char a = static_cast<unsigned char>(word[i]);
    unsigned char b = static_cast<unsigned char>(word[j]);
    if (count[a] != count[b]) return count[a] < count[b];
    return rarity(a) > rarity(b);
  };
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (rarer(i, search.rarest)) search.rarest = i;
  }
  search.second = search.rarest == 0 ? (word.size() > 1 ? 1 : 0) : 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i != search.rarest && rarer(i, search.second)) search.second = i;
  }
  return search;
}

const char* find_bytes(const ByteSearch& search, std::string_view bytes) {
  const std::string_view word = search.word;
  if (bytes.size() < word.size()) return nullptr;
  if (word.size() == 1) {
    return static_cast<const char*>(std::memchr(bytes.data(), word[0], bytes.size()));
  }
  const char* at = bytes.data();
  std::size_t starts = bytes.size() - word.size() + 1;  // places the word can begin
  for (;;) {
    std::size_t i = find_byte_pair(at, starts, search.rarest,
                                   static_cast<unsigned char>(word[search.rarest]), search.second,
                                   static_cast<unsigned char>(word[search.second]));
    if (i == starts) return nullptr;
    if (std::memcmp(at + i, word.data(), word.size()) == 0) return at + i;
    at += i + 1;
    starts -= i + 1;
  }
}

}  // namespace navu

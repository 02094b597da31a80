#include "dict/byte_search.h"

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
  ByteSearch search{word, 0};
  std::size_t count[256] = {};
  for (unsigned char b : sample) ++count[b];
  // Fewer in the sample is rarer; the fixed guess breaks ties.
  auto rarer_or_same = [&](unsigned char a, unsigned char b) {
    if (count[a] != count[b]) return count[a] < count[b];
    return rarity(a) >= rarity(b);
  };
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (rarer_or_same(static_cast<unsigned char>(word[i]),
                      static_cast<unsigned char>(word[search.anchor]))) {
      search.anchor = i;
    }
  }
  return search;
}

const char* find_bytes(const ByteSearch& search, std::string_view bytes) {
  const std::string_view word = search.word;
  if (bytes.size() < word.size()) return nullptr;
  const char* first = bytes.data() + search.anchor;  // earliest place of the anchor
  const char* last = bytes.data() + (bytes.size() - word.size()) + search.anchor;
  const char anchor = word[search.anchor];
  while (first <= last) {
    const char* hit = static_cast<const char*>(
        std::memchr(first, anchor, static_cast<std::size_t>(last - first) + 1));
    if (hit == nullptr) return nullptr;
    const char* start = hit - search.anchor;
    if (std::memcmp(start, word.data(), word.size()) == 0) return start;
    first = hit + 1;
  }
  return nullptr;
}

}  // namespace navu

// SPDX-License-Identifier: MIT
// Fuzz target: the converting source of UTF-8 dictionaries over fuzzed
// bytes. What it delivers, read in pieces of fuzzed sizes with seeks back
// and forth to offsets it delivered, must be the one conversion of the
// whole text; and the way back to UTF-8 must take any bytes.
//
// Input layout: one byte choosing the read sizes and seeks, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "utf8/converter.h"
#include "utf8/utf8_output.h"
#include "utf8/utf8_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned bits = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string whole;
  navu::convert_utf8_text(text, &whole);

  auto source = navu::make_utf8_memory_source(text, 0);
  std::vector<char> buffer(64);
  std::int64_t at = 0;
  unsigned state = bits * 2654435761u + 1;
  for (int turn = 0; turn < 200; ++turn) {
    state = state * 1103515245u + 12345u;
    if (!whole.empty() && (state >> 28) == 0) {
      at = static_cast<std::int64_t>((state >> 8) % whole.size());
      if (!source->seek(at)) std::abort();
    }
    const std::size_t room = 1 + (state >> 16) % buffer.size();
    const std::size_t n = source->read(buffer.data(), room);
    if (n > room) std::abort();
    if (whole.compare(static_cast<std::size_t>(at), n, buffer.data(), n) != 0) std::abort();
    at += static_cast<std::int64_t>(n);
    if (n == 0 && static_cast<std::size_t>(at) != whole.size()) std::abort();
  }

  navu::Converter from_cp932;
  if (navu::open_converter(&from_cp932, navu::Encoding::kUtf8, navu::Encoding::kShiftJis)) {
    std::string shown;
    navu::append_shift_jis_as_utf8(&shown, &from_cp932, whole);
    navu::append_shift_jis_as_utf8(&shown, &from_cp932, text);
    navu::close_converter(&from_cp932);
  }
  return 0;
}

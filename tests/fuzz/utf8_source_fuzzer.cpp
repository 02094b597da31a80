// SPDX-License-Identifier: MIT
// Fuzz target: the converting sources of UTF-8, EUC-JP, ISO-2022-JP and
// UTF-16 dictionaries over fuzzed bytes. What one delivers, read in pieces
// of fuzzed sizes with seeks back and forth to offsets it delivered, must
// be what it delivers read whole (for UTF-8: the one conversion of the
// text), every offset's origin must lie in the text; and the way back to
// UTF-8 must take any bytes.
//
// Input layout: one byte choosing the read sizes and seeks (and, by its
// low bits, the encoding), then the text.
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

  constexpr navu::TextEncoding kEncodings[] = {
      navu::TextEncoding::kUtf8, navu::TextEncoding::kEucJp, navu::TextEncoding::kIso2022Jp,
      navu::TextEncoding::kUtf16Le};
  const navu::TextEncoding encoding = kEncodings[bits & 3];
  std::string whole;
  if (encoding == navu::TextEncoding::kUtf8) {
    navu::convert_utf8_text(text, &whole);
  } else {
    auto once = navu::make_converting_memory_source(text, 0, encoding);
    char block[256];
    for (std::size_t n; (n = once->read(block, sizeof block)) > 0;) whole.append(block, n);
  }
  std::int64_t last_origin = 0;
  auto origins = navu::make_converting_memory_source(text, 0, encoding);
  for (std::size_t at = 0; at < whole.size(); at += 1 + at % 7) {
    const std::int64_t origin = origins->origin(static_cast<std::int64_t>(at));
    if (origin < last_origin || origin > static_cast<std::int64_t>(text.size())) std::abort();
    last_origin = origin;
  }

  auto source = navu::make_converting_memory_source(text, 0, encoding);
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

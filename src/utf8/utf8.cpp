// SPDX-License-Identifier: MIT
#include "utf8/utf8.h"

#include "utf8/converter.h"

namespace navu {
namespace {

// Decodes and encodes single UTF-8 characters, and lends each thread its own converters. The
// decoder sets the size to 1 first and to the full length only on success, so a caller can step
// over a bad byte by the same size. The encoder checks no range, and the converters are opened on
// first request.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::int32_t decode_utf8(std::string_view text, std::size_t* size) {
  *size = 1;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return first;

  std::size_t length;
  std::int32_t code_point;
  std::int32_t smallest;  // below this the form is overlong
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    code_point = first & 0x1F;
    smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    code_point = first & 0x0F;
    smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    code_point = first & 0x07;
    smallest = 0x10000;
  } else {
    return kInvalidUtf8;  // a continuation byte, or 0xF8 to 0xFF
  }
  // Has to come before the loop, which reads text[i] up to this length.
  if (text.size() < length) return kInvalidUtf8;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return kInvalidUtf8;
    // Each continuation byte adds six bits: E3 82 AB gives 0x3, 0xC2, then 0x30AB (カ).
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  // C0 AF would give 0x2F, below 0x80 and so overlong; F4 90 80 80 would give 0x110000, just past
  // the end.
  if (code_point < smallest || code_point > 0x10FFFF) return kInvalidUtf8;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return kInvalidUtf8;
  *size = length;
  return code_point;
}

void append_utf8(std::string* out, std::uint32_t code_point) {
  char bytes[4];
  std::size_t n;
  if (code_point < 0x80) {
    bytes[0] = static_cast<char>(code_point);
    n = 1;
  } else if (code_point < 0x800) {
    // For U+00E9 the upper bits are 3 and the lower six 0x29, which gives C3 A9.
    bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    n = 2;
  } else if (code_point < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (code_point >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    n = 4;
  }
  out->append(bytes, n);
}

Converter* thread_converter(Encoding to, Encoding from) {
  struct Holder {
    Converter converter;
    bool tried = false;
    bool ok = false;
    ~Holder() {
      if (ok) close_converter(&converter);
    }
  };
  // The holder owns its converter and closes it when the thread ends, so the pointer handed out
  // must not be closed by the caller or kept beyond the thread.
  thread_local Holder holders[2][2];
  Holder& holder = holders[static_cast<int>(to)][static_cast<int>(from)];
  if (!holder.tried) {
    // Set before opening, so that a failed open is not tried again: later calls in this thread get
    // nullptr at once.
    holder.tried = true;
    holder.ok = open_converter(&holder.converter, to, from);
  }
  return holder.ok ? &holder.converter : nullptr;
}

}  // namespace navu

// SPDX-License-Identifier: MIT
#include "utf8/visible_text.h"

namespace navu {
namespace {

void append_caret(std::string* out, unsigned char control) {
  out->push_back('^');
  out->push_back(control == 0x7F ? '?' : static_cast<char>(control + 0x40));
}

}  // namespace

void append_visible(std::string* out, std::string_view text) {
  std::size_t plain = 0;  // where the run of bytes to copy as they are begins
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    const bool c0 = (byte < 0x20 && byte != '\t') || byte == 0x7F;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (!c0 && !c1) continue;
    out->append(text.substr(plain, at - plain));
    if (c1) {
      out->append("M-");
      append_caret(out, static_cast<unsigned char>(text[at + 1]) - 0x80);
      ++at;
    } else {
      append_caret(out, byte);
    }
    plain = at + 1;
  }
  out->append(text.substr(plain));
}

std::string visible(std::string_view text) {
  std::string out;
  append_visible(&out, text);
  return out;
}

}  // namespace navu

// SPDX-License-Identifier: MIT
#include "dictd/http_target.h"

namespace navu::dictd {
namespace {

// Returns -1 for anything but a hexadecimal digit, which decode takes as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decode(std::string_view text, bool plus_is_blank, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // The bounds are tested before the bytes are read, so a text ending in "%" or "%4" fails.
      // "%E3" gives 14 * 16 + 3 = 227.
      const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      out->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out->push_back(' ');
    } else {
      out->push_back(c);
    }
  }
  return true;
}

}  // namespace

bool parse_http_target(std::string_view text, HttpTarget* target) {
  // Cleared first so that nothing remains of an earlier target. After a failure it may hold the
  // parts decoded so far.
  target->path.clear();
  target->params.clear();
  if (text.empty() || text[0] != '/') return false;
  // The fragment goes before the "?" is looked for, so a "?" behind "#" starts no query.
  const std::size_t fragment = text.find('#');
  if (fragment != std::string_view::npos) text = text.substr(0, fragment);
  const std::size_t question = text.find('?');
  // Splitting comes before decoding: an encoded "%3F" stays in the path as a plain "?". A "+" in
  // the path stays a plus.
  if (!decode(text.substr(0, question), false, &target->path)) return false;
  if (question == std::string_view::npos) return true;
  std::string_view query = text.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The rest is moved on before the empty pair is skipped, so "a=1&&b=2" still makes progress.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    std::string name;
    std::string value;
    // Only the first "=" divides: "a=b=c" gives "a" and "b=c", while "a" alone gives an empty
    // value.
    if (!decode(pair.substr(0, equals), true, &name)) return false;
    if (equals != std::string_view::npos && !decode(pair.substr(equals + 1), true, &value)) {
      return false;
    }
    target->params.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

std::vector<std::string> param_values(const HttpTarget& target, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : target.params) {
    if (key == name) values.push_back(value);
  }
  return values;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A plain char may be negative, and the shift below would then yield an index outside the
    // digit table. Byte 0xE3 gives 14 and 3, written "%E3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

}  // namespace navu::dictd

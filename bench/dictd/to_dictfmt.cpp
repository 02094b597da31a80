// SPDX-License-Identifier: MIT
// to_dictfmt: writes a navu dictionary's entries as dictfmt -c5 reads them,
// so that dictd can serve the same entries: each entry is a line of
// underscores, an empty line, the entry's key (navu's rule), then the
// body lines. The bytes stay Shift_JIS; pipe the output through
// `iconv -f CP932 -t UTF-8 -c` on the way to dictfmt --utf8.
//
//   to_dictfmt < DICTIONARY > SOURCE
#include <cstdio>
#include <string>
#include <string_view>

#include "dict/format.h"

int main() {
  std::string line;
  bool preamble = true;
  bool in_entry = false;
  int c;
  auto flush = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (preamble) {
      if (!line.empty() && line[0] == '-') preamble = false;
    } else if (!line.empty() && line[0] == '#') {
      std::string_view text = std::string_view(line).substr(1);
      std::fputs("_____\n\n", stdout);
      std::fwrite(text.data(), 1, navu::key_length(text), stdout);
      std::fputc('\n', stdout);
      in_entry = true;
    } else if (line.empty()) {
      in_entry = false;
    } else if (in_entry) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
    line.clear();
  };
  while ((c = std::getchar()) != EOF && c != 0x1A) {
    if (c == '\n') {
      flush();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) flush();
  return 0;
}

// SPDX-License-Identifier: MIT
#include "sjis_literal.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>

namespace navu::testing {

// Converts the whole text in one iconv call, so a character CP932 lacks, or a truncated one, ends
// the program instead of yielding partial bytes.
std::string sj(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "sj: no UTF-8 to CP932 converter\n");
    std::abort();
  }
  // CP932 needs at most two bytes for a character, so this always fits: "カ" is 3 bytes, gets room
  // for 10, leaves 8 and is cut to 2.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  if (iconv(cd, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "sj: cannot convert \"%.*s\"\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace navu::testing

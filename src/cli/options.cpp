// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <cstdint>
#include <cstring>

namespace navu {
namespace {

bool is_decimal(char c) { return c >= '0' && c <= '9'; }

// Returns -1 also for a digit that is too large for the base, which is how "8" ends an octal
// number.
int digit_value(char c, unsigned base) {
  unsigned value;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return -1;
  }
  return value < base ? static_cast<int>(value) : -1;
}

// A flag letter sets its flag; a "-" right behind it clears it instead and
// is used up.
void set_flag(bool* flag, const char** p) {
  // Only one "-" is used up. In "Z--A" the second one goes back to the parser, which ignores it.
  if (**p == '-') {
    *flag = false;
    ++*p;
  } else {
    *flag = true;
  }
}

// Reads the number behind "S", which begins at a decimal digit: "0x" opens
// hexadecimal, any other leading "0" octal, "1" to "9" decimal. The value is
// taken modulo 65536.
std::uint16_t read_number(const char** p) {
  const char* s = *p;
  unsigned base = 10;
  // The prefix is skipped even when no digit follows, so "0x" alone reads as 0.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    // The "0" is not skipped here, as the loop reads it as a digit; a lone "0" is thus consumed
    // and gives 0.
    base = 8;
  }
  std::uint16_t value = 0;
  for (int d; (d = digit_value(*s, base)) >= 0; ++s) {
    // Cutting to 16 bits at each step gives the same remainder as cutting once at the end, and
    // keeps long numbers from overflowing: 6553 * 10 + 7 = 65537 becomes 1.
    value = static_cast<std::uint16_t>(value * base + static_cast<unsigned>(d));
  }
  *p = s;
  return value;
}

}  // namespace

int parse_option_string(Settings* settings, const char* text, const char** ignored) {
  if (ignored != nullptr) *ignored = nullptr;
  const char* p = text;
  while (*p != '\0') {
    // From here on `p` is one byte past `c`, which is where set_flag and read_number expect to
    // start.
    char c = *p++;
    switch (c) {
      case 'Z':
      case 'z':
        set_flag(&settings->fuzzy, &p);
        break;
      case 'T':
      case 't':
        set_flag(&settings->full_text, &p);
        break;
      case 'J':
      case 'j':
        set_flag(&settings->follow_references, &p);
        break;
      case 'A':
      case 'a':
        set_flag(&settings->prefix_match, &p);
        break;
      case 'S':
      case 's':
        // The "-" ends the option at once: "S-4" sets the mask to 0, and the "4" is then read as a
        // dictionary digit.
        if (*p == '-') {
          settings->quiet_mask = 0;
          ++p;
        } else if (is_decimal(*p)) {
          // Values above 32767 turn negative but keep their bits, so 65535 is stored as -1, with
          // every mask bit set.
          settings->quiet_mask = static_cast<std::int16_t>(read_number(&p));
        } else {
          settings->quiet_mask = 1;
        }
        break;
      case '@': {
        settings->has_list_file = true;
        if (*p == '\0') {
          settings->list_file_name = kDefaultListFile;
          break;
        }
        // Only a space ends the name, so a "/" or a tab stays part of it. Parsing resumes behind
        // the space, and "@ Z" gives an empty name and then sets fuzzy.
        const char* blank = std::strchr(p, ' ');
        const char* end = blank != nullptr ? blank : p + std::strlen(p);
        settings->list_file_name = std::string_view(p, static_cast<std::size_t>(end - p));
        p = blank != nullptr ? blank + 1 : end;
        break;
      }
      default:
        if (is_decimal(c)) {
          // Any digit, "0" included, switches the same flag, and "9-" clears it.
          set_flag(&settings->standard_dictionaries, &p);
        } else if (ignored != nullptr && *ignored == nullptr && c != '/' && c != ' ') {
          *ignored = p - 1;  // anything else is ignored
        }
        break;
    }
  }
  return 0;
}

}  // namespace navu

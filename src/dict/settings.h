// SPDX-License-Identifier: MIT
// The option values of one run. The option parser writes them before any
// searching begins; everything after that only reads them.
#pragma once

#include <cstdint>
#include <string_view>

namespace navu {

struct Settings {
  bool fuzzy = false;                  // compare by normalized character units
  bool follow_references = false;      // look up the words printed lines point to
  bool prefix_match = false;           // a key matches when it begins with the word
  bool standard_dictionaries = false;  // search the nine standard dictionaries too
  std::int16_t quiet_mask = 0;         // 1: no header lines; 4: no not-found messages
  bool full_text = false;              // search body lines as well
  bool has_list_file = false;          // a list file of dictionary names is named
  std::string_view list_file_name;     // points into the option text it came from
};

constexpr std::int16_t kQuietHeader = 1;
constexpr std::int16_t kQuietMissing = 4;

}  // namespace navu

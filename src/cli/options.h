// SPDX-License-Identifier: MIT
// The option parser: reads one option string (the value of NAVUOPT, or an
// argument after its "/") and updates the settings.
#pragma once

#include "dict/settings.h"

namespace navu {

// The default list file, for a "@" that ends the option string.
constexpr char kDefaultListFile[] = "NAVU.LST";

// Reads the option characters of `text` one byte at a time. A list-file name
// is kept as a view into `text`, which must therefore outlive the settings;
// the text itself is never written. Returns 0. When `ignored` is given, it
// receives the first byte that means nothing and was passed over (nullptr
// when there is none).
int parse_option_string(Settings* settings, const char* text, const char** ignored = nullptr);

}  // namespace navu

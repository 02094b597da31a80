// SPDX-License-Identifier: MIT
// Test helper: Shift_JIS bytes from readable UTF-8 source text, so that
// fixtures and expectations can be written in Japanese.
#pragma once

#include <string>
#include <string_view>

namespace navu::testing {

// Converts UTF-8 text to Shift_JIS (code page 932). Aborts the test
// program when the text cannot be converted: a fixture is wrong then.
std::string sj(std::string_view utf8);

}  // namespace navu::testing

// SPDX-License-Identifier: MIT
// Dictionaries that put the reader's rules to the test, in CP932: CR LF and
// stray carriage returns, a 0x1A inside, lines beyond 1023 bytes with
// two-byte characters across the cuts, an entry longer than a read block,
// NULs and no final line feed. Each has a name to show in test traces.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace navu::testing {

std::vector<std::pair<std::string, std::string>> hazard_dictionaries();

// The lines (UTF-8) in CP932, each ended by CR LF.
std::string dos(const std::vector<std::string>& lines);

}  // namespace navu::testing

// SPDX-License-Identifier: MIT
// The prompt's history between runs: one line typed a line in a plain
// UTF-8 file, $XDG_STATE_HOME/navu/history (~/.local/state/navu/history),
// the newest last. The file and its folder are made private (0600, 0700);
// a line is added as it is typed, so that sessions side by side each keep
// theirs, and the file is cut back to the newest lines when it has grown
// well past the length kept. Lines holding control characters are never
// written, nor read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace navu {

// How many lines the history keeps.
constexpr std::size_t kHistoryLength = 1000;

// The file for the values of XDG_STATE_HOME and HOME (each may be null);
// empty when neither gives one.
std::string history_path(const char* xdg_state_home, const char* home);

// Whether the line may go into the history: not empty, no control
// characters (C0, DEL, C1).
bool fit_for_history(std::string_view line);

// The newest `keep` lines of the file (none when it cannot be read). A file
// holding more than half as many again is rewritten with those alone.
std::vector<std::string> load_history(const std::string& path, std::size_t keep);

// Adds a line at the end, making the folders and the file as needed.
// False when it cannot be written.
bool append_history(const std::string& path, std::string_view line);

}  // namespace navu

// SPDX-License-Identifier: MIT
// The server's messages on standard error, one line each, prefixed with
// the program's name. Safe to call from any thread.
#pragma once

#include <string_view>

namespace navu::dictd {

void log_message(std::string_view message);

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dictd/log.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "dictd/command_line.h"

namespace navu::dictd {

// Puts the whole line together first, then writes it under one lock, going on after partial
// writes, so lines from different threads do not mix. A failed write drops the rest.
void log_message(std::string_view message) {
  static std::mutex mutex;
  std::string line = std::string(kProgramName) + ": " + std::string(message) + "\n";
  std::lock_guard<std::mutex> lock(mutex);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) return;  // nowhere to report to
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
// Tab at the prompt: the headwords that begin with what has been typed.
// Keys are offered one by one as a walk of the dictionaries' headwords
// meets them; those that begin with the typed text (Shift_JIS, byte for
// byte) are kept, each once, until enough are kept or the time for the
// walk is up, whichever comes first, so that a big dictionary never holds
// the prompt for long.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace navu {

class PrefixCompletions {
 public:
  using Clock = std::chrono::steady_clock;

  PrefixCompletions(std::string prefix, std::size_t wanted, Clock::time_point deadline);

  // Whether `key` (Shift_JIS) begins with the prefix and is not kept yet.
  bool wants(std::string_view key) const;
  // Keeps the key that wants() accepted, under the text it is shown as.
  void keep(std::string_view key, std::string shown);
  // Whether the walk is to stop: enough kept, or the time is up (the clock
  // is read every so many calls).
  bool done();

  // Whether the walk ended before it met every headword.
  bool cut_short() const { return cut_short_; }
  // The texts kept, in byte order.
  std::vector<std::string> texts() const;

 private:
  std::string prefix_;
  std::size_t wanted_;
  Clock::time_point deadline_;
  std::vector<std::string> keys_;
  std::vector<std::string> shown_;
  unsigned calls_ = 0;
  bool cut_short_ = false;
};

// The longest beginning all texts share, ending on a whole UTF-8 character.
std::string common_beginning(const std::vector<std::string>& texts);

}  // namespace navu

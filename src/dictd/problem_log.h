// SPDX-License-Identifier: MIT
// Problems with the dictionaries, told once rather than once per query: a
// line when one begins (or turns into another), a line when it is over,
// and in between, when queries keep meeting it, a count at most every
// `repeat_every`. A problem is known by a key (a database and the kind of
// trouble), so that many clients asking a dictionary that has gone make a
// few lines, not one each. Safe to use from any thread; a query that meets
// no problem costs one atomic load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace navu::dictd {

class ProblemLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Report = std::function<void(std::string_view line)>;

  explicit ProblemLog(Report report, Clock::duration repeat_every = std::chrono::seconds(5),
                      std::function<Clock::time_point()> now = Clock::now);

  // A query met the problem `key`, which `message` describes.
  void met(const std::string& key, const std::string& message);
  // The problem `key` is over, if it was met: `message` tells so.
  void over(const std::string& key, const std::string& message);

 private:
  struct Open {
    std::string message;
    std::size_t since_told = 0;  // queries that met it since its last line
    Clock::time_point told;
  };

  const Report report_;
  const Clock::duration repeat_every_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Open> open_;
  std::atomic<std::size_t> open_count_{0};
};

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
#include "dictd/problem_log.h"

#include <utility>

namespace navu::dictd {
namespace {

// Keeps one map entry per open problem, holding its current message, the meetings not yet told and
// the time of its last line. Meetings open or update the entry, and the end of the problem removes
// it. Both build their line under the mutex but report it after unlocking, so a slow report
// doesn't hold up other threads.
std::string times(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " time" : " times");
}

std::string seconds_since(ProblemLog::Clock::duration elapsed) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + " s";
}

}  // namespace

ProblemLog::ProblemLog(Report report, Clock::duration repeat_every,
                       std::function<Clock::time_point()> now)
    : report_(std::move(report)), repeat_every_(repeat_every), now_(std::move(now)) {}

void ProblemLog::met(const std::string& key, const std::string& message) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = now_();
    auto [found, fresh] = open_.try_emplace(key);
    Open& open = found->second;
    if (fresh) open_count_.fetch_add(1);
    // A changed message restarts count and time, dropping meetings not yet told.
    if (fresh || open.message != message) {
      open = {message, 0, now};
      // The comma counts this meeting before the time is tested: 999 silent ones plus this make
      // "1000 times more".
      line = message;
    } else if (++open.since_told, now - open.told >= repeat_every_) {
      line = message + " (met " + times(open.since_told) + " more in " +
             seconds_since(now - open.told) + ")";
      open.since_told = 0;
      open.told = now;
    }
  }
  if (!line.empty()) report_(line);
}

void ProblemLog::over(const std::string& key, const std::string& message) {
  // Skips the mutex when nothing is open.
  if (open_count_.load() == 0) return;
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = open_.find(key);
    if (found == open_.end()) return;
    line = message;
    if (found->second.since_told > 0) {
      line += " (met " + times(found->second.since_told) + " more before)";
    }
    open_.erase(found);
    open_count_.fetch_sub(1);
  }
  report_(line);
}

}  // namespace navu::dictd

// SPDX-License-Identifier: MIT
// The threads that searches run on, in two lanes: look-ups (which an index
// answers in a moment) and full-text scans (which read whole files), each
// with its own threads and its own queue, so that look-ups never wait
// behind scans. A lane runs at most its number of jobs at once; more wait
// their turn, in order.
//
// Reads that hang are watched: a job puts each database's part of its work
// under a Watch with a deadline. When the deadline passes, the watch's
// callback is called (on the pool's own watching thread), the database
// counts as stuck (its StuckCount) until the part comes back, and the hung
// thread no longer counts toward its lane: another thread takes its place,
// so hung reads never take the lane away from other work.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace navu::dictd {

// How many parts of the work on one database are out past their deadline.
using StuckCount = std::atomic<std::size_t>;

class SearchPool {
 public:
  enum class Lane { kLookup, kScan };

  SearchPool(std::size_t lookup_threads, std::size_t scan_threads);
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // Runs `job` on a thread of the lane. False (and nothing run) once the
  // pool is stopped, or when no thread can be had.
  bool submit(Lane lane, std::function<void()> job);

  struct State;
  struct Watched;

  // While it lives, the work on the database whose count `stuck` is on
  // this thread is watched.
  class Watch {
   public:
    Watch(SearchPool* pool, std::shared_ptr<StuckCount> stuck,
          std::chrono::steady_clock::duration deadline, std::function<void()> on_late);
    // A watch that only calls `on_late`: the database does not count as
    // stuck, and no thread of a lane is replaced.
    struct CallOnly {};
    Watch(SearchPool* pool, std::chrono::steady_clock::duration deadline,
          std::function<void()> on_late, CallOnly);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    Watch(SearchPool* pool, std::shared_ptr<StuckCount> stuck,
          std::chrono::steady_clock::duration deadline, std::function<void()> on_late,
          bool marks_stuck);
    std::shared_ptr<State> state_;
    std::shared_ptr<Watched> watched_;
  };

  // Whether some work on a database is out past its deadline.
  static bool stuck(const StuckCount& count) { return count.load() > 0; }

  // Takes no more work; jobs under way go on.
  void stop();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace navu::dictd

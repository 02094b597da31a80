// Reads of dictionary files that cannot hold the server: each query's work
// on one database (its look at the file, and the reading) runs on a thread
// of its own, and the query waits for it at most a deadline. A read that
// blocks (a hung network file system) then fails that query for that
// database alone; while the blocked work is still out, further work on the
// same database is refused at once instead of taking another thread, and
// other databases go on as before. At shutdown every wait ends at once.
//
// Work is handed whatever it writes to: a job that comes back after its
// deadline must own its results (hold them through a shared pointer).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace navu::dictd {

class ReadDeadline {
 public:
  explicit ReadDeadline(std::size_t databases);
  ~ReadDeadline();
  ReadDeadline(const ReadDeadline&) = delete;
  ReadDeadline& operator=(const ReadDeadline&) = delete;

  enum class Outcome {
    kDone,     // the job ran to its end
    kLate,     // the deadline passed first; the job goes on, its result unused
    kStuck,    // an earlier job on the database is still out past its deadline
    kStopped,  // stop() was called
  };

  Outcome run(std::size_t database, std::chrono::steady_clock::duration deadline,
              std::function<void()> job);

  // Ends every wait (kStopped) and refuses new work.
  void stop();

  // Whether the database has a job out past its deadline.
  bool stuck(std::size_t database) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace navu::dictd

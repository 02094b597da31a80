// SPDX-License-Identifier: MIT
#include "dictd/search_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dictd/thread_signals.h"

namespace navu::dictd {

namespace {

// What a worker thread is: the lane it serves, and whether it still counts
// toward it (not once its job has hung; under the lanes' mutex).
struct WorkerMark {
  int lane = 0;
  bool counted = true;
};

thread_local WorkerMark* this_worker = nullptr;

}  // namespace

struct SearchPool::Watched {
  std::shared_ptr<StuckCount> stuck;
  std::chrono::steady_clock::time_point until;
  std::function<void()> on_late;
  WorkerMark* worker = nullptr;
  bool marks_stuck = true;
  bool fired = false;
};

// Two mutexes, so that the many threads handing over and taking jobs do
// not queue behind the watches every job puts up and takes down: the
// lanes' (queues, counts, workers' marks, stopping) and the watches'
// (the watched parts, the watcher's wake-up). The watcher takes the lanes'
// while it holds the watches', never the other way round. The stuck
// counts change under the watches' mutex and are read without one.
struct SearchPool::State {
  struct LaneState {
    std::deque<std::function<void()>> queue;
    std::size_t limit = 1;
    std::size_t counted = 0;  // threads that count toward the limit
    std::size_t waiting = 0;  // of them, those waiting for a job
    std::condition_variable wake;
  };

  std::mutex mutex;  // the lanes'
  LaneState lanes[2];
  bool stopped = false;
  bool closing = false;

  std::mutex watch_mutex;
  std::vector<std::shared_ptr<Watched>> watched;
  std::condition_variable watch_changed;
  // When the watching thread wakes next: a new watch wakes it only when
  // its deadline comes sooner.
  std::chrono::steady_clock::time_point watcher_wakes =
      std::chrono::steady_clock::time_point::min();
  bool watcher_closing = false;
  std::thread watcher;
};

namespace {

using State = SearchPool::State;

void serve_lane(std::shared_ptr<State> state, int lane);

// Starts a thread for the lane; called with the mutex held. Threads take
// no signals, whichever thread starts them.
bool start_worker(const std::shared_ptr<State>& state, int lane) {
  const NoSignalsForNewThreads blocked;
  try {
    std::thread(serve_lane, state, lane).detach();
    ++state->lanes[lane].counted;
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void serve_lane(std::shared_ptr<State> state, int lane) {
  WorkerMark mark;
  mark.lane = lane;
  this_worker = &mark;
  State::LaneState& mine = state->lanes[lane];
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    ++mine.waiting;
    mine.wake.wait(lock, [&]() { return !mine.queue.empty() || state->closing; });
    --mine.waiting;
    if (mine.queue.empty()) {
      --mine.counted;
      return;
    }
    std::function<void()> job = std::move(mine.queue.front());
    mine.queue.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job that fails has no result; its own code answers for it.
    }
    job = nullptr;
    lock.lock();
    if (!mark.counted) {
      // Back from a hang: another thread took this one's place.
      if (mine.counted >= mine.limit || state->closing) return;
      mark.counted = true;
      ++mine.counted;
    }
  }
}

void watch(std::shared_ptr<State> state) {
  std::unique_lock<std::mutex> lock(state->watch_mutex);
  while (!state->watcher_closing) {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& w : state->watched) {
      if (!w->fired) next = std::min(next, w->until);
    }
    if (std::chrono::steady_clock::now() < next) {
      state->watcher_wakes = next;
      if (next == std::chrono::steady_clock::time_point::max()) {
        state->watch_changed.wait(lock);
      } else {
        state->watch_changed.wait_until(lock, next);
      }
      state->watcher_wakes = std::chrono::steady_clock::time_point::min();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::function<void()>> calls;
    for (const auto& w : state->watched) {
      if (w->fired || w->until > now) continue;
      w->fired = true;
      if (!w->marks_stuck) {
        calls.push_back(w->on_late);
        continue;
      }
      w->stuck->fetch_add(1);
      // The worker is still in its job: its watch, which holds it there,
      // cannot end while this mutex is held.
      if (w->worker != nullptr) {
        std::lock_guard<std::mutex> lanes(state->mutex);
        if (w->worker->counted) {
          w->worker->counted = false;
          State::LaneState& lane = state->lanes[w->worker->lane];
          --lane.counted;
          if (!lane.queue.empty() && lane.waiting == 0) start_worker(state, w->worker->lane);
        }
      }
      calls.push_back(w->on_late);
    }
    lock.unlock();
    for (const auto& call : calls) call();
    lock.lock();
  }
}

}  // namespace

SearchPool::SearchPool(std::size_t lookup_threads, std::size_t scan_threads)
    : state_(std::make_shared<State>()) {
  state_->lanes[0].limit = std::max<std::size_t>(1, lookup_threads);
  state_->lanes[1].limit = std::max<std::size_t>(1, scan_threads);
  const NoSignalsForNewThreads blocked;
  state_->watcher = std::thread(watch, state_);
}

SearchPool::~SearchPool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closing = true;
    state_->stopped = true;
  }
  {
    std::lock_guard<std::mutex> lock(state_->watch_mutex);
    state_->watcher_closing = true;
  }
  for (auto& lane : state_->lanes) lane.wake.notify_all();
  state_->watch_changed.notify_all();
  state_->watcher.join();
}

bool SearchPool::submit(Lane lane, std::function<void()> job) {
  const int index = lane == Lane::kScan ? 1 : 0;
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopped) return false;
  State::LaneState& mine = state_->lanes[index];
  mine.queue.push_back(std::move(job));
  if (mine.waiting > 0) {
    mine.wake.notify_one();
    return true;
  }
  if (mine.counted < mine.limit && !start_worker(state_, index) && mine.counted == 0) {
    mine.queue.pop_back();
    return false;
  }
  return true;
}

SearchPool::Watch::Watch(SearchPool* pool, std::shared_ptr<StuckCount> stuck,
                         std::chrono::steady_clock::duration deadline,
                         std::function<void()> on_late)
    : Watch(pool, std::move(stuck), deadline, std::move(on_late), true) {}

SearchPool::Watch::Watch(SearchPool* pool, std::chrono::steady_clock::duration deadline,
                         std::function<void()> on_late, CallOnly)
    : Watch(pool, nullptr, deadline, std::move(on_late), false) {}

SearchPool::Watch::Watch(SearchPool* pool, std::shared_ptr<StuckCount> stuck,
                         std::chrono::steady_clock::duration deadline,
                         std::function<void()> on_late, bool marks_stuck)
    : state_(pool->state_), watched_(std::make_shared<Watched>()) {
  watched_->stuck = std::move(stuck);
  watched_->until = std::chrono::steady_clock::now() + deadline;
  watched_->on_late = std::move(on_late);
  watched_->marks_stuck = marks_stuck;
  watched_->worker = marks_stuck ? this_worker : nullptr;
  bool sooner;
  {
    std::lock_guard<std::mutex> lock(state_->watch_mutex);
    state_->watched.push_back(watched_);
    sooner = watched_->until < state_->watcher_wakes;
  }
  if (sooner) state_->watch_changed.notify_all();
}

SearchPool::Watch::~Watch() {
  std::lock_guard<std::mutex> lock(state_->watch_mutex);
  auto& watched = state_->watched;
  watched.erase(std::find(watched.begin(), watched.end(), watched_));
  if (watched_->fired && watched_->marks_stuck) watched_->stuck->fetch_sub(1);
}

void SearchPool::stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopped = true;
}

}  // namespace navu::dictd

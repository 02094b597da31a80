/*
 * Runs jobs that may hang on detached threads, so that the caller gets control back at a deadline.
 * run() gives a job and its ticket to an idle or new worker and waits; the worker marks the ticket
 * done and goes back to the idle list. A job past its deadline marks its database stuck, which
 * turns away later jobs until it returns. One mutex guards this state, and the workers share its
 * ownership, so it outlives the ReadDeadline while a job still hangs.
 */
#include "dictd/read_deadline.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace navu::dictd {

namespace {

struct Ticket {
  std::size_t database = 0;
  bool done = false;
  bool late = false;
};

struct Worker {
  std::condition_variable wake;
  std::function<void()> job;
  std::shared_ptr<Ticket> ticket;
};

}  // namespace

struct ReadDeadline::State {
  std::mutex mutex;
  std::condition_variable finished;  // a job came back, or stop()
  std::vector<bool> stuck;
  std::vector<std::shared_ptr<Worker>> idle;
  bool stopped = false;
  bool closing = false;  // the owner is gone: idle workers end
};

namespace {

void work(std::shared_ptr<ReadDeadline::State> state, std::shared_ptr<Worker> worker) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    worker->wake.wait(lock, [&]() { return worker->job != nullptr || state->closing; });
    if (worker->job == nullptr) return;
    std::function<void()> job = std::move(worker->job);
    // A moved-from std::function need not be empty, and the wait above tests for null.
    worker->job = nullptr;
    std::shared_ptr<Ticket> ticket = std::move(worker->ticket);
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job that fails has no result; the waiter sees it done.
    }
    job = nullptr;  // what it holds goes before the next one
    lock.lock();
    ticket->done = true;
    // Only a late job set the flag, so only its return clears it.
    if (ticket->late) state->stuck[ticket->database] = false;
    state->finished.notify_all();
    if (state->closing) return;
    state->idle.push_back(worker);
  }
}

}  // namespace

ReadDeadline::ReadDeadline(std::size_t databases) : state_(std::make_shared<State>()) {
  state_->stuck.assign(databases, false);
}

ReadDeadline::~ReadDeadline() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->closing = true;
  for (const auto& worker : state_->idle) worker->wake.notify_all();
  state_->idle.clear();
}

// After kLate or kStopped the job may still be running, so it must not refer to the caller's
// locals.
ReadDeadline::Outcome ReadDeadline::run(std::size_t database,
                                        std::chrono::steady_clock::duration deadline,
                                        std::function<void()> job) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto ticket = std::make_shared<Ticket>();
  ticket->database = database;
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->stopped) return Outcome::kStopped;
  if (state_->stuck[database]) return Outcome::kStuck;
  std::shared_ptr<Worker> worker;
  if (!state_->idle.empty()) {
    worker = std::move(state_->idle.back());
    state_->idle.pop_back();
  } else {
    worker = std::make_shared<Worker>();
    // Workers take no signals, whichever thread starts them.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    // A new thread inherits its creator's signal mask, hence the block before the start and the
    // restore on both ways out.
    try {
      std::thread(work, state_, worker).detach();
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    } catch (const std::system_error&) {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      // Run under the lock, a slow job would hold up every other caller.
      lock.unlock();
      job();  // no thread to spare: the work is done here, without a deadline
      return Outcome::kDone;
    }
  }
  worker->job = std::move(job);
  worker->ticket = ticket;
  worker->wake.notify_all();
  state_->finished.wait_until(lock, until, [&]() { return ticket->done || state_->stopped; });
  // Tested first, so a job that finished just as the deadline passed or stop() came still counts.
  if (ticket->done) return Outcome::kDone;
  if (state_->stopped) return Outcome::kStopped;
  ticket->late = true;
  state_->stuck[database] = true;
  return Outcome::kLate;
}

void ReadDeadline::stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopped = true;
  state_->finished.notify_all();
}

bool ReadDeadline::stuck(std::size_t database) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->stuck[database];
}

}  // namespace navu::dictd

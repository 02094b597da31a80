// SPDX-License-Identifier: MIT
// The server's threads but one take no asynchronous signals: SIGTERM and
// the like are for the thread that waits for them. A thread inherits the
// mask of the thread that starts it, so a thread started while a
// NoSignalsForNewThreads lives has them blocked.
//
// The signals that a thread's own fault raises stay open: blocked, the
// kernel ends the process at once instead of running their handlers. A
// dictionary file cut short under its mapping raises SIGBUS in the thread
// that reads it, and the reader's handler turns that into the end of the
// file.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace navu::dictd {

class NoSignalsForNewThreads {
 public:
  NoSignalsForNewThreads() {
    sigset_t blocked;
    ::sigfillset(&blocked);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) ::sigdelset(&blocked, fault);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
  }
  ~NoSignalsForNewThreads() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  NoSignalsForNewThreads(const NoSignalsForNewThreads&) = delete;
  NoSignalsForNewThreads& operator=(const NoSignalsForNewThreads&) = delete;

 private:
  sigset_t before_;
};

}  // namespace navu::dictd

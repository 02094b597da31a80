// SPDX-License-Identifier: MIT
#include "utf8/interrupt.h"

#include <signal.h>

#include <cstring>

namespace navu {

// Turns SIGINT into a flag for other code to poll, or, in the repeating mode, lets a second signal
// end the program.
std::atomic<bool> g_interrupted{false};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

volatile sig_atomic_t g_repeat_kills = 0;

void on_interrupt(int) {
  if (g_repeat_kills != 0 && g_interrupted.load()) {
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
    // The raised signal stays blocked while this handler runs, so the default action strikes once
    // it returns.
    return;
  }
  g_interrupted.store(true);
}

}  // namespace

void catch_interrupts(Repeat repeat) {
  g_repeat_kills = repeat == Repeat::kKills ? 1 : 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace navu

// SPDX-License-Identifier: MIT
// Ctrl-C as a request rather than an end: once caught, SIGINT sets a flag
// that scans look at (SearchContext::cancel) and that the prompt clears
// when it is back. Interrupted system calls are not restarted, so that a
// read waiting at the prompt returns.
#pragma once

#include <atomic>

namespace navu {

// The flag SIGINT sets while interrupts are caught.
extern std::atomic<bool> g_interrupted;

enum class Repeat {
  kSets,   // every SIGINT sets the flag (at the prompt)
  kKills,  // a second one, while the flag is still set, ends the program as
           // SIGINT does by default
};

// From now on SIGINT sets the flag.
void catch_interrupts(Repeat repeat);

}  // namespace navu

// SPDX-License-Identifier: MIT
// A program run the way a user at a terminal runs it, for the end-to-end
// tests of interactive use: standard input, output and error are one
// pseudo-terminal of a given size, which is the child's controlling
// terminal (so that a Ctrl-C typed there interrupts it), and the test
// types keys and waits for text to appear. The child is killed when the
// session ends, if it has not ended by then.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "process.h"

namespace navu::testing {

class TerminalSession {
 public:
  // Starts command.program (its stdout_target and input are not used).
  TerminalSession(const Command& command, int rows = 24, int columns = 80);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Why the child could not be started; empty when it runs.
  const std::string& failure() const { return failure_; }

  // Sends the bytes as typed keys.
  void type(std::string_view keys);

  // Reads until `text` shows behind what earlier waits matched (true; the
  // next wait looks behind it), or `seconds` pass (false).
  bool wait_for(std::string_view text, int seconds = 30);

  // Waits until the child reads the terminal key by key (canonical input
  // off), as a line editor does while it waits for a line: keys typed
  // before that would be read a line at a time, and a Ctrl-D among them
  // lost. False after `seconds`.
  bool wait_for_line_editing(int seconds = 30);

  // Everything the terminal showed so far, and what came behind the last
  // match.
  const std::string& seen() const { return seen_; }
  std::string unmatched() const { return seen_.substr(mark_); }

  // Waits for the child to end, reading what it shows meanwhile; kills it
  // after `seconds`. The outcome's `out` is everything shown.
  Outcome wait_for_exit(int seconds = 30);

 private:
  // Reads what is there within `milliseconds`; false once the terminal
  // has closed.
  bool read_some(int milliseconds);

  int master_ = -1;
  pid_t child_ = -1;
  std::string seen_;
  std::size_t mark_ = 0;
  std::string failure_;
};

}  // namespace navu::testing

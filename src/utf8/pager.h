// SPDX-License-Identifier: MIT
// Long output on a terminal through a pager, as git does it: what is
// written is held back until it would fill the screen (lines counted as the
// terminal wraps them, wide characters as two columns, colour sequences as
// none), and only then is the pager started and handed all of it and the
// rest; output that fits goes to the terminal as it is. The pager is
// NAVU_PAGER, else PAGER, else "less"; an empty one or "cat" means none.
// It runs with LESS=FRX and LV=-c unless those are set. A command with
// blanks or shell characters runs through /bin/sh -c; a bare one is run
// directly, and where it cannot be started the output goes to the terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_writer.h"

namespace navu {

// The pager to run; empty for none.
std::string pager_command(const char* navu_pager, const char* pager);

struct ScreenSize {
  int rows = 24;
  int columns = 80;
};

// The size of the terminal on `fd`, else LINES and COLUMNS, else 24 by 80.
ScreenSize screen_size(int fd, const char* lines, const char* columns);

// The screen lines text fills, wrapped at `columns`: *lines counts its
// line feeds and wraps, and *column is where the last line ends (more than
// 0: one more line is begun). Text may come in parts, each going on from
// the values the last one left.
void count_screen_lines(std::string_view text, int columns, int* column, long* lines);

class Pager {
 public:
  // Output for the terminal on `terminal_fd`, whose size is read anew for
  // each answer (LINES and COLUMNS are the size where it does not tell).
  Pager(int terminal_fd, std::string command, const char* lines, const char* columns);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // What to write to: a buffered writer that sends through the pager.
  TextWriter* writer() { return &out_; }

  // The end of one answer: what was held goes to the terminal, or the
  // pager has the end of its input and is waited for. The writer is then
  // ready for the next answer.
  void finish();

  // Whether a pager ran for the answers so far.
  bool paged() const { return paged_; }

 private:
  static bool take(void* context, std::string_view bytes);
  bool take(std::string_view bytes);
  bool start();
  bool to_terminal(std::string_view bytes);

  int terminal_fd_;
  std::string command_;
  std::string lines_variable_, columns_variable_;
  bool has_lines_ = false, has_columns_ = false;
  ScreenSize size_;
  TextWriter out_;
  std::string held_;
  int column_ = 0;
  long lines_ = 0;
  bool passing_ = false;  // no pager for this answer: straight to the terminal
  int pipe_ = -1;         // the pager's standard input
  pid_t child_ = -1;
  bool paged_ = false;
};

}  // namespace navu

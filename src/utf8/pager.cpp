// SPDX-License-Identifier: MIT
#include "utf8/pager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Bytes put into the Pager's writer come to take(), which either holds them, sends them down a
// pipe to a child process or writes them straight to the terminal. While they are held,
// count_screen_lines() keeps a running position, and once the text no longer fits, start()
// launches the command and the held text goes out ahead of what follows. If no child can be
// started, the rest of the answer goes to the terminal instead. finish() closes an answer and
// resets this state, so it has to run between answers; the destructor runs it as well.
extern char** environ;

namespace navu {
namespace {

// Characters that take two columns: the East Asian wide and full-width
// ranges.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Decides how start() runs the command: "less" has none of these and is executed directly, while
// "less -R" has a blank and needs the shell to split it.
bool has_shell_characters(const std::string& command) {
  return command.find_first_of("|&;<>()$`\\\"' \t\n*?[#~=%") != std::string::npos;
}

// One write may take a part of the bytes only, so the loop drops what was taken and goes on with
// the rest. A signal arriving before anything was written is no failure; any other error is.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string pager_command(const char* navu_pager, const char* pager) {
  // A variable that is set but empty still counts as chosen: the test is for null, so an empty
  // first choice does not fall through to the second.
  const char* chosen = navu_pager != nullptr ? navu_pager : pager != nullptr ? pager : "less";
  std::string command = chosen;
  const std::size_t first = command.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // Blanks at both ends go and inner ones stay: in " less -R " the first other character is at 1
  // and the last at 7, so 7 characters are kept, "less -R".
  command = command.substr(first, command.find_last_not_of(" \t") - first + 1);
  return command == "cat" ? std::string() : command;
}

ScreenSize screen_size(int fd, const char* lines, const char* columns) {
  ScreenSize size;
  struct winsize window;
  // A terminal may answer with a size of 0 by 0, which is no use for wrapping, so both numbers
  // must be positive before they are believed.
  if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size.rows = window.ws_row;
    size.columns = window.ws_col;
    return size;
  }
  // The whole text must be a decimal number from 1 to 99999: "40" gives 40, while "x" and "40x"
  // keep the fallback.
  auto number = [](const char* text, int fallback) {
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 100000 ? static_cast<int>(value)
                                                                       : fallback;
  };
  size.rows = number(lines, size.rows);
  size.columns = number(columns, size.columns);
  return size;
}

void count_screen_lines(std::string_view text, int columns, int* column, long* lines) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++*lines;
      *column = 0;
      ++i;
      continue;
    }
    if (byte == 0x1B) {
      // A control sequence: ESC "[", parameters, one final byte.
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++i;
        // Parameters such as "1;31" lie below 0x40, so the scan stops at the final byte, the "m"
        // of a colour sequence, and the step after the loop passes it.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                   static_cast<unsigned char>(text[i]) > 0x7E)) {
          ++i;
        }
        ++i;
      }
      continue;
    }
    char32_t c = byte;
    std::size_t length = 1;
    // The lead byte gives the length and the top bits, and the following bytes add six bits each:
    // E3 82 AB becomes 3, then 0xC2, then U+30AB, which is_wide() finds wide.
    if (byte >= 0xF0) {
      c = byte & 0x07;
      length = 4;
    } else if (byte >= 0xE0) {
      c = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      c = byte & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (c < 0x20 || (c >= 0x80 && c < 0xA0)) continue;
    const int width = is_wide(c) ? 2 : 1;
    // The wrap is counted when a character does not fit, not when the line becomes full. With 10
    // columns, ten narrow characters and a line feed make one line, not two; a wide character at
    // column 9 moves to the next line whole.
    if (*column + width > columns) {
      ++*lines;
      *column = 0;
    }
    *column += width;
  }
}

Pager::Pager(int terminal_fd, std::string command, const char* lines, const char* columns)
    : terminal_fd_(terminal_fd),
      command_(std::move(command)),
      lines_variable_(lines != nullptr ? lines : ""),
      columns_variable_(columns != nullptr ? columns : ""),
      has_lines_(lines != nullptr),
      has_columns_(columns != nullptr) {
  size_ = screen_size(terminal_fd_, has_lines_ ? lines_variable_.c_str() : nullptr,
                      has_columns_ ? columns_variable_.c_str() : nullptr);
  // The writer has no descriptor of its own: its output goes to take() with this object as the
  // context. That ties the writer to this address, so a Pager must not be copied or moved.
  init_writer(&out_, -1);
  out_.buffered = true;
  out_.sender = &Pager::take;
  out_.sender_context = this;
  passing_ = command_.empty();
}

Pager::~Pager() { finish(); }

bool Pager::take(void* context, std::string_view bytes) {
  return static_cast<Pager*>(context)->take(bytes);
}

bool Pager::to_terminal(std::string_view bytes) { return write_all(terminal_fd_, bytes); }

bool Pager::take(std::string_view bytes) {
  // The order of these tests matters: once a pager runs, or the answer has been given to the
  // terminal, nothing more is held or counted.
  if (pipe_ >= 0) return write_all(pipe_, bytes);
  if (passing_) return to_terminal(bytes);
  held_.append(bytes);
  count_screen_lines(bytes, size_.columns, &column_, &lines_);
  // Room is left for the line the next prompt takes.
  if (lines_ + (column_ > 0 ? 1 : 0) < size_.rows) return true;
  std::string held;
  // Swapping leaves held_ empty, so finish() cannot write the same text a second time.
  held.swap(held_);
  if (start()) return write_all(pipe_, held);
  passing_ = true;
  return to_terminal(held);
}

bool Pager::start() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  // Added only where the user has set nothing, and to a copy, so this process's own environment
  // stays as it is.
  if (std::getenv("LESS") == nullptr) environment.emplace_back("LESS=FRX");
  if (std::getenv("LV") == nullptr) environment.emplace_back("LV=-c");
  std::vector<char*> envp;
  // The pointers are taken after the last string is added, since a growing vector would move the
  // strings.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dash_c = "-c", name = "sh";
  std::vector<char*> argv;
  if (has_shell_characters(command_)) {
    argv = {name.data(), dash_c.data(), command_.data(), nullptr};
  } else {
    argv = {command_.data(), nullptr};
  }
  int input[2];
  int report[2];
  // Close-on-exec keeps the pipe ends out of the pager. If it inherited the write end of its own
  // input, it would never see the end of that input. The copy dup2() makes on standard input stays
  // open.
  if (::pipe2(input, O_CLOEXEC) != 0) return false;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    if (::dup2(input[0], STDIN_FILENO) >= 0) {
      // The address of `name` tells which of the two argument lists was built above.
      if (argv[0] == name.data()) {
        ::execve(shell.c_str(), argv.data(), envp.data());
      } else {
        ::execvpe(argv[0], argv.data(), envp.data());
      }
    }
    const int error = errno;
    const ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  // A successful exec closes the child's end of the report pipe, so the read gives 0 bytes; a
  // failed one sends its errno first. The parent thus learns whether the pager started before it
  // hands over any text.
  do {
    got = child > 0 ? ::read(report[0], &error, sizeof error) : -1;
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (child < 0 || got > 0) {
    ::close(input[1]);
    if (child > 0) {
      // The child that could not become the pager is reaped here, so that no zombie is left
      // behind.
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return false;
  }
  pipe_ = input[1];
  child_ = child;
  paged_ = true;
  return true;
}

void Pager::finish() {
  // The flush comes first, because the bytes still in the writer may be the ones that fill the
  // screen and start the pager.
  flush_writer(&out_);
  if (pipe_ >= 0) {
    ::close(pipe_);
    pipe_ = -1;
    // The pager has the terminal until it is left; a Ctrl-C meanwhile is
    // the pager's.
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  } else if (!held_.empty()) {
    to_terminal(held_);
  }
  held_.clear();
  column_ = 0;
  lines_ = 0;
  // A pager that could not be started for this answer is tried again for the next one.
  passing_ = command_.empty();
  out_.failed = false;
  // The terminal may have been resized meanwhile.
  size_ = screen_size(terminal_fd_, has_lines_ ? lines_variable_.c_str() : nullptr,
                      has_columns_ ? columns_variable_.c_str() : nullptr);
}

}  // namespace navu

// SPDX-License-Identifier: MIT
#include "utf8/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace navu {
namespace {

// Picks the path of a history file from two environment values, loads the file and appends to it.
// The same filter, fit_for_history, stands at both ends, so an unfit line is refused on append and
// passed over on load. Appending lets the file grow; it is shortened during a load that finds too
// many fit lines.
bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

// Makes the folders up to the one `file` is in, each private when made.
bool make_folders(const std::string& file) {
  // Starting at 1 passes over the slash of an absolute path, which would give an empty name. For
  // /a/b/history this makes /a and /a/b, parents first as mkdir() needs.
  for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    // write() may take fewer bytes than it was given; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

}  // namespace

std::string history_path(const char* xdg_state_home, const char* home) {
  // A relative XDG value is to be passed over.
  if (set(xdg_state_home) && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/navu/history";
  }
  if (set(home)) return std::string(home) + "/.local/state/navu/history";
  return {};
}

bool fit_for_history(std::string_view line) {
  if (line.empty()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < line.size() &&
        static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> load_history(const std::string& path, std::size_t keep) {
  std::vector<std::string> lines;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::size_t all = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without its newline still counts, and start then lands past the text, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (fit_for_history(line)) {
      lines.emplace_back(line);
      ++all;
    }
    start = end + 1;
  }
  if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<long>(keep));
  // `all` still has the count from before the cut above. With keep 10 the limit is 15, so 16 fit
  // lines bring a rewrite; the slack spares a rewrite at every load once the file is full.
  if (all > keep + keep / 2) {
    // Rewritten beside it and put in its place, so that the file is whole
    // at every moment.
    const std::string fresh = path + ".new";
    const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
      std::string kept;
      for (const std::string& line : lines) kept += line + "\n";
      const bool written = write_all(out, kept);
      // close() stands first so that the descriptor is released even after a failed write. A
      // failure of either leaves the old file in place.
      if (::close(out) == 0 && written) {
        ::rename(fresh.c_str(), path.c_str());
      } else {
        ::unlink(fresh.c_str());
      }
    }
  }
  return lines;
}

bool append_history(const std::string& path, std::string_view line) {
  if (!fit_for_history(line) || !make_folders(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The newline goes out in the same buffer as its line, and O_APPEND puts each write at the
  // file's current end.
  const bool written = write_all(fd, std::string(line) + "\n");
  return ::close(fd) == 0 && written;
}

}  // namespace navu

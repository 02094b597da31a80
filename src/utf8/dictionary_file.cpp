// SPDX-License-Identifier: MIT
#include "utf8/dictionary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "dict/format.h"
#include "utf8/detect_encoding.h"
#include "utf8/own_code_source.h"
#include "utf8/utf8_output.h"
#include "utf8/utf8_source.h"
#include "utf8/utf8_text_source.h"

namespace navu {
namespace {

// Reads up to `room` bytes at `offset`, as many as there are.
std::size_t read_at(int fd, std::uint64_t offset, char* into, std::size_t room) {
  std::size_t have = 0;
  while (have < room) {
    const ssize_t got = ::pread(fd, into + have, room - have, static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have;
}

// Whether a file still has the size and times it had.
bool same_state(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// What the bytes told of each file lately opened, by device and inode,
// with the size and times it had then. A server opens the same
// dictionaries for every request, and telling reads and weighs 128 KiB or
// more; a file that is written to changes its size or times, and is told
// afresh.
class KnownDetections {
 public:
  bool find(const struct stat& info, EncodingDecision* detection) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = known_.find({info.st_dev, info.st_ino});
    if (found == known_.end() || !same_state(found->second.state, info)) return false;
    *detection = found->second.detection;
    return true;
  }
  void remember(const struct stat& info, const EncodingDecision& detection) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_.size() >= kMostKnown) known_.clear();
    known_[{info.st_dev, info.st_ino}] = {info, detection};
  }

 private:
  static constexpr std::size_t kMostKnown = 1024;
  struct Known {
    struct stat state;
    EncodingDecision detection;
  };
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, Known> known_;
};

KnownDetections& known_detections() {
  static KnownDetections known;
  return known;
}

void set_error(OpenedDictionary* opened, int error) {
  if (error == ENOENT || error == ENOTDIR) {
    opened->problem = DictionaryProblem::kNotFound;
  } else if (error == EACCES || error == EPERM) {
    opened->problem = DictionaryProblem::kPermission;
  } else if (error == EISDIR) {
    opened->problem = DictionaryProblem::kDirectory;
  } else {
    opened->problem = DictionaryProblem::kUnreadable;
    opened->error_number = error;
  }
}

}  // namespace

OpenedDictionary open_dictionary_text(TextFile* file, const char* path,
                                      const OpenOptions& options) {
  OpenedDictionary opened;
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    set_error(&opened, errno);
    return opened;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    set_error(&opened, errno);
    ::close(fd);
    return opened;
  }
  if (S_ISDIR(info.st_mode)) {
    opened.problem = DictionaryProblem::kDirectory;
    ::close(fd);
    return opened;
  }
  opened.size = static_cast<std::uint64_t>(info.st_size);

  // A FIFO or a terminal cannot be read twice: it is taken as Shift_JIS,
  // read as it comes.
  const bool regular = S_ISREG(info.st_mode);
  EncodingDecision& decision = opened.decision;
  if (regular) {
    const ReadAt read = [fd](std::uint64_t offset, char* into, std::size_t room) {
      return read_at(fd, offset, into, room);
    };
    if (options.encoding.has_value()) {
      decision = decide_encoding(read, opened.size, options.encoding);
    } else if (!known_detections().find(info, &decision)) {
      decision = decide_encoding(read, opened.size);
      // Kept only when the file looked the same after it was read.
      struct stat after;
      if (::fstat(fd, &after) == 0 && same_state(after, info)) {
        known_detections().remember(info, decision);
      }
    }
  }
  if (decision.foreign != ForeignEncoding::kNone) {
    opened.problem = DictionaryProblem::kEncoding;
    opened.foreign = decision.foreign;
    ::close(fd);
    return opened;
  }
  opened.encoding = decision.encoding;
  const auto start = static_cast<std::int64_t>(decision.mark_size);
  switch (decision.encoding) {
    case TextEncoding::kShiftJis:
      if (regular && options.own_codes) {
        open_text_source(file, make_own_code_source(fd), options.hooks);
        return opened;
      }
      // Read as it stands: mapped where it is a regular file and the hooks
      // allow it, else by reads.
      if (!open_text_descriptor(file, fd, options.hooks)) {
        opened.problem = DictionaryProblem::kUnreadable;
        opened.error_number = EIO;
      }
      return opened;
    case TextEncoding::kUtf8:
      open_text_source(file,
                       options.convert_whole ? make_utf8_file_source(fd, start)
                                             : make_utf8_text_source(fd, start),
                       options.hooks);
      return opened;
    case TextEncoding::kEucJp:
    case TextEncoding::kIso2022Jp:
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      open_text_source(file, make_converting_source(fd, start, decision.encoding), options.hooks);
      return opened;
  }
  ::close(fd);
  opened.problem = DictionaryProblem::kUnreadable;
  opened.error_number = EINVAL;
  return opened;
}

OpenedDictionary open_dictionary_file(TextFile* file, const std::string& path,
                                      const OpenOptions& options) {
  OpenedDictionary opened = open_dictionary_text(file, path.c_str(), options);
  if (opened.problem != DictionaryProblem::kNone) return opened;

  // The preamble: its title, and the line that closes it.
  char buffer[kLineBufferSize];
  Piece piece;
  bool closed = false;
  while (read_piece(file, buffer, &piece)) {
    if (closes_preamble(std::string_view(piece.data, piece.size))) {
      closed = true;
      break;
    }
    std::string_view text = piece.text();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (opened.title.empty()) opened.title = text;
  }
  if (!closed || !seek_text_file(file, 0)) {
    close_text_file(file);
    opened.problem = DictionaryProblem::kNotDictionary;
  }
  return opened;
}

bool open_dictionary_for_reader(TextFile* file, const char* path) {
  return open_dictionary_text(file, path).problem == DictionaryProblem::kNone;
}

std::string describe_problem(const OpenedDictionary& opened) {
  switch (opened.problem) {
    case DictionaryProblem::kNone:
      return "no problem";
    case DictionaryProblem::kNotFound:
      return "no such file";
    case DictionaryProblem::kDirectory:
      return "is a directory, not a dictionary";
    case DictionaryProblem::kPermission:
      return "permission denied";
    case DictionaryProblem::kNotDictionary:
      return "not a dictionary (no line beginning with \"-\" closes its preamble)";
    case DictionaryProblem::kEncoding:
      return describe_foreign(opened.foreign);
    case DictionaryProblem::kUnreadable:
      return std::string("cannot be read: ") + std::strerror(opened.error_number);
  }
  return "cannot be read";
}

void append_dictionary_text(Converter* from_shift_jis, TextEncoding encoding,
                            std::string_view text, std::string* out) {
  // The text of a dictionary read converted is its CP932 form, in which
  // the characters CP932 has not are kept: the CP932 conversion turns them
  // back.
  (void)encoding;
  append_shift_jis_as_utf8(out, from_shift_jis, text);
}

}  // namespace navu

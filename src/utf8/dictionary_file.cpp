#include "utf8/dictionary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "utf8/detect_encoding.h"
#include "utf8/utf8_source.h"

namespace navu {
namespace {

// A Shift_JIS file, read as it stands from a descriptor already open.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }

  std::size_t read(char* into, std::size_t room) override {
    for (;;) {
      const ssize_t got = ::read(fd_, into, room);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      return 0;
    }
  }
  bool seek(std::int64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

 private:
  int fd_;
};

// Reads up to kDetectionBlock bytes from the start; *whole when the file
// ended within them.
std::string read_first_block(int fd, bool* whole) {
  std::string block(kDetectionBlock, '\0');
  std::size_t have = 0;
  *whole = false;
  while (have < block.size()) {
    const ssize_t got = ::pread(fd, block.data() + have, block.size() - have,
                                static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *whole = true;
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  block.resize(have);
  return block;
}

}  // namespace

DictionaryOpening open_dictionary_file(TextFile* file, const char* path, ReadHooks hooks) {
  DictionaryOpening opening;
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    opening.problem = errno == EISDIR ? DictionaryProblem::kDirectory : DictionaryProblem::kCannotOpen;
    opening.error_number = errno;
    return opening;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    opening.problem = DictionaryProblem::kCannotOpen;
    opening.error_number = errno;
    ::close(fd);
    return opening;
  }
  if (S_ISDIR(info.st_mode)) {
    opening.problem = DictionaryProblem::kDirectory;
    opening.error_number = EISDIR;
    ::close(fd);
    return opening;
  }

  // A FIFO or a terminal cannot be read twice: it is taken as Shift_JIS,
  // read as it comes.
  Detection detection;
  if (S_ISREG(info.st_mode)) {
    bool whole = false;
    const std::string block = read_first_block(fd, &whole);
    detection = detect_encoding(block, whole);
  }
  switch (detection.encoding) {
    case DetectedEncoding::kShiftJis:
      open_text_source(file, std::make_unique<FileSource>(fd), hooks);
      opening.opened = true;
      return opening;
    case DetectedEncoding::kUtf8:
      open_text_source(file, make_utf8_file_source(fd, static_cast<std::int64_t>(detection.mark_size)),
                       hooks);
      opening.opened = true;
      opening.encoding = DictionaryEncoding::kUtf8;
      return opening;
    case DetectedEncoding::kUtf16:
      opening.problem = DictionaryProblem::kUtf16;
      break;
    case DetectedEncoding::kUtf32:
      opening.problem = DictionaryProblem::kUtf32;
      break;
    case DetectedEncoding::kBinary:
      opening.problem = DictionaryProblem::kBinary;
      break;
  }
  ::close(fd);
  return opening;
}

std::string describe_dictionary_problem(const DictionaryOpening& opening) {
  switch (opening.problem) {
    case DictionaryProblem::kNone:
      return "";
    case DictionaryProblem::kCannotOpen:
      return std::strerror(opening.error_number);
    case DictionaryProblem::kDirectory:
      return "is a directory";
    case DictionaryProblem::kUtf16:
      return "is stored in UTF-16, which cannot be read (Shift_JIS and UTF-8 can)";
    case DictionaryProblem::kUtf32:
      return "is stored in UTF-32, which cannot be read (Shift_JIS and UTF-8 can)";
    case DictionaryProblem::kBinary:
      return "is a binary file, not a text dictionary";
  }
  return "";
}

bool open_dictionary_text(TextFile* file, const char* path) {
  return open_dictionary_file(file, path).opened;
}

}  // namespace navu

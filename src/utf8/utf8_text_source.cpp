// SPDX-License-Identifier: MIT
#include "utf8/utf8_text_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "utf8/utf8_to_cp932.h"

namespace navu {
namespace {

// Hands out the file's bytes unconverted, counting offsets from start_. Reads go through pread at
// start_ + position_, so the descriptor's own file position is neither used nor moved, and a seek
// merely sets position_.
class Utf8TextSource final : public ByteSource {
 public:
  Utf8TextSource(int fd, std::int64_t start) : fd_(fd), start_(start) {}
  ~Utf8TextSource() override { ::close(fd_); }

  std::size_t read(char* into, std::size_t room) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, into, room, static_cast<off_t>(start_ + position_));
      // A signal that interrupts the read must not pass for the end of the text.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return 0;
      position_ += got;
      return static_cast<std::size_t>(got);
    }
  }
  bool seek(std::int64_t offset) override {
    position_ = offset;
    return true;
  }
  std::int64_t origin(std::int64_t offset) override { return start_ + offset; }
  bool in_file(int* fd, std::int64_t* start, std::int64_t* size) override {
    struct stat info;
    // A file now shorter than start_ would give a negative size.
    if (::fstat(fd_, &info) != 0 || info.st_size < start_) return false;
    *fd = fd_;
    *start = start_;
    *size = info.st_size - start_;
    return true;
  }
  // Lent out: the converter lives only as long as this source.
  TextConverter* converter() override { return &converter_; }

 private:
  int fd_;
  std::int64_t start_;
  std::int64_t position_ = 0;
  Utf8ToCp932 converter_;
};

}  // namespace

std::unique_ptr<ByteSource> make_utf8_text_source(int fd, std::int64_t start) {
  return std::make_unique<Utf8TextSource>(fd, start);
}

}  // namespace navu

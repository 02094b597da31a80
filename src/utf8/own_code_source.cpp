// SPDX-License-Identifier: MIT
#include "utf8/own_code_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sjis/char_unit.h"
#include "utf8/cp932_map.h"

namespace navu {
namespace {

// Puts the characters of bytes[0, size) in their own codes and returns how
// many bytes are settled: all of them, unless the last character's lead
// byte may still get its second byte from what follows (`more`).
std::size_t settle(char* bytes, std::size_t size, bool more) {
  std::size_t at = 0;
  while (at < size) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (!is_sjis_lead(lead)) {
      ++at;
      continue;
    }
    std::size_t second = at + 1;
    while (second < size && bytes[second] == '\r') ++second;
    if (second == size) return more ? at : size;
    const unsigned char trail = static_cast<unsigned char>(bytes[second]);
    if (trail != '\n') {
      const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
      const std::uint16_t own = Cp932Encoder::own_code(code);
      if (own != code) {
        bytes[at] = static_cast<char>(own >> 8);
        bytes[second] = static_cast<char>(own & 0xFF);
      }
    }
    at = second + 1;
  }
  return size;
}

class OwnCodeSource final : public ByteSource {
 public:
  explicit OwnCodeSource(int fd) : fd_(fd), block_(new char[kBlockSize]) {
    Cp932Encoder encoder;
    encoder.usable();
  }
  ~OwnCodeSource() override { ::close(fd_); }

  std::size_t read(char* into, std::size_t room) override {
    if (begin_ == settled_ && !refill()) return 0;
    const std::size_t n = std::min(room, settled_ - begin_);
    std::memcpy(into, block_.get() + begin_, n);
    begin_ += n;
    return n;
  }

  bool seek(std::int64_t offset) override {
    block_offset_ = offset;
    begin_ = settled_ = end_ = 0;
    done_ = false;
    return true;
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // Keeps the bytes not yet settled and reads more behind them; false when
  // nothing is left to hand out.
  bool refill() {
    for (;;) {
      std::memmove(block_.get(), block_.get() + settled_, end_ - settled_);
      block_offset_ += static_cast<std::int64_t>(settled_);
      end_ -= settled_;
      begin_ = settled_ = 0;
      if (!done_) {
        ssize_t got;
        do {
          got = ::pread(fd_, block_.get() + end_, kBlockSize - end_,
                        block_offset_ + static_cast<std::int64_t>(end_));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) done_ = true;
        if (got > 0) end_ += static_cast<std::size_t>(got);
      }
      settled_ = settle(block_.get(), end_, !done_);
      // A full block of nothing but carriage returns behind a lead byte is
      // settled as it stands.
      if (settled_ == 0 && end_ == kBlockSize) settled_ = settle(block_.get(), end_, false);
      if (settled_ > 0) return true;
      if (done_ || end_ == 0) return false;
    }
  }

  int fd_;
  std::unique_ptr<char[]> block_;
  std::int64_t block_offset_ = 0;  // file offset of block_[0]
  std::size_t begin_ = 0;          // next byte to hand out
  std::size_t settled_ = 0;        // bytes [begin_, settled_) are ready
  std::size_t end_ = 0;            // bytes read
  bool done_ = false;              // the file gave no more
};

}  // namespace

std::unique_ptr<ByteSource> make_own_code_source(int fd) {
  return std::make_unique<OwnCodeSource>(fd);
}

}  // namespace navu

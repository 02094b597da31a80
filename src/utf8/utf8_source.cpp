// SPDX-License-Identifier: MIT
#include "utf8/utf8_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "utf8/cp932_map.h"
#include "utf8/jis_map.h"
#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

// A decoder reads one character of the file's encoding: decode() is given
// the bytes p[0, n) (n > 0, and at least kLongest unless the file ends
// there), sets *size to the bytes it took, and returns the character's
// code point, kInvalidUtf8 for bytes that are no character (shown as one
// U+FFFD), or kNoCharacter for bytes that stand for none (an escape
// sequence that switches the character set). `state` is what carries over
// from one character to the next (the character set switched to).
constexpr std::int32_t kNoCharacter = -2;

struct Utf8Decoder {
  static constexpr bool kUtf8 = true;  // the fast paths for UTF-8 apply
  static constexpr bool kAsciiAsIs = true;
  std::uint32_t state = 0;
  std::int32_t decode(const char* p, std::size_t n, std::size_t* size) {
    return decode_utf8(std::string_view(p, n), size);
  }
};

struct EucJpDecoder {
  static constexpr bool kUtf8 = false;
  static constexpr bool kAsciiAsIs = true;
  std::uint32_t state = 0;
  const JisTable* table = JisTable::get();
  std::int32_t decode(const char* p, std::size_t n, std::size_t* size) {
    const auto b = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    *size = 1;
    if (b(0) < 0x80) return b(0);
    if (table == nullptr) return kInvalidUtf8;
    if (b(0) == 0x8E && n >= 2 && b(1) >= 0xA1 && b(1) <= 0xDF) {
      *size = 2;
      return static_cast<std::int32_t>(0xFF61 + (b(1) - 0xA1));
    }
    std::uint32_t c = 0;
    if (b(0) == 0x8F && n >= 3 && b(1) >= 0xA1 && b(1) <= 0xFE && b(2) >= 0xA1 && b(2) <= 0xFE) {
      *size = 3;
      c = table->x0212(b(1) - 0xA0u, b(2) - 0xA0u);
    } else if (b(0) >= 0xA1 && b(0) <= 0xFE && n >= 2 && b(1) >= 0xA1 && b(1) <= 0xFE) {
      *size = 2;
      c = table->x0208(b(0) - 0xA0u, b(1) - 0xA0u);
    }
    return c == 0 ? kInvalidUtf8 : static_cast<std::int32_t>(c);
  }
};

// ISO-2022-JP: escape sequences switch between ASCII (or JIS X 0201
// Roman, taken as ASCII), JIS X 0208, JIS X 0212 and half-width katakana
// (also by SO and SI). A line end goes back to ASCII, as a line of such a
// file is meant to end in ASCII anyway.
struct Iso2022JpDecoder {
  static constexpr bool kUtf8 = false;
  static constexpr bool kAsciiAsIs = false;
  enum : std::uint32_t { kAscii, kX0208, kX0212, kKatakana };
  std::uint32_t state = kAscii;
  const JisTable* table = JisTable::get();

  std::int32_t decode(const char* p, std::size_t n, std::size_t* size) {
    const std::string_view bytes(p, n);
    const auto b = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    *size = 1;
    if (b(0) == 0x1B) {
      static constexpr struct {
        std::string_view escape;
        std::uint32_t state;
      } kEscapes[] = {{"\x1B(B", kAscii},  {"\x1B(J", kAscii},    {"\x1B(I", kKatakana},
                      {"\x1B$@", kX0208},  {"\x1B$B", kX0208},    {"\x1B$(B", kX0208},
                      {"\x1B$(Q", kX0208}, {"\x1B$(D", kX0212}};
      for (const auto& e : kEscapes) {
        if (bytes.substr(0, e.escape.size()) == e.escape) {
          state = e.state;
          *size = e.escape.size();
          return kNoCharacter;
        }
      }
      return 0x1B;
    }
    if (b(0) == 0x0E || b(0) == 0x0F) {
      state = b(0) == 0x0E ? kKatakana : kAscii;
      return kNoCharacter;
    }
    if (b(0) == '\n' || b(0) == '\r') {
      state = kAscii;
      return b(0);
    }
    if (b(0) >= 0x80) return kInvalidUtf8;
    if (state == kKatakana && b(0) >= 0x21 && b(0) <= 0x5F) {
      return static_cast<std::int32_t>(0xFF61 + (b(0) - 0x21));
    }
    if ((state == kX0208 || state == kX0212) && b(0) >= 0x21 && b(0) <= 0x7E) {
      if (n < 2 || b(1) < 0x21 || b(1) > 0x7E || table == nullptr) return kInvalidUtf8;
      *size = 2;
      const std::uint32_t c = state == kX0208 ? table->x0208(b(0) - 0x20u, b(1) - 0x20u)
                                              : table->x0212(b(0) - 0x20u, b(1) - 0x20u);
      return c == 0 ? kInvalidUtf8 : static_cast<std::int32_t>(c);
    }
    return b(0);
  }
};

template <bool kLittle>
struct Utf16Decoder {
  static constexpr bool kUtf8 = false;
  static constexpr bool kAsciiAsIs = false;
  std::uint32_t state = 0;
  static std::uint32_t unit(const char* p) {
    const auto lo = static_cast<unsigned char>(p[kLittle ? 0 : 1]);
    const auto hi = static_cast<unsigned char>(p[kLittle ? 1 : 0]);
    return static_cast<std::uint32_t>(hi) << 8 | lo;
  }
  std::int32_t decode(const char* p, std::size_t n, std::size_t* size) {
    *size = 1;
    if (n < 2) return kInvalidUtf8;  // an odd byte at the end
    *size = 2;
    const std::uint32_t u = unit(p);
    if (u >= 0xDC00 && u <= 0xDFFF) return kInvalidUtf8;
    if (u < 0xD800 || u > 0xDBFF) return static_cast<std::int32_t>(u);
    if (n < 4) return kInvalidUtf8;
    const std::uint32_t low = unit(p + 2);
    if (low < 0xDC00 || low > 0xDFFF) return kInvalidUtf8;
    *size = 4;
    return static_cast<std::int32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
  }
};

// Converts the character at the start of p[0, n) (n > 0): writes its
// CP932 bytes or kept form into `out` (kKeptSize bytes of room) and sets
// *size to the bytes of the file it took. Returns how many bytes it wrote
// (none for an escape sequence).
template <typename Decoder>
std::size_t convert_character(Cp932Encoder* encoder, Decoder* decoder, const char* p,
                              std::size_t n, std::size_t* size, char* out) {
  const std::int32_t c = decoder->decode(p, n, size);
  if (c == kNoCharacter) return 0;
  if (c == kInvalidUtf8) {
    write_kept(kKeptInvalidBase + static_cast<unsigned char>(p[0]), out);
    return kKeptSize;
  }
  const std::size_t written = encoder->encode(static_cast<std::uint32_t>(c), out);
  if (written != 0) return written;
  write_kept(static_cast<std::uint32_t>(c), out);
  return kKeptSize;
}

// A place in the converted text, the file offset of the character it
// begins with, and the decoder's state there.
struct Checkpoint {
  std::int64_t out;
  std::int64_t raw;
  std::uint32_t state = 0;
};


// Reads up to `room` bytes of the file `fd` (or of `memory` when fd < 0)
// from offset `at`; 0 at its end or on an error.
std::size_t read_at(int fd, std::string_view memory, char* into, std::size_t room,
                    std::int64_t at) {
  if (fd >= 0) {
    for (;;) {
      const ssize_t n = ::pread(fd, into, room, at);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  if (static_cast<std::uint64_t>(at) >= memory.size()) return 0;
  const std::size_t got = std::min(room, memory.size() - static_cast<std::size_t>(at));
  std::memcpy(into, memory.data() + at, got);
  return got;
}

// Where in the file the byte at `offset` of the converted text came from:
// from the last checkpoint at or before the offset, or from the place the
// last answer stood (*last) when that is nearer, what each character
// becomes is counted up to it. Entries are asked for in the order of the
// file, so that the counting goes on from one to the next.
template <typename Decoder>
std::int64_t origin_in(Cp932Encoder* encoder, const std::vector<Checkpoint>& checkpoints,
                       Checkpoint* last, int fd, std::string_view memory, std::int64_t offset) {
  auto after = std::upper_bound(
      checkpoints.begin(), checkpoints.end(), offset,
      [](std::int64_t value, const Checkpoint& point) { return value < point.out; });
  Checkpoint from = *(after - 1);
  if (last->out > from.out && last->out <= offset) from = *last;
  std::int64_t out = from.out;
  std::int64_t raw = from.raw;
  Decoder decoder;
  decoder.state = from.state;
  char block[4096];
  while (out < offset) {
    const std::size_t got = read_at(fd, memory, block, sizeof block, raw);
    if (got == 0) break;
    // A character cut off by the block's end is read again in the next
    // turn, unless the file ends there.
    const std::size_t limit = got < sizeof block ? got : got - 3;
    std::size_t i = 0;
    while (i < limit && out < offset) {
      char bytes[kKeptSize];
      std::size_t size = 0;
      const Decoder before = decoder;
      const std::size_t written =
          convert_character(encoder, &decoder, block + i, got - i, &size, bytes);
      if (out + static_cast<std::int64_t>(written) > offset) {  // inside this one
        decoder = before;
        break;
      }
      out += static_cast<std::int64_t>(written);
      i += size;
    }
    raw += static_cast<std::int64_t>(i);
    if (i < limit) break;
  }
  *last = {out, raw, decoder.state};
  return raw;
}

template <typename Decoder>
class ConvertingSource final : public ByteSource {
 public:
  ConvertingSource(int fd, std::string_view memory, std::int64_t start)
      : fd_(fd), memory_(memory), raw_(new char[kRawSize + 4]()), raw_offset_(start) {
    encoder_.usable();
    checkpoints_.push_back({0, start, decoder_.state});
  }
  ~ConvertingSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t read(char* into, std::size_t room) override { return produce(into, room); }

  bool seek(std::int64_t offset) override {
    if (offset < out_offset_) {
      // Back to the last checkpoint at or before the offset.
      auto after = std::upper_bound(
          checkpoints_.begin(), checkpoints_.end(), offset,
          [](std::int64_t value, const Checkpoint& point) { return value < point.out; });
      const Checkpoint& point = *(after - 1);
      raw_offset_ = point.raw;
      decoder_.state = point.state;
      raw_begin_ = raw_end_ = 0;
      raw_done_ = false;
      pending_begin_ = pending_end_ = 0;
      out_offset_ = point.out;
    }
    char scratch[16 * 1024];
    while (out_offset_ < offset) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::int64_t>(offset - out_offset_, sizeof scratch));
      if (produce(scratch, want) == 0) break;
    }
    return true;
  }

  std::int64_t origin(std::int64_t offset) override {
    // Reading goes on where it stood.
    return origin_in<Decoder>(&encoder_, checkpoints_, &last_origin_, fd_, memory_, offset);
  }

 private:
  static constexpr std::size_t kRawSize = 64 * 1024;
  static constexpr std::int64_t kCheckpointSpacing = 256 * 1024;

  std::size_t read_raw(char* into, std::size_t room, std::int64_t at) const {
    return read_at(fd_, memory_, into, room, at);
  }

  // Keeps the unread bytes and reads more behind them; false when no more
  // came.
  bool refill() {
    if (raw_done_) return false;
    std::memmove(raw_.get(), raw_.get() + raw_begin_, raw_end_ - raw_begin_);
    raw_offset_ += static_cast<std::int64_t>(raw_begin_);
    raw_end_ -= raw_begin_;
    raw_begin_ = 0;
    const std::size_t got = read_raw(raw_.get() + raw_end_, kRawSize - raw_end_,
                                     raw_offset_ + static_cast<std::int64_t>(raw_end_));
    if (got == 0) raw_done_ = true;
    raw_end_ += got;
    return got != 0;
  }

  std::size_t produce(char* into, std::size_t room) {
    std::size_t n = 0;
    while (pending_begin_ < pending_end_ && n < room) into[n++] = pending_[pending_begin_++];
    while (n < room) {
      if (raw_end_ - raw_begin_ < 4 && !raw_done_) refill();
      if (raw_begin_ == raw_end_) break;
      const std::int64_t out_at = out_offset_ + static_cast<std::int64_t>(n);
      if (out_at >= checkpoints_.back().out + kCheckpointSpacing) {
        checkpoints_.push_back(
            {out_at, raw_offset_ + static_cast<std::int64_t>(raw_begin_), decoder_.state});
      }
      // Whole characters while the block holds them, the last three bytes
      // left for the next turn unless the file ends there.
      const char* p = raw_.get();
      const std::size_t stop = raw_done_ ? raw_end_ : (raw_end_ >= 3 ? raw_end_ - 3 : 0);
      const std::size_t turn_end = std::min(stop, raw_begin_ + (room - n));
      std::size_t i = raw_begin_;
      while (i < turn_end && n < room) {
        const unsigned char b0 = static_cast<unsigned char>(p[i]);
        if (Decoder::kAsciiAsIs && b0 < 0x80) {
          // ASCII: eight bytes copied at once, as many of them kept as
          // are ASCII (the rest is written over by what follows).
          if (i + 8 <= turn_end && n + 8 <= room) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            std::memcpy(into + n, &word, 8);
            const std::uint64_t high = word & 0x8080808080808080ULL;
            const std::size_t count =
                high == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
            i += count;
            n += count;
            continue;
          }
          into[n++] = static_cast<char>(b0);
          ++i;
          continue;
        }
        // Three-byte characters with a code in the table, most of Japanese
        // text, at once. (A byte behind raw_end_ is never taken.)
        if (Decoder::kUtf8 && (b0 & 0xF0) == 0xE0 && i + 2 < raw_end_ && room - n >= 2) {
          const unsigned char b1 = static_cast<unsigned char>(p[i + 1]);
          const unsigned char b2 = static_cast<unsigned char>(p[i + 2]);
          const unsigned c = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
          // Overlong forms and surrogates have no entry but kUnknown, and
          // take the careful way like everything else.
          const std::uint16_t code = Cp932Encoder::entry(c);
          if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0x800 &&
              code < Cp932Encoder::kNone) {
            // Two bytes, or one for half-width kana.
            const bool pair = code >= 0x100;
            into[n] = static_cast<char>(pair ? code >> 8 : code);
            into[n + 1] = static_cast<char>(code & 0xFF);
            n += pair ? 2 : 1;
            i += 3;
            continue;
          }
        }
        char bytes[kKeptSize];
        std::size_t size = 0;
        const std::size_t written =
            convert_character(&encoder_, &decoder_, p + i, raw_end_ - i, &size, bytes);
        i += size;
        const std::size_t fits = std::min(written, room - n);
        std::memcpy(into + n, bytes, fits);
        n += fits;
        if (fits < written) {
          std::memcpy(pending_, bytes + fits, written - fits);
          pending_begin_ = 0;
          pending_end_ = written - fits;
        }
      }
      if (i == raw_begin_ && n < room) {
        // Fewer than four bytes left and more to come: read on.
        if (!refill() && raw_begin_ == raw_end_) break;
        continue;
      }
      raw_begin_ = i;
    }
    out_offset_ += static_cast<std::int64_t>(n);
    return n;
  }

  int fd_;
  std::string_view memory_;
  Cp932Encoder encoder_;
  Decoder decoder_;
  std::unique_ptr<char[]> raw_;
  std::size_t raw_begin_ = 0;
  std::size_t raw_end_ = 0;
  std::int64_t raw_offset_;  // file offset of raw_[0]
  bool raw_done_ = false;
  std::int64_t out_offset_ = 0;  // converted offset of the next byte delivered
  char pending_[kKeptSize];      // the rest of a character that did not fit
  std::size_t pending_begin_ = 0;
  std::size_t pending_end_ = 0;
  std::vector<Checkpoint> checkpoints_;
  Checkpoint last_origin_ = {0, 0};  // where origin() last stood
};

using Utf8Source = ConvertingSource<Utf8Decoder>;

}  // namespace

std::unique_ptr<ByteSource> make_utf8_file_source(int fd, std::int64_t start) {
  return std::make_unique<Utf8Source>(fd, std::string_view(), start);
}

std::unique_ptr<ByteSource> make_utf8_memory_source(std::string_view bytes, std::int64_t start) {
  return std::make_unique<Utf8Source>(-1, bytes, start);
}

std::unique_ptr<ByteSource> make_converting_source(int fd, std::int64_t start,
                                                   TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kEucJp:
      return std::make_unique<ConvertingSource<EucJpDecoder>>(fd, std::string_view(), start);
    case TextEncoding::kIso2022Jp:
      return std::make_unique<ConvertingSource<Iso2022JpDecoder>>(fd, std::string_view(), start);
    case TextEncoding::kUtf16Le:
      return std::make_unique<ConvertingSource<Utf16Decoder<true>>>(fd, std::string_view(), start);
    case TextEncoding::kUtf16Be:
      return std::make_unique<ConvertingSource<Utf16Decoder<false>>>(fd, std::string_view(),
                                                                      start);
    case TextEncoding::kUtf8:
    case TextEncoding::kShiftJis:
      break;
  }
  return std::make_unique<Utf8Source>(fd, std::string_view(), start);
}

std::unique_ptr<ByteSource> make_converting_memory_source(std::string_view bytes,
                                                          std::int64_t start,
                                                          TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kEucJp:
      return std::make_unique<ConvertingSource<EucJpDecoder>>(-1, bytes, start);
    case TextEncoding::kIso2022Jp:
      return std::make_unique<ConvertingSource<Iso2022JpDecoder>>(-1, bytes, start);
    case TextEncoding::kUtf16Le:
      return std::make_unique<ConvertingSource<Utf16Decoder<true>>>(-1, bytes, start);
    case TextEncoding::kUtf16Be:
      return std::make_unique<ConvertingSource<Utf16Decoder<false>>>(-1, bytes, start);
    case TextEncoding::kUtf8:
    case TextEncoding::kShiftJis:
      break;
  }
  return std::make_unique<Utf8Source>(-1, bytes, start);
}

void convert_utf8_text(std::string_view utf8, std::string* out) {
  Cp932Encoder encoder;
  encoder.usable();
  Utf8Decoder decoder;
  out->clear();
  for (std::size_t at = 0; at < utf8.size();) {
    char bytes[kKeptSize];
    std::size_t size = 0;
    const std::size_t written =
        convert_character(&encoder, &decoder, utf8.data() + at, utf8.size() - at, &size, bytes);
    out->append(bytes, written);
    at += size;
  }
}

}  // namespace navu

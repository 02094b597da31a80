#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_scan.h"
#include "platform/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace navu {

std::string_view Piece::text() const {
  const void* nul = std::memchr(data, '\0', size);
  std::size_t n = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : size;
  return std::string_view(data, n);
}

namespace {

const char* find(const char* p, std::size_t n, char c) {
  return static_cast<const char*>(std::memchr(p, c, n));
}

}  // namespace

std::size_t piece_text_start(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == '\r') ++i;
  return i;
}

std::size_t piece_extent(std::string_view raw, bool reaches_end) {
  const char* p = raw.data();
  // A line feed within the first kPieceLimit bytes ends the piece, however
  // many of them are carriage returns.
  const std::size_t first = std::min(raw.size(), kPieceLimit);
  if (const char* lf = find(p, first, '\n')) return static_cast<std::size_t>(lf - p) + 1;
  if (first < kPieceLimit) return reaches_end ? raw.size() : 0;
  // Else the piece ends behind its kPieceLimit-th byte that is no carriage
  // return, or at a line feed before that: as many bytes further on as
  // there were carriage returns among the first.
  const std::size_t returns = count_bytes(p, first, '\r');
  if (returns == 0) return first;
  const std::size_t end = find_piece_end(p + first, raw.size() - first, returns);
  if (end != 0) return first + end;
  return reaches_end ? raw.size() : 0;
}

TextFile::~TextFile() { close_text_file(this); }

struct BlockOps {
  static void empty(TextFile* f, std::int64_t offset) {
    f->valid_ = f->kept_;
    f->begin_ = f->kept_;
    f->end_ = f->kept_;
    f->block_offset_ = offset - static_cast<std::int64_t>(f->kept_);
  }

  // Reads up to `room` bytes from the source into `into`; 0 means the end,
  // an error included.
  static std::size_t read_source(TextFile* f, char* into, std::size_t room) {
    room = std::min(room, f->hooks_.largest_read);
    const std::int64_t at = f->block_offset_ + static_cast<std::int64_t>(f->end_);
    if (f->hooks_.fail_from >= 0) {
      if (at >= f->hooks_.fail_from) return 0;
      room = std::min<std::size_t>(room, static_cast<std::size_t>(f->hooks_.fail_from - at));
    }
    if (f->source_ != nullptr) return f->source_->read(into, room);
    if (f->fd_ < 0) {
      if (f->memory_position_ >= f->memory_size_) return 0;
      std::size_t n = std::min(room, f->memory_size_ - f->memory_position_);
      std::memcpy(into, f->memory_ + f->memory_position_, n);
      f->memory_position_ += n;
      return n;
    }
    for (;;) {
      ssize_t got = ::read(f->fd_, into, room);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      return 0;
    }
  }

  // Bytes before the position kept when the block is refilled, so that a
  // seek back to the start of a small entry needs no new read.
  static constexpr std::size_t kHistory = 16 * 1024;

  // Moves the unread bytes, and some of the bytes before them, in front of
  // the place where reads land.
  static void compact(TextFile* f) {
    const std::size_t unread = f->end_ - f->begin_;  // never more than kept_
    NAVU_CHECK(unread <= f->kept_);
    const std::size_t history = std::min({f->begin_ - f->valid_, f->kept_ - unread, kHistory});
    const std::size_t keep_from = f->begin_ - history;
    const std::size_t kept = f->end_ - keep_from;
    const std::size_t front = f->kept_ - kept;
    std::memmove(f->block_ + front, f->block_ + keep_from, kept);
    f->block_offset_ += static_cast<std::int64_t>(keep_from) - static_cast<std::int64_t>(front);
    f->valid_ = front;
    f->begin_ = front + history;
    f->end_ = f->kept_;
  }

  // Reads until at least `wanted` bytes (at most the kept room) are unread,
  // or the file ends. A 0x1A among new bytes ends the file where it stands.
  static void fill(TextFile* f, std::size_t wanted) {
    wanted = std::min(wanted, f->kept_);
    while (!f->source_done_ && f->end_ - f->begin_ < wanted) {
      if (f->capacity_ - f->end_ < wanted - (f->end_ - f->begin_) || f->end_ == f->capacity_) {
        compact(f);
      }
      char* fresh = f->block_ + f->end_;
      std::size_t got = read_source(f, fresh, f->capacity_ - f->end_);
      if (got == 0) {
        f->source_done_ = true;
        return;
      }
      const std::int64_t fresh_offset = f->block_offset_ + static_cast<std::int64_t>(f->end_);
      if (fresh_offset + static_cast<std::int64_t>(got) > f->stop_offset_) {
        got = static_cast<std::size_t>(std::max<std::int64_t>(0, f->stop_offset_ - fresh_offset));
        f->source_done_ = true;
      }
      if (const char* mark = find(fresh, got, kEndOfFileMark)) {
        got = static_cast<std::size_t>(mark - fresh);
        f->source_done_ = true;
        f->stop_offset_ = fresh_offset + static_cast<std::int64_t>(got);
      }
      f->end_ += got;
    }
  }

  // Builds a piece in the line buffer, dropping carriage returns, reading
  // on as needed.
  static bool assemble(TextFile* f, char* line_buffer, Piece* piece) {
    std::size_t n = 0;
    bool ends_line = false;
    while (n < kPieceLimit) {
      if (f->begin_ == f->end_) {
        fill(f, 1);
        if (f->begin_ == f->end_) break;
      }
      const char* p = f->block_ + f->begin_;
      const std::size_t span = std::min(f->end_ - f->begin_, kPieceLimit - n);
      const char* lf = find(p, span, '\n');
      const std::size_t upto = lf != nullptr ? static_cast<std::size_t>(lf - p) + 1 : span;
      const char* cr = find(p, upto, '\r');
      const std::size_t take = cr != nullptr ? static_cast<std::size_t>(cr - p) : upto;
      std::memcpy(line_buffer + n, p, take);
      n += take;
      f->begin_ += take;
      if (cr != nullptr) {
        ++f->begin_;  // the carriage return is dropped
        continue;
      }
      if (lf != nullptr) {
        ends_line = true;
        break;
      }
    }
    if (n == 0) return false;
    piece->data = line_buffer;
    piece->size = ends_line ? n - 1 : n;
    piece->ends_line = ends_line;
    return true;
  }

  static void reset(TextFile* f, ReadHooks hooks) {
    f->hooks_ = hooks;
    f->kept_ = std::clamp<std::size_t>(hooks.kept_room, 1, TextFile::kKeptRoom);
    f->capacity_ = f->kept_ + std::clamp<std::size_t>(hooks.block_size, 1, TextFile::kBlockSize);
    empty(f, 0);
    f->source_done_ = false;
    f->stop_offset_ = INT64_MAX;
  }
};

bool open_text_file(TextFile* file, const char* path, ReadHooks hooks) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  close_text_file(file);
  file->fd_ = fd;
  BlockOps::reset(file, hooks);
  return true;
}

void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks) {
  close_text_file(file);
  file->memory_ = bytes.data();
  file->memory_size_ = bytes.size();
  file->memory_position_ = 0;
  BlockOps::reset(file, hooks);
}

void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source, ReadHooks hooks) {
  close_text_file(file);
  file->source_ = std::move(source);
  BlockOps::reset(file, hooks);
}

void close_text_file(TextFile* file) {
  file->source_.reset();
  if (file->fd_ >= 0) ::close(file->fd_);
  file->fd_ = -1;
  file->memory_ = nullptr;
  file->memory_size_ = 0;
  file->memory_position_ = 0;
}

bool read_piece(TextFile* file, char* line_buffer, Piece* piece) {
  if (file->hooks_.stats != nullptr) ++file->hooks_.stats->pieces;
  if (file->end_ - file->begin_ < kPieceLimit) BlockOps::fill(file, kPieceLimit);
  const std::size_t unread = file->end_ - file->begin_;
  if (unread == 0) return false;
  // A piece that lies whole in the block, with no carriage return but one
  // right before its line feed, is handed out in place.
  const char* start = file->block_ + file->begin_;
  const std::size_t span = std::min(unread, kPieceLimit);
  const char* lf = find(start, span, '\n');
  if (lf != nullptr) {
    const std::size_t before = static_cast<std::size_t>(lf - start);
    const char* cr = find(start, before, '\r');
    if (cr == nullptr || cr == lf - 1) {
      piece->data = start;
      piece->size = cr == nullptr ? before : before - 1;
      piece->ends_line = true;
      file->begin_ += before + 1;
      return true;
    }
  } else if ((span == kPieceLimit || file->source_done_) && find(start, span, '\r') == nullptr) {
    // The first kPieceLimit bytes of a long line, or the file's last bytes.
    piece->data = start;
    piece->size = span;
    piece->ends_line = false;
    file->begin_ += span;
    return true;
  }
  return BlockOps::assemble(file, line_buffer, piece);
}

RawView look_ahead(TextFile* file, std::size_t wanted) {
  if (file->hooks_.stats != nullptr) ++file->hooks_.stats->looks;
  BlockOps::fill(file, std::min(wanted, kLookAheadLimit));
  NAVU_CHECK(file->valid_ <= file->begin_ && file->begin_ <= file->end_ &&
             file->end_ <= file->capacity_);
  RawView view;
  view.bytes = std::string_view(file->block_ + file->begin_, file->end_ - file->begin_);
  view.reaches_end = file->source_done_;
  view.offset = tell_text_file(file);
  return view;
}

void skip_ahead(TextFile* file, std::size_t count) {
  NAVU_CHECK(count <= file->end_ - file->begin_);
  file->begin_ += std::min(count, file->end_ - file->begin_);
}

std::int64_t tell_text_file(const TextFile* file) {
  return file->block_offset_ + static_cast<std::int64_t>(file->begin_);
}

std::int64_t origin_of(TextFile* file, std::int64_t offset) {
  return file->source_ != nullptr ? file->source_->origin(offset) : offset;
}

bool seek_text_file(TextFile* file, std::int64_t offset) {
  if (offset >= file->block_offset_ + static_cast<std::int64_t>(file->valid_) &&
      offset <= file->block_offset_ + static_cast<std::int64_t>(file->end_)) {
    file->begin_ = static_cast<std::size_t>(offset - file->block_offset_);
    return true;
  }
  BlockOps::empty(file, offset);
  file->source_done_ = offset < 0 || offset >= file->stop_offset_;
  if (file->source_done_) return offset >= 0;
  if (file->source_ != nullptr) {
    if (!file->source_->seek(offset)) {
      file->source_done_ = true;
      return false;
    }
    return true;
  }
  if (file->fd_ < 0) {
    file->memory_position_ = static_cast<std::uint64_t>(offset) > file->memory_size_
                                 ? file->memory_size_
                                 : static_cast<std::size_t>(offset);
    return true;
  }
  if (::lseek(file->fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    file->source_done_ = true;
    return false;
  }
  return true;
}

}  // namespace navu

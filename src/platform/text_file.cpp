#include "platform/text_file.h"

#include "platform/byte_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Empties the block, so that reading goes on from `offset`.
void empty_block(TextFile* file, std::int64_t offset) {
  file->valid = kKeptRoom;
  file->begin = kKeptRoom;
  file->end = kKeptRoom;
  file->block_offset = offset - static_cast<std::int64_t>(kKeptRoom);
  ++file->generation;
}

void reset_reading(TextFile* file) {
  empty_block(file, 0);
  file->source_done = false;
  file->stop_offset = INT64_MAX;
  file->stray_carriage_return = false;
  ++file->generation;
}


// Reads up to `room` bytes from the source into `into`; 0 means the end,
// an error included.
std::size_t read_source(TextFile* file, char* into, std::size_t room) {
  room = std::min(room, file->read_limit);
  std::int64_t at = file->block_offset + static_cast<std::int64_t>(file->end);
  if (file->fail_from >= 0 && at >= file->fail_from) return 0;
  if (file->fd < 0) {
    if (file->memory_position >= file->memory_size) return 0;
    std::size_t n = std::min(room, file->memory_size - file->memory_position);
    if (file->fail_from >= 0) {
      n = std::min<std::size_t>(n, static_cast<std::size_t>(file->fail_from - at));
    }
    std::memcpy(into, file->memory + file->memory_position, n);
    file->memory_position += n;
    return n;
  }
  for (;;) {
    ssize_t got = ::read(file->fd, into, room);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    return 0;
  }
}

// Moves the unread bytes to the front of the block and reads more behind
// them. A 0x1A among the new bytes ends the file where it stands.
void refill(TextFile* file) {
  if (file->source_done) return;
  // Keep the unread bytes, and the held ones if they fit, right in front of
  // the place of the next read. Callers never leave more unread bytes than
  // fit in that room.
  std::size_t keep = file->begin;
  if (file->hold_from >= file->block_offset + static_cast<std::int64_t>(file->valid)) {
    std::size_t held = static_cast<std::size_t>(file->hold_from - file->block_offset);
    if (held < keep && file->end - held <= kKeptRoom) keep = held;
  }
  std::size_t kept = file->end - keep;
  if (kept > kKeptRoom) return;  // cannot happen; never lose unread bytes
  std::size_t front = kKeptRoom - kept;
  if (keep != front || file->end != kKeptRoom) {
    std::memmove(file->block + front, file->block + keep, kept);
    file->block_offset += static_cast<std::int64_t>(keep) - static_cast<std::int64_t>(front);
    file->begin = file->begin - keep + front;
    file->valid = front;
    file->end = kKeptRoom;
    ++file->generation;
  }
  std::size_t room = kBlockSize;
  char* fresh = file->block + file->end;
  std::size_t got = read_source(file, fresh, room);
  if (got == 0) {
    file->source_done = true;
    return;
  }
  std::int64_t fresh_offset = file->block_offset + static_cast<std::int64_t>(file->end);
  if (fresh_offset + static_cast<std::int64_t>(got) > file->stop_offset) {
    got = static_cast<std::size_t>(std::max<std::int64_t>(0, file->stop_offset - fresh_offset));
    file->source_done = true;
  }
  const void* mark = std::memchr(fresh, kEndOfFileMark, got);
  if (mark != nullptr) {
    got = static_cast<const char*>(mark) - fresh;
    file->source_done = true;
    file->stop_offset = fresh_offset + static_cast<std::int64_t>(got);
  }
  file->end += got;
  if (file->watch_carriage_returns) {
    file->stray_carriage_return =
        has_stray_carriage_return(file->block + file->valid, file->end - file->valid);
  }
}

// The last `c` among `size` bytes, or nullptr.
const char* find_last(const char* bytes, std::size_t size, char c) {
  for (const char* p = bytes + size; p != bytes;) {
    if (*--p == c) return p;
  }
  return nullptr;
}

// Builds a piece byte by byte in the line buffer, dropping carriage
// returns, reading on across blocks as needed.
bool assemble_piece(TextFile* file, char* line_buffer, Piece* piece) {
  std::size_t n = 0;
  bool ends_line = false;
  while (n < kPieceLimit) {
    if (file->begin == file->end) {
      refill(file);
      if (file->begin == file->end) break;
    }
    char c = file->block[file->begin++];
    if (c == '\r') continue;
    line_buffer[n++] = c;
    if (c == '\n') {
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

}  // namespace

bool open_text_file(TextFile* file, const char* path) {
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
  file->fd = fd;
  file->memory = nullptr;
  file->memory_size = 0;
  file->memory_position = 0;
  reset_reading(file);
  return true;
}

void open_text_memory(TextFile* file, std::string_view bytes) {
  file->fd = -1;
  file->memory = bytes.data();
  file->memory_size = bytes.size();
  file->memory_position = 0;
  reset_reading(file);
}

void close_text_file(TextFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  file->memory = nullptr;
  file->memory_size = 0;
}

bool read_piece(TextFile* file, char* line_buffer, Piece* piece) {
  for (;;) {
    std::size_t unread = file->end - file->begin;
    if (unread == 0) {
      if (file->source_done) return false;
      refill(file);
      continue;
    }
    const char* start = file->block + file->begin;
    // A line feed within the first kPieceLimit bytes closes a piece that
    // cannot be too long, whatever carriage returns it holds.
    const char* lf = static_cast<const char*>(
        std::memchr(start, '\n', std::min(unread, kPieceLimit)));
    if (lf != nullptr) {
      std::size_t before = lf - start;
      const char* cr = static_cast<const char*>(std::memchr(start, '\r', before));
      if (cr == nullptr || cr == lf - 1) {
        piece->data = start;
        piece->size = cr == nullptr ? before : before - 1;
        piece->ends_line = true;
        file->begin += before + 1;
        return true;
      }
      break;  // a carriage return inside the line: assemble it
    }
    if (unread < kPieceLimit && !file->source_done) {
      refill(file);  // the line goes on behind the block
      continue;
    }
    break;  // a long line, or the last bytes of the file
  }
  return assemble_piece(file, line_buffer, piece);
}

void watch_carriage_returns(TextFile* file) {
  file->watch_carriage_returns = true;
  file->stray_carriage_return =
      has_stray_carriage_return(file->block + file->valid, file->end - file->valid);
}

bool skip_to_piece_starting_with(TextFile* file, char first, const bool* seconds,
                                 char* line_buffer, bool beyond_current) {
  // The byte after a piece's first one shows that the piece is not wanted.
  auto surely_unwanted = [seconds](const char* lead, const char* stop) {
    if (seconds == nullptr || lead + 1 >= stop) return false;
    char next = lead[1];
    return next != '\r' && !seconds[static_cast<unsigned char>(next)];
  };
  // file->begin is always a piece start, and no byte in [file->begin, from)
  // can be the first byte of a piece that begins with `first`.
  std::size_t from = file->begin;
  if (beyond_current) {
    while (from < file->end && file->block[from] == '\r') ++from;
    if (from == file->end) {
      Piece skipped;  // the piece's first byte is not in the block yet
      if (!read_piece(file, line_buffer, &skipped)) return false;
      from = file->begin;
    } else {
      ++from;
    }
  }
  auto read_on = [&] {
    std::int64_t before = file->block_offset;
    refill(file);
    from -= static_cast<std::size_t>(file->block_offset - before);
  };
  auto step_one_piece = [&] {
    Piece skipped;
    read_piece(file, line_buffer, &skipped);
    from = file->begin;
  };
  for (;;) {
    if (file->begin == file->end) {
      if (file->source_done) return false;
      refill(file);
      from = file->begin;
      continue;
    }
    const char* block = file->block;
    const char* start = block + file->begin;
    const char* stop = block + file->end;
    const char* lead = start;  // the piece's first byte, behind dropped CRs
    while (lead < stop && *lead == '\r') ++lead;
    if (lead == stop) {
      if (file->source_done) return false;  // only carriage returns are left
      if (file->end - file->begin >= kKeptRoom / 2) {
        // A long run of carriage returns: they add nothing to the piece,
        // so the position may move behind them.
        file->begin = file->end;
        from = file->end;
      }
      read_on();
      continue;
    }
    if (*lead == first && static_cast<std::size_t>(lead - block) >= from &&
        !surely_unwanted(lead, stop)) {
      return true;
    }
    from = std::max(from, static_cast<std::size_t>(lead - block) + 1);

    const char* hit = static_cast<const char*>(
        std::memchr(block + from, first, static_cast<std::size_t>(stop - (block + from))));
    if (hit == nullptr) {
      // No candidate in the block: keep the last line's start, read on.
      const char* lf = find_last(start, static_cast<std::size_t>(stop - start), '\n');
      if (lf != nullptr && lf + 1 > start) {
        file->begin = static_cast<std::size_t>(lf + 1 - block);
        // A long last line: look at its first byte before passing over it.
        if (file->end - file->begin >= kPieceLimit) continue;
      } else if (file->end - file->begin >= kPieceLimit) {
        step_one_piece();  // the current piece, looked at already, is long
        continue;
      }
      if (file->source_done) return false;
      from = file->end;
      read_on();
      continue;
    }
    // A candidate right after a line feed (and any carriage returns) begins
    // a piece; inside a line only one at a 1023-byte boundary can.
    const char* back = hit - 1;
    while (back > start && *back == '\r') --back;
    if (*back == '\n') {
      file->begin = static_cast<std::size_t>(back + 1 - block);
      if (!surely_unwanted(hit, stop)) return true;
      from = static_cast<std::size_t>(hit - block) + 1;
      continue;
    }
    const char* lf = find_last(start, static_cast<std::size_t>(back - start), '\n');
    const char* line_start = lf != nullptr ? lf + 1 : start;
    if (hit - line_start < static_cast<std::ptrdiff_t>(kPieceLimit)) {
      from = static_cast<std::size_t>(hit - block) + 1;
      continue;
    }
    // A long line: step through its pieces up to the candidate.
    const std::int64_t target = file->block_offset + (hit - block);
    file->begin = static_cast<std::size_t>(line_start - block);
    for (;;) {
      std::size_t i = file->begin;
      while (i < file->end && file->block[i] == '\r') ++i;
      std::int64_t lead_at = file->block_offset + static_cast<std::int64_t>(i);
      if (i < file->end && lead_at == target) return true;
      if (lead_at > target) break;
      Piece skipped;
      if (!read_piece(file, line_buffer, &skipped)) return false;
    }
    from = file->begin;
  }
}

BoundedSkip skip_within_block(TextFile* file, char first, const bool* seconds,
                              std::int64_t limit) {
  const char* block = file->block;
  const std::size_t start = file->begin;
  std::int64_t limit_at = std::min<std::int64_t>(limit - file->block_offset,
                                                 static_cast<std::int64_t>(file->end));
  if (limit_at <= static_cast<std::int64_t>(start)) return BoundedSkip::kNone;
  const std::size_t stop = static_cast<std::size_t>(limit_at);
  auto wanted = [&](std::size_t at) {
    if (at + 1 >= file->end) return true;
    char next = block[at + 1];
    return next == '\r' || seconds[static_cast<unsigned char>(next)];
  };
  std::size_t passed = SIZE_MAX;
  auto give_up = [&] {
    if (passed == SIZE_MAX) return BoundedSkip::kNone;
    file->begin = passed;
    return BoundedSkip::kPassed;
  };
  if (block[start] == '\r') return BoundedSkip::kNone;
  if (block[start] == first) {
    if (wanted(start)) return BoundedSkip::kFound;
    passed = start;
  }
  std::size_t from = start + 1;
  while (from < stop) {
    const char* hit = static_cast<const char*>(std::memchr(block + from, first, stop - from));
    if (hit == nullptr) break;
    std::size_t at = static_cast<std::size_t>(hit - block);
    char before = block[at - 1];
    if (before == '\r') return give_up();  // behind carriage returns: let reading tell
    if (before != '\n') {
      // Inside a line it begins no piece unless the line is long.
      const char* lf = find_last(block + start, at - start, '\n');
      std::size_t line_start = lf != nullptr ? static_cast<std::size_t>(lf - block) + 1 : start;
      if (at - line_start >= kPieceLimit) return give_up();
      from = at + 1;
      continue;
    }
    if (wanted(at)) {
      file->begin = at;
      return BoundedSkip::kFound;
    }
    passed = at;
    from = at + 1;
  }
  return give_up();
}

bool skip_piece(TextFile* file, char* line_buffer) {
  std::size_t unread = file->end - file->begin;
  const char* start = file->block + file->begin;
  // A line feed within kPieceLimit bytes ends the piece, whatever carriage
  // returns lie before it.
  const void* lf = std::memchr(start, '\n', std::min(unread, kPieceLimit));
  if (lf != nullptr) {
    file->begin += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
    return true;
  }
  Piece skipped;
  return read_piece(file, line_buffer, &skipped);
}

std::string_view peek_piece_text(const TextFile* file, std::size_t count, bool* text_ends) {
  *text_ends = false;
  const char* p = file->block + file->begin;
  const char* end = file->block + file->end;
  while (p < end && *p == '\r') ++p;
  if (p == end || count + 1 >= kPieceLimit) return std::string_view();
  const char* start = ++p;
  const char* limit = std::min(end, start + count);
  while (p < limit && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  *text_ends = p < limit && (*p == '\n' || *p == '\0');
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

std::string_view bytes_in_block(const TextFile* file, std::int64_t offset) {
  const std::int64_t first = file->block_offset + static_cast<std::int64_t>(file->valid);
  if (offset == -1) offset = first;
  if (offset < first || offset > file->block_offset + static_cast<std::int64_t>(file->end)) {
    return std::string_view();
  }
  std::size_t at = static_cast<std::size_t>(offset - file->block_offset);
  return std::string_view(file->block + at, file->end - at);
}

std::int64_t tell_text_file(const TextFile* file) {
  return file->block_offset + static_cast<std::int64_t>(file->begin);
}

bool seek_text_file(TextFile* file, std::int64_t offset) {
  if (offset >= file->block_offset + static_cast<std::int64_t>(file->valid) &&
      offset <= file->block_offset + static_cast<std::int64_t>(file->end)) {
    file->begin = static_cast<std::size_t>(offset - file->block_offset);
    return true;
  }
  empty_block(file, offset);
  file->source_done = offset < 0 || offset >= file->stop_offset;
  if (file->source_done) return offset >= 0;
  if (file->fd < 0) {
    if (static_cast<std::uint64_t>(offset) > file->memory_size) {
      file->memory_position = file->memory_size;
    } else {
      file->memory_position = static_cast<std::size_t>(offset);
    }
    return true;
  }
  if (::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    file->source_done = true;
    return false;
  }
  return true;
}

}  // namespace navu

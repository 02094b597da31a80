// Reading a file the way DOS text mode delivered it: every carriage return
// vanishes, a 0x1A byte ends the file for good, a read error counts as the
// end, and the file arrives as line pieces of at most 1023 bytes. Offsets
// for tell and seek count every byte of the file, carriage returns included.
//
// Two ways in, both over the same position:
// - read_piece() hands out the next piece; this is all the meaning there is.
// - look_ahead() shows the raw bytes ahead of the position (carriage returns
//   and all), and skip_ahead() moves the position forward over some of
//   them, for fast paths that pass over pieces without reading them. The
//   piece rules over raw bytes below let such a path tell where pieces
//   begin.
//
// How the bytes are held (one block, refilled by reads) is this file's own
// business: callers never see it, and no view or piece outlives the next
// call that reads, looks ahead, skips or seeks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace navu {

// Most bytes in one piece, its line feed included.
constexpr std::size_t kPieceLimit = 1023;
// Size of a line buffer that can hold any piece and a NUL.
constexpr std::size_t kLineBufferSize = 1025;
// The most raw bytes that look_ahead() can be asked to show at once.
constexpr std::size_t kLookAheadLimit = 64 * 1024;
// How many bytes one refill of the block reads at most.
constexpr std::size_t kReadBlockSize = 128 * 1024;

constexpr char kEndOfFileMark = 0x1A;

// One line piece. The bytes stay valid until the next call on the file.
struct Piece {
  const char* data = nullptr;
  std::size_t size = 0;     // bytes of the piece, its line feed not counted
  bool ends_line = false;   // the piece ended after a line feed

  // The piece as a text: its bytes up to the first NUL, if it holds one.
  std::string_view text() const;
};

// The raw bytes ahead of the position: the file's bytes as they are,
// carriage returns included, never a 0x1A or anything behind one. The
// position is always the start of a piece. Valid until the next call on
// the file.
struct RawView {
  std::string_view bytes;
  bool reaches_end = false;  // the file ends where the bytes end
  std::int64_t offset = 0;   // offset of bytes[0], as tell gives it
};

// What a test can learn of how a file was read: how many pieces were
// handed out, and how often the bytes ahead were looked at.
struct ReadStats {
  std::size_t pieces = 0;
  std::size_t looks = 0;
};

// Settings for the source, for tests: the largest single read; the size of
// the view, as the block that a refill reads into (1 to kReadBlockSize
// bytes) and the room kept in front of it for bytes not yet read (1 to
// kLookAheadLimit), so that a few dozen bytes can show every edge that a
// view of the real size has; a raw offset at which reading starts to fail
// (negative: never); and where to count.
struct ReadHooks {
  std::size_t largest_read = SIZE_MAX;
  std::size_t block_size = kReadBlockSize;
  std::size_t kept_room = kLookAheadLimit;
  std::int64_t fail_from = -1;
  ReadStats* stats = nullptr;
};

// Where a file's bytes come from when they are not read from a file
// descriptor or memory as they stand: a converter, say. Offsets are counted
// in the bytes the source delivers, and tell and seek use them.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Delivers up to `room` (at least 1) bytes into `into`; 0 at the end,
  // a read error included.
  virtual std::size_t read(char* into, std::size_t room) = 0;
  // Moves to `offset` (not negative), from which read() goes on. Returns
  // false when the source cannot go there.
  virtual bool seek(std::int64_t offset) = 0;
  // Where the byte at `offset` came from in what the source reads, for
  // telling a user where something stands: the offset itself unless the
  // source converts.
  virtual std::int64_t origin(std::int64_t offset) { return offset; }
};

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

 private:
  friend bool open_text_file(TextFile* file, const char* path, ReadHooks hooks);
  friend void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks);
  friend void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source,
                               ReadHooks hooks);
  friend void close_text_file(TextFile* file);
  friend bool read_piece(TextFile* file, char* line_buffer, Piece* piece);
  friend RawView look_ahead(TextFile* file, std::size_t wanted);
  friend void skip_ahead(TextFile* file, std::size_t count);
  friend std::int64_t tell_text_file(const TextFile* file);
  friend bool seek_text_file(TextFile* file, std::int64_t offset);
  friend std::int64_t origin_of(TextFile* file, std::int64_t offset);
  friend struct BlockOps;  // the block's bookkeeping, in text_file.cpp

  static constexpr std::size_t kBlockSize = kReadBlockSize;
  static constexpr std::size_t kKeptRoom = kLookAheadLimit;

  // The source: a file descriptor, a range of memory, or a ByteSource.
  std::unique_ptr<ByteSource> source_;
  int fd_ = -1;
  const char* memory_ = nullptr;
  std::size_t memory_size_ = 0;
  std::size_t memory_position_ = 0;
  ReadHooks hooks_;

  // block_[valid_, end_) holds the file's bytes from block_offset_ + valid_
  // on; the position is block_[begin_]. Reads land at block_ + kept_, with
  // bytes kept from before in front of them, and end by block_ + capacity_
  // (kept_ and the block size, as the hooks set them). Always
  // valid_ <= begin_ <= end_ <= capacity_; a view is block_[begin_, end_).
  std::size_t kept_ = kKeptRoom;
  std::size_t capacity_ = kKeptRoom + kBlockSize;
  std::int64_t block_offset_ = 0;
  std::size_t valid_ = kKeptRoom;
  std::size_t begin_ = kKeptRoom;
  std::size_t end_ = kKeptRoom;
  bool source_done_ = false;
  // Offset of the first 0x1A found; nothing at or behind it is delivered.
  std::int64_t stop_offset_ = INT64_MAX;
  alignas(64) char block_[kKeptRoom + kBlockSize];
};

// Opens a file by name for reading. Fails for a name that does not open or
// that names a directory.
bool open_text_file(TextFile* file, const char* path, ReadHooks hooks = {});

// Reads from memory instead of a file; the bytes must outlive the reading.
void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks = {});

// Reads what `source` delivers; the file owns it from now on.
void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source, ReadHooks hooks = {});

void close_text_file(TextFile* file);

// Reads the next piece. `line_buffer` (kLineBufferSize bytes) is used when a
// piece has to be assembled. Returns false at the end of the file.
bool read_piece(TextFile* file, char* line_buffer, Piece* piece);

// The raw bytes ahead, at least `wanted` of them (at most kLookAheadLimit,
// or the kept room the hooks set) unless the file ends first; often more,
// up to the kept room and the block size together.
RawView look_ahead(TextFile* file, std::size_t wanted);

// Moves the position forward over `count` bytes of the last view, at most
// all of them. The new position must be the start of a piece (see below);
// reading then goes on from there as if every piece before it had been
// read.
void skip_ahead(TextFile* file, std::size_t count);

// The offset of the next unread byte.
std::int64_t tell_text_file(const TextFile* file);

// Moves to an offset from the start of the file, as tell gave it. Returns
// false when the source cannot seek there; reading then finds the end.
bool seek_text_file(TextFile* file, std::int64_t offset);

// Where the byte at `offset` (as tell gives it) stands in the file the
// source reads: `offset` itself but for a converting ByteSource.
std::int64_t origin_of(TextFile* file, std::int64_t offset);

// Where pieces begin, told from raw bytes:
// - a piece begins right behind every line feed;
// - from any piece start, the piece runs to its line feed or up to its
//   1023rd byte that is not a carriage return, whichever comes first;
// - so inside a line, within the first kPieceLimit raw bytes behind the
//   line's start (a line feed, or a known piece start), no piece begins.

// The raw length of the piece that begins at raw[0]: how far a reader of
// pieces moves to read it. 0 when `raw` ends before the piece does (unless
// `reaches_end`, where the file's end ends it).
std::size_t piece_extent(std::string_view raw, bool reaches_end);

// The first byte of a piece's text that begins at raw[0]: the index of the
// first byte that is not a carriage return, or raw.size() when there is
// none in view.
std::size_t piece_text_start(std::string_view raw);

}  // namespace navu

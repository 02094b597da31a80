// Reading a file the way DOS text mode delivered it: every carriage return
// vanishes, a 0x1A byte ends the file for good, a read error counts as the
// end, and the file arrives as line pieces of at most 1023 bytes. Offsets
// for tell and seek count every byte of the file, carriage returns included.
//
// The file is read in large blocks; a piece that lies whole inside the block
// is handed out in place, without copying. Only pieces that cross a long
// line's 1023-byte boundary or hold a carriage return before their end are
// assembled in the caller's line buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace navu {

// Most bytes in one piece, its line feed included.
constexpr std::size_t kPieceLimit = 1023;
// Size of a line buffer that can hold any piece and a NUL.
constexpr std::size_t kLineBufferSize = 1025;
// Size of one read, and of the room in front of it for bytes kept from the
// read before (the rest of a line, or bytes held on purpose). Reads land on
// the same place of the block each time.
constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kKeptRoom = kBlockSize / 2;

constexpr char kEndOfFileMark = 0x1A;

// One line piece. The bytes stay valid until the next read or seek.
struct Piece {
  const char* data = nullptr;
  std::size_t size = 0;     // bytes of the piece, its line feed not counted
  bool ends_line = false;   // the piece ended after a line feed

  // The piece as a text: its bytes up to the first NUL, if it holds one.
  std::string_view text() const;
};

struct TextFile {
  // The source: a file descriptor, or a range of memory (tests).
  int fd = -1;
  const char* memory = nullptr;
  std::size_t memory_size = 0;
  std::size_t memory_position = 0;
  // Tests: the largest single read, and a raw offset at which reading
  // starts to fail (negative: never).
  std::size_t read_limit = kBlockSize;
  std::int64_t fail_from = -1;

  std::int64_t block_offset = 0;  // file offset of block[0]
  std::size_t valid = kKeptRoom;  // block[valid, end) holds bytes of the file,
  std::size_t begin = kKeptRoom;  // of which block[begin, end) are unread
  std::size_t end = kKeptRoom;
  bool source_done = false;       // nothing more comes from the source
  // Offset of the first 0x1A found; nothing at or behind it is delivered.
  std::int64_t stop_offset = INT64_MAX;
  // Changes whenever bytes in the block move or are replaced, so that a
  // caller can tell whether pointers into the block it kept still hold.
  std::uint64_t generation = 0;
  // When watch_carriage_returns is set, stray_carriage_return tells whether
  // the block holds a carriage return that is not right before a line feed
  // (a CR in the middle of a line, whose removal joins the bytes around it).
  bool watch_carriage_returns = false;
  bool stray_carriage_return = false;
  // Bytes from this offset on are kept in the block while reading on, as
  // long as they fit in the room for kept bytes (-1: only unread bytes are).
  std::int64_t hold_from = -1;
  char block[kKeptRoom + kBlockSize];
};

// Opens a file by name for reading. Fails for a name that does not open or
// that names a directory.
bool open_text_file(TextFile* file, const char* path);

// Reads from memory instead of a file; the bytes must outlive the reading.
void open_text_memory(TextFile* file, std::string_view bytes);

void close_text_file(TextFile* file);

// Reads the next piece. `line_buffer` (kLineBufferSize bytes) is used when a
// piece has to be assembled. Returns false at the end of the file.
bool read_piece(TextFile* file, char* line_buffer, Piece* piece);

// Starts keeping stray_carriage_return up to date, from the bytes already
// read on.
void watch_carriage_returns(TextFile* file);

// Moves forward, from the piece that begins at the current position on, to
// the first piece whose first byte is `first`, without assembling or copying
// the pieces passed over; read_piece then reads that piece. Returns false
// when no such piece is left. `line_buffer` is as for read_piece.
// With `beyond_current`, the piece at the current position is passed over
// whatever its first byte. With a set of `seconds` (256 flags, or nullptr
// for none), pieces whose second byte, as the block shows it, is surely not
// in the set are passed over too.
bool skip_to_piece_starting_with(TextFile* file, char first, const bool* seconds,
                                 char* line_buffer, bool beyond_current);

// Within the bytes already in the block, and only before the offset
// `limit`, moves on to the first piece that begins with `first` and whose
// second byte may be in `seconds` (kFound). Without one, moves to the last piece
// beginning with `first` passed over on the way (kPassed), or stays where it
// is (kNone). Where the block alone cannot tell, it stops early, so that
// every piece beginning with `first` before the new position was surely
// unwanted.
enum class BoundedSkip { kFound, kPassed, kNone };
BoundedSkip skip_within_block(TextFile* file, char first, const bool* seconds,
                              std::int64_t limit);

// Passes over the piece at the current position, like read_piece without
// delivering it. Returns false when there is none.
bool skip_piece(TextFile* file, char* line_buffer);

// Up to `count` bytes of the piece at the current position, after its first
// byte, as they lie in the block: the piece's text goes on with them. Fewer
// when the block ends first, or a carriage return, a line feed or a NUL
// comes first; `*text_ends` is set when a line feed or a NUL (the end of the
// piece's text) did.
std::string_view peek_piece_text(const TextFile* file, std::size_t count, bool* text_ends);

// The bytes of the block from `offset` up to the end of what has been read,
// if `offset` still lies in the block; else an empty view with a null data.
// bytes_in_block(file, -1) gives all bytes in the block.
std::string_view bytes_in_block(const TextFile* file, std::int64_t offset);

// The offset of the next unread byte.
std::int64_t tell_text_file(const TextFile* file);

// Moves to an offset from the start of the file, as tell gave it. Returns
// false when the source cannot seek there; reading then finds the end.
bool seek_text_file(TextFile* file, std::int64_t offset);

}  // namespace navu

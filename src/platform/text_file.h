// SPDX-License-Identifier: MIT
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
// How the bytes are held is this file's own business: a regular file is
// mapped and its bytes looked at in place, in a window that moves with the
// position (the pages behind it given back, so that memory stays bounded
// on any file size); so is a ByteSource whose bytes are a stretch of a
// regular file as it stands (ByteSource::in_file), offsets then counted
// from the stretch's start; a pipe, a device, or a file that will not map
// is read into one block, refilled by reads (a source's by its read()).
// A mapped file whose pages cost many page faults as they are taken in
// (the system holds its cached pages in small pieces, and mapping each
// costs more than copying it) is read instead, its mapping kept, and
// looked at in place again once a stretch of it tried from time to time
// maps cheaply.
// Callers never see which, and no view or piece outlives the next call
// that reads, looks ahead, skips or seeks.
//
// A file may be read through a converter (text_converter.h): its views and
// offsets are then those of its raw bytes, and the pieces it hands out are
// those of the converted text, each converted as it is read. A piece starts
// behind every line feed, as ever, and the piece rules below count
// converted bytes; a piece that begins inside a line is told (by tell) as
// the raw offset of the character it begins in, and may begin inside that
// character's converted bytes. Fast paths over raw views of such a file
// skip only to line starts. A mapped file that shrinks
// while it is read ends where its bytes could no longer be read, as a read
// error does, for whichever thread reads it; bytes handed out in place
// before that may read as zeros once the file has shrunk under them, so
// that what is kept or written of them is copied first and checked with
// bytes_still_held().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/byte_scan.h"
#include "platform/text_converter.h"

namespace navu {

// Most bytes in one piece, its line feed included.
constexpr std::size_t kPieceLimit = 1023;
// Size of a line buffer that can hold any piece and a NUL.
constexpr std::size_t kLineBufferSize = 1025;
// The most raw bytes that look_ahead() can be asked to show at once.
constexpr std::size_t kLookAheadLimit = 64 * 1024;
// A scouted place (see scout_marked_units) is judged by the bytes up to
// this many behind it.
constexpr std::size_t kScoutReach = 8;
// The most places a file's scout holds at once.
constexpr std::size_t kScoutPlaces = 64;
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
  // False when no carriage return that is not followed by a line feed
  // stands among the bytes (true: one may; always, unless the file was
  // asked to track them).
  bool stray_returns = true;
  // What the file's scout found, in offsets (see scout_marked_units): no
  // place of its units lies in [scouted_from, scouted_to) but the
  // scouted_count ones in scouted_places, in order. Each of those lies
  // before the end of the bytes the scout was shown by kScoutReach bytes at
  // least, which may be further than the view shows. Empty without a scout.
  std::int64_t scouted_from = 0;
  std::int64_t scouted_to = 0;
  const std::int64_t* scouted_places = nullptr;
  std::size_t scouted_count = 0;
};

// What a test can learn of how a file was read: how many pieces were
// handed out, and how often the bytes ahead were looked at.
struct ReadStats {
  std::size_t pieces = 0;
  std::size_t looks = 0;
  // Bytes read from the source into the block (none that were looked at in
  // place).
  std::uint64_t bytes_read = 0;
};

// Settings for the source: the largest single read (or move of the mapped
// window); the size of the view, as the block that a refill reads into (1
// to kReadBlockSize bytes; for bytes in place, the most the window moves
// on at a time) and the room kept in front of it for bytes not yet read (1
// to kLookAheadLimit), so that a few dozen bytes can show every edge that
// a view of the real size has; a raw offset at which reading starts to
// fail (negative: never); where to count; whether bytes may be looked at
// in place; and a call made before every read or move of the window.
struct ReadHooks {
  std::size_t largest_read = SIZE_MAX;
  std::size_t block_size = kReadBlockSize;
  std::size_t kept_room = kLookAheadLimit;
  std::int64_t fail_from = -1;
  ReadStats* stats = nullptr;
  // A regular file mapped, memory looked at where it lies; false: every
  // byte copied into the block by reads, as from a pipe.
  bool in_place = true;
  // Bytes in place are read from this offset on (about: from the first
  // move of the window at or past it), the bytes in view carried over
  // into the block, and looked at in place again from maps_again_from on
  // (about: from the first read at or past it; negative: never); negative:
  // as a mapped file's page faults tell (see text_file.cpp). Tests move
  // them to where they like.
  std::int64_t reads_from = -1;
  std::int64_t maps_again_from = -1;
  // Called with the offset that the next read or window begins at (tests
  // change the file there).
  void (*before_read)(void* context, std::int64_t offset) = nullptr;
  void* context = nullptr;
};

// Whether regular files may be mapped at all (on unless switched off; for
// tests that compare both ways). Memory is looked at in place either way,
// as ReadHooks::in_place says.
void allow_file_mapping(bool allowed);

struct FileMapping;  // text_file.cpp's own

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
  // Whether the bytes the source delivers are those of a regular file as
  // they stand: then *fd is its descriptor (the source's, open while the
  // source lives), and the byte at `offset` is the file's byte at *start +
  // offset, for offsets below *size, where read() ends. The file may then
  // be mapped and read in place, read() and seek() left unused. False
  // unless the source says so.
  virtual bool in_file(int* fd, std::int64_t* start, std::int64_t* size) {
    (void)fd, (void)start, (void)size;
    return false;
  }
  // The converter that turns the bytes the source delivers into the text
  // read (see above), owned by the source; null for bytes read as they are.
  virtual TextConverter* converter() { return nullptr; }
};

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

 private:
  friend bool open_text_descriptor(TextFile* file, int fd, ReadHooks hooks);
  friend void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks);
  friend void open_converted_memory(TextFile* file, std::string_view bytes,
                                    std::unique_ptr<TextConverter> converter, ReadHooks hooks);
  friend TextConverter* text_converter(const TextFile* file);
  friend void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source,
                               ReadHooks hooks);
  friend void close_text_file(TextFile* file);
  friend bool read_piece(TextFile* file, char* line_buffer, Piece* piece);
  friend RawView look_ahead(TextFile* file, std::size_t wanted);
  friend void skip_ahead(TextFile* file, std::size_t count);
  friend std::int64_t tell_text_file(const TextFile* file);
  friend void track_stray_returns(TextFile* file);
  friend bool scout_marked_units(TextFile* file, const MarkedUnits& units);
  friend bool seek_text_file(TextFile* file, std::int64_t offset);
  friend std::int64_t origin_of(TextFile* file, std::int64_t offset);
  friend std::size_t bytes_still_held(const TextFile* file, const char* data, std::size_t size);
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

  // Bytes in place: the source's bytes are place_[0, place_size_) (in a
  // mapping of the file when mapping_ is set: of a source's, its stretch),
  // bytes_ is place_, and the offsets below count from place_[0]
  // (block_offset_ is 0). While they are read instead, place_ is null and
  // parked_ holds it, so that reading may go back to it.
  const char* place_ = nullptr;
  std::size_t place_size_ = 0;
  struct FileMapping* mapping_ = nullptr;
  std::size_t released_ = 0;  // mapped pages before this were given back
  const char* parked_ = nullptr;
  // Offsets at which bytes in place are weighed by the page faults that
  // the thread took for them since faults_at_start_ (negative: unknown),
  // are left for reads, and are gone back to; INT64_MAX: never.
  long faults_at_start_ = -1;
  std::int64_t weigh_at_ = INT64_MAX;
  std::int64_t read_at_ = INT64_MAX;
  std::int64_t place_again_at_ = INT64_MAX;
  std::int64_t read_stretch_ = 0;  // how far the next switch to reads reads

  // bytes_[valid_, end_) holds the file's bytes from block_offset_ + valid_
  // on; the position is bytes_[begin_]. Read by reads, bytes_ is block_:
  // reads land at block_ + kept_, with bytes kept from before in front of
  // them, and end by block_ + capacity_ (kept_ and the block size, as the
  // hooks set them). Always valid_ <= begin_ <= end_, and end_ <= capacity_
  // when read; a view is bytes_[begin_, end_).
  const char* bytes_ = block_;
  std::size_t kept_ = kKeptRoom;
  std::size_t capacity_ = kKeptRoom + kBlockSize;
  std::int64_t block_offset_ = 0;
  std::size_t valid_ = kKeptRoom;
  std::size_t begin_ = kKeptRoom;
  std::size_t end_ = kKeptRoom;
  bool source_done_ = false;
  // Offset of the first 0x1A found; nothing at or behind it is delivered.
  std::int64_t stop_offset_ = INT64_MAX;
  // With track_strays_, no carriage return that is not followed by a line
  // feed stands at or behind this offset among the bytes taken in so far:
  // the furthest end of a stretch taken in that held one.
  bool track_strays_ = false;
  std::int64_t strays_end_ = INT64_MAX;
  // Scouting: the places of scout_units_ (find_marked_unit's) among the
  // bytes taken in are looked for in the same pass as 0x1A. None lies in
  // [scout_from_, scout_to_) but scout_places_[0, scout_count_).
  bool scouting_ = false;
  MarkedUnits scout_units_;
  std::int64_t scout_from_ = 0;
  std::int64_t scout_to_ = 0;
  std::size_t scout_count_ = 0;
  std::int64_t scout_places_[kScoutPlaces];
  // Converted text: the converter (the source's, or own_converter_), and
  // how many converted bytes of the character at the position the last
  // piece handed out (it ended inside them).
  TextConverter* converter_ = nullptr;
  std::unique_ptr<TextConverter> own_converter_;
  std::size_t image_skip_ = 0;
  alignas(64) char block_[kKeptRoom + kBlockSize];
};

// Opens a file by name for reading. Fails for a name that does not open or
// that names a directory.
bool open_text_file(TextFile* file, const char* path, ReadHooks hooks = {});

// Reads from a descriptor open for reading, at its current offset (the
// start, for a regular file to be mapped); the file owns it from now on
// and closes it, even when this fails. Fails for a directory.
bool open_text_descriptor(TextFile* file, int fd, ReadHooks hooks = {});

// Reads from memory instead of a file; the bytes must outlive the reading.
void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks = {});

// Reads what `source` delivers; the file owns it from now on. A source
// whose bytes lie in a file (ByteSource::in_file) is mapped there when the
// hooks allow it and its stretch is within the file, else read. A source
// with a converter is read converted (see above).
void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source, ReadHooks hooks = {});

// Reads memory as open_text_memory does, converted by `converter`, which the
// file owns from now on.
void open_converted_memory(TextFile* file, std::string_view bytes,
                           std::unique_ptr<TextConverter> converter, ReadHooks hooks = {});

// The converter a file is read through, or null.
TextConverter* text_converter(const TextFile* file);

void close_text_file(TextFile* file);

// Reads the next piece. `line_buffer` (kLineBufferSize bytes) is used when a
// piece has to be assembled. Returns false at the end of the file.
bool read_piece(TextFile* file, char* line_buffer, Piece* piece);

// The raw bytes ahead, at least `wanted` of them (at most kLookAheadLimit,
// or the kept room the hooks set) unless the file ends first; often more,
// up to the kept room and the block size together.
RawView look_ahead(TextFile* file, std::size_t wanted);

// Moves the position forward over `count` bytes of the last view, at most
// all of them. The new position must be the start of a piece (see below;
// of a converted file, the start of a line, unless `count` is 0); reading
// then goes on from there as if every piece before it had been read.
void skip_ahead(TextFile* file, std::size_t count);

// The offset of the next unread byte.
std::int64_t tell_text_file(const TextFile* file);

// From now on, views tell whether they may hold a carriage return not
// followed by a line feed (RawView::stray_returns), at a small cost for
// every byte taken in.
void track_stray_returns(TextFile* file);

// From now on, the bytes the file takes in are looked through for the
// places where find_marked_unit() finds `units` in the same pass that looks
// for 0x1A, and views tell what was found (RawView::scouted_*), so that a
// look for those places need not pass over the bytes once more. Views
// tell of the places from about the position on (after a seek, from where
// bytes were taken in again), kScoutPlaces at most: where more stand, the
// scout's range ends sooner, and a look of one's own goes on from there.
// False (and no scouting) for units that find_marked_unit cannot look for
// in one pass with 0x1A: none, or 0x1A for the mark.
bool scout_marked_units(TextFile* file, const MarkedUnits& units);

// Moves to an offset from the start of the file, as tell gave it. Returns
// false when the source cannot seek there; reading then finds the end.
bool seek_text_file(TextFile* file, std::int64_t offset);

// Where the byte at `offset` (as tell gives it) stands in the file the
// source reads: `offset` itself but for a converting ByteSource.
std::int64_t origin_of(TextFile* file, std::int64_t offset);

// Of the `size` bytes at `data`, bytes the file handed out (a piece's, a
// view's), how many from the first were the file's when they were last
// read: all of them, unless they lie in a mapping of the file and the file
// was cut under them, where those from the first page it no longer had
// read as zeros. Called after copying them, it tells how much of the copy
// holds what the file held.
std::size_t bytes_still_held(const TextFile* file, const char* data, std::size_t size);

// Where pieces begin, told from raw bytes (of a file read as it is):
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

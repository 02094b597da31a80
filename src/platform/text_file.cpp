// SPDX-License-Identifier: MIT
#include "platform/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_scan.h"
#include "platform/check.h"

#include <algorithm>
#include <atomic>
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

// Mapped files. A file's mapping runs one page past the page that holds its
// last byte, so that a vector scan that reads a little past the last byte
// reads zeros, never an unmapped page. Touching a page that the file does
// not have (that one, or one that a shrunken file no longer has) raises
// SIGBUS: the handler below lays zeros over the mapping from that page on,
// notes the offset, and lets the access go on; the reader sees the note at
// its next read and ends the file there, unless it lies behind the end. No
// jump leaves the handler, so no frame of the thread is skipped: whatever
// it was doing finishes on zeros, which it takes for NULs, and the file
// then ends. Bytes handed out from the mapping may turn to zeros so after
// they were read: bytes_still_held() tells how many of them did not.
//
// A stretch of a file that begins inside a page is mapped from that page
// on: its bytes begin `skip` bytes into the mapping.
struct FileMapping {
  char* base = nullptr;
  std::size_t length = 0;  // of the mapping
  std::size_t skip = 0;    // bytes of the mapping before the stretch
  int fd = -1;             // the file's (not owned), for its size
  std::int64_t start = 0;  // file offset of the stretch's first byte
  int slot = -1;           // in the table of mappings
};

namespace {

std::atomic<bool> g_mapping_allowed{true};

// The mappings in use, for the handler to look through: a fixed table whose
// slots hold what the handler needs, so that it neither locks nor
// allocates, nor reads memory another thread may free. Other threads map
// and unmap while a handler runs: a slot's `version` is odd while its
// owner changes it, and the handler, which looks for the mapping its own
// thread touched, passes over a slot that changed while it read it (the
// one it looks for cannot change then: its owner is the faulting thread).
// A file that finds the table full is read instead.
struct MappingSlot {
  std::atomic<bool> taken{false};
  std::atomic<unsigned> version{0};
  std::atomic<std::uintptr_t> base{0};
  std::atomic<std::size_t> length{0};
  std::atomic<std::size_t> faulted_at{SIZE_MAX};  // offset in the mapping
};
constexpr int kMappingSlots = 256;
MappingSlot g_slots[kMappingSlots];
std::size_t g_page = 4096;
struct sigaction g_previous_bus;

// The slot's mapping changes (`base` 0: none) under its version.
void set_slot(MappingSlot& slot, std::uintptr_t base, std::size_t length) {
  const unsigned version = slot.version.load(std::memory_order_relaxed);
  slot.version.store(version + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.base.store(base, std::memory_order_relaxed);
  slot.length.store(length, std::memory_order_relaxed);
  slot.faulted_at.store(SIZE_MAX, std::memory_order_relaxed);
  slot.version.store(version + 2, std::memory_order_release);
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappingSlot& slot : g_slots) {
    const unsigned before = slot.version.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;
    const std::uintptr_t base = slot.base.load(std::memory_order_relaxed);
    const std::size_t length = slot.length.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) != before) continue;
    if (base == 0 || at < base || at >= base + length) continue;
    const std::size_t offset = static_cast<std::size_t>(at - base) & ~(g_page - 1);
    // mmap is a plain system call here, safe to make from a handler.
    if (::mmap(reinterpret_cast<void*>(base + offset), length - offset, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
      break;
    }
    std::size_t seen = slot.faulted_at.load(std::memory_order_relaxed);
    while (offset < seen && !slot.faulted_at.compare_exchange_weak(seen, offset)) {
    }
    return;
  }
  // Not a mapped file's: as the handler before this one would have it.
  if ((g_previous_bus.sa_flags & SA_SIGINFO) != 0 && g_previous_bus.sa_sigaction != nullptr) {
    g_previous_bus.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
    g_previous_bus.sa_handler(signal);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);  // delivered, fatally, when the handler returns
}

bool install_bus_handler() {
  static bool installed = [] {
    g_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previous_bus) == 0;
  }();
  return installed;
}

// Maps `size` bytes of `fd` from the offset `start` on, or returns null
// (the file is then read).
FileMapping* map_file(int fd, std::size_t start, std::size_t size) {
  if (size == 0 || !install_bus_handler()) return nullptr;
  const std::size_t from = start / g_page * g_page;
  const std::size_t skip = start - from;
  const std::size_t length = (skip + size + g_page - 1) / g_page * g_page + g_page;
  if (length < size) return nullptr;
  int slot = 0;
  for (; slot < kMappingSlots; ++slot) {
    bool free = false;
    if (g_slots[slot].taken.compare_exchange_strong(free, true)) break;
  }
  if (slot == kMappingSlots) return nullptr;
  // Mapped where the system likes: it can then map many pages at a fault.
  void* range = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(from));
  auto* m = range == MAP_FAILED ? nullptr : new (std::nothrow) FileMapping;
  if (m == nullptr) {
    if (range != MAP_FAILED) ::munmap(range, length);
    g_slots[slot].taken.store(false);
    return nullptr;
  }
  m->base = static_cast<char*>(range);
  m->length = length;
  m->skip = skip;
  m->fd = fd;
  m->start = static_cast<std::int64_t>(start);
  m->slot = slot;
  set_slot(g_slots[slot], reinterpret_cast<std::uintptr_t>(range), length);
  return m;
}

// Where the handler laid zeros from, as an offset in the mapping
// (SIZE_MAX: nowhere).
std::size_t faulted_at(const FileMapping& m) {
  return g_slots[m.slot].faulted_at.load(std::memory_order_relaxed);
}

void unmap_file(FileMapping* m) {
  // Out of the table before the pages go: the handler then never lays zeros
  // over pages mapped anew for something else.
  set_slot(g_slots[m->slot], 0, 0);
  ::munmap(m->base, m->length);
  g_slots[m->slot].taken.store(false);
  delete m;
}

// The calling thread's minor page faults so far, or -1.
long thread_faults() {
  struct rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return usage.ru_minflt;
}

}  // namespace

void allow_file_mapping(bool allowed) { g_mapping_allowed.store(allowed); }

std::size_t bytes_still_held(const TextFile* file, const char* data, std::size_t size) {
  const FileMapping* m = file->mapping_;
  if (m == nullptr || data < m->base || data >= m->base + m->length) return size;
  const std::size_t from = faulted_at(*m);
  if (from == SIZE_MAX) return size;
  const char* zeros = m->base + from;
  if (data + size <= zeros) return size;
  return data < zeros ? static_cast<std::size_t>(zeros - data) : 0;
}

TextFile::~TextFile() { close_text_file(this); }

struct BlockOps {
  static void empty(TextFile* f, std::int64_t offset) {
    if (f->place_ != nullptr) {
      const std::size_t at = offset < 0 ? 0 : static_cast<std::size_t>(offset);
      f->valid_ = f->begin_ = f->end_ = at;
      f->block_offset_ = 0;
      f->released_ = std::min(f->released_, at / g_page * g_page);
      return;
    }
    f->valid_ = f->kept_;
    f->begin_ = f->kept_;
    f->end_ = f->kept_;
    f->block_offset_ = offset - static_cast<std::int64_t>(f->kept_);
  }

  // How many bytes the next read may take, at most `room`: the hooks' say.
  static std::size_t allowed(TextFile* f, std::size_t room) {
    room = std::min(room, f->hooks_.largest_read);
    const std::int64_t at = f->block_offset_ + static_cast<std::int64_t>(f->end_);
    if (f->hooks_.before_read != nullptr) f->hooks_.before_read(f->hooks_.context, at);
    if (f->hooks_.fail_from >= 0) {
      if (at >= f->hooks_.fail_from) return 0;
      room = std::min<std::size_t>(room, static_cast<std::size_t>(f->hooks_.fail_from - at));
    }
    return room;
  }

  // Reads up to `room` bytes from the source into `into`; 0 means the end,
  // an error included.
  static std::size_t read_source(TextFile* f, char* into, std::size_t room) {
    const std::size_t got = read_some(f, into, room);
    if (f->hooks_.stats != nullptr) f->hooks_.stats->bytes_read += got;
    return got;
  }
  static std::size_t read_some(TextFile* f, char* into, std::size_t room) {
    room = allowed(f, room);
    if (room == 0) return 0;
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

  // What a refill keeps: the unread bytes (never more than kept_), and
  // some of the bytes before them, bytes_[from, end_), moved to
  // block_[front, kept_).
  struct Kept {
    std::size_t history, from, front;
  };
  static Kept kept_bytes(const TextFile* f) {
    const std::size_t unread = f->end_ - f->begin_;
    NAVU_CHECK(unread <= f->kept_);
    const std::size_t history = std::min({f->begin_ - f->valid_, f->kept_ - unread, kHistory});
    const std::size_t from = f->begin_ - history;
    return {history, from, f->kept_ - (f->end_ - from)};
  }
  // The positions once the kept bytes stand in the block (copied there).
  static void keep(TextFile* f, const Kept& k) {
    f->bytes_ = f->block_;
    f->block_offset_ += static_cast<std::int64_t>(k.from) - static_cast<std::int64_t>(k.front);
    f->valid_ = k.front;
    f->begin_ = k.front + k.history;
    f->end_ = f->kept_;
  }

  // Moves the unread bytes, and some of the bytes before them, in front of
  // the place where reads land.
  static void compact(TextFile* f) {
    const Kept k = kept_bytes(f);
    std::memmove(f->block_ + k.front, f->block_ + k.from, f->end_ - k.from);
    keep(f, k);
  }

  // Looks through new bytes for 0x1A and, in the same pass, for the
  // scout's places, from where the scout left off (a few bytes before the
  // new ones, where bytes that follow now decide) on; returns the index in
  // `fresh` of the first 0x1A, or `got`.
  static std::size_t scout(TextFile* f, const char* fresh, std::int64_t fresh_offset,
                           std::size_t got) {
    const std::int64_t in_hand = f->block_offset_ + static_cast<std::int64_t>(f->valid_);
    if (f->scout_to_ < in_hand || f->scout_to_ > fresh_offset) {
      // After a seek, or with the bytes before these gone: anew from here.
      f->scout_from_ = f->scout_to_ = fresh_offset;
      f->scout_count_ = 0;
    }
    // Places behind the position are asked for no more (but after a seek
    // back, which starts anew).
    const std::int64_t position = f->block_offset_ + static_cast<std::int64_t>(f->begin_);
    const std::int64_t keep = std::min(position, f->scout_to_);
    if (keep > f->scout_from_) {
      std::size_t drop = 0;
      while (drop < f->scout_count_ && f->scout_places_[drop] < keep) ++drop;
      std::memmove(f->scout_places_, f->scout_places_ + drop,
                   (f->scout_count_ - drop) * sizeof f->scout_places_[0]);
      f->scout_count_ -= drop;
      f->scout_from_ = keep;
    }
    const char* const end = fresh + got;
    const char* at = fresh - (fresh_offset - f->scout_to_);
    const char* stop = end;                 // the first 0x1A, when found
    std::int64_t full_at = INT64_MAX;       // where a full list cut the look short
    auto offset_of = [&](const char* p) { return fresh_offset + (p - fresh); };
    while (at < end) {
      const std::size_t i = find_marked_unit(at, static_cast<std::size_t>(end - at), f->scout_units_);
      if (i == static_cast<std::size_t>(end - at)) break;
      if (at[i] == kEndOfFileMark) {  // never among bytes taken in before
        stop = at + i;
        break;
      }
      if (f->scout_count_ == kScoutPlaces) {
        full_at = offset_of(at + i);
        const char* rest = std::max(at + i, fresh);
        if (const char* mark = find(rest, static_cast<std::size_t>(end - rest), kEndOfFileMark)) stop = mark;
        break;
      }
      f->scout_places_[f->scout_count_++] = offset_of(at + i);
      at += i + 1;
    }
    // A place is told once the bytes up to kScoutReach behind it are known.
    const std::int64_t judged = std::min(full_at, offset_of(stop) - static_cast<std::int64_t>(kScoutReach));
    f->scout_to_ = std::max(f->scout_to_, judged);
    while (f->scout_count_ > 0 && f->scout_places_[f->scout_count_ - 1] >= f->scout_to_) --f->scout_count_;
    return static_cast<std::size_t>(stop - fresh);
  }

  // New bytes at `fresh`, `got` of them, at the file's offset
  // `fresh_offset`: how many of them are the file's. A 0x1A among them ends
  // the file where it stands.
  static std::size_t admit(TextFile* f, const char* fresh, std::int64_t fresh_offset,
                           std::size_t got) {
    if (fresh_offset + static_cast<std::int64_t>(got) > f->stop_offset_) {
      got = static_cast<std::size_t>(std::max<std::int64_t>(0, f->stop_offset_ - fresh_offset));
      f->source_done_ = true;
    }
    bool stray = false;
    const char* found = nullptr;
    if (f->scouting_) {
      const std::size_t at = scout(f, fresh, fresh_offset, got);
      if (at < got) found = fresh + at;
      if (f->track_strays_) stray = find_stray_carriage_return(fresh, at) < at;
    } else if (f->track_strays_) {
      const std::size_t at = find_mark_and_stray_return(fresh, got, kEndOfFileMark, &stray);
      if (at < got) found = fresh + at;
    } else {
      found = find(fresh, got, kEndOfFileMark);
    }
    if (found != nullptr) {
      got = static_cast<std::size_t>(found - fresh);
      f->source_done_ = true;
      f->stop_offset_ = fresh_offset + static_cast<std::int64_t>(got);
    }
    if (stray) f->strays_end_ = std::max(f->strays_end_, fresh_offset + static_cast<std::int64_t>(got));
    return got;
  }

  // Bytes in place: the window moves on by up to a block's size at a time
  // (and at most kWindow), each new stretch looked through for 0x1A once.
  static constexpr std::size_t kWindow = 256 * 1024;
  // Mapped pages more than this far behind the position are given back, in
  // whole stretches of kReleaseStride bytes that are aligned in memory: the
  // system may map a cached file 2 MB at a time, and giving back part of
  // such a mapping first splits it, which costs more than the reading. So
  // one call gives back a stretch or more, a few hundred calls per GB, and
  // what stays mapped is the stretch that holds the position (and the one
  // before it, while the position is within kKeptMapped of it) and what
  // the view reaches ahead.
  static constexpr std::size_t kKeptMapped = 256 * 1024;
  static constexpr std::size_t kReleaseStride = 2 * 1024 * 1024;

  static void fill_in_place(TextFile* f, std::size_t wanted) {
    note_shrinking(f);
    const std::size_t step = std::min(kWindow, f->capacity_ - f->kept_);
    while (!f->source_done_ && f->end_ - f->begin_ < wanted) {
      std::size_t got = allowed(f, step);
      got = f->end_ < f->place_size_ ? std::min(got, f->place_size_ - f->end_) : 0;
      if (got == 0) {
        f->source_done_ = true;
        break;
      }
      f->end_ += admit(f, f->place_ + f->end_, static_cast<std::int64_t>(f->end_), got);
      note_shrinking(f);
    }
    if (f->mapping_ != nullptr && f->begin_ > kKeptMapped) {
      const auto base = reinterpret_cast<std::uintptr_t>(f->place_);
      give_back(f, (base + f->begin_ - kKeptMapped) / kReleaseStride * kReleaseStride);
    }
  }

  // Gives back the mapped pages of the place from where the last call
  // ended up to the address `upto`.
  static void give_back(TextFile* f, std::uintptr_t upto) {
    const auto base = reinterpret_cast<std::uintptr_t>(f->place_);
    if (upto <= base + f->released_) return;
    // From a page's start, which for a stretch that begins inside a page
    // lies a little before its bytes.
    const std::uintptr_t from = (base + f->released_) / g_page * g_page;
    ::madvise(reinterpret_cast<void*>(from), upto - from, MADV_DONTNEED);
    f->released_ = upto - base;
  }

  // A mapped file that shrank: it ends where the first page it no longer
  // has begins, or at its size now, whichever is less, and no byte behind
  // that is handed out again.
  static void note_shrinking(TextFile* f) {
    if (f->mapping_ == nullptr) return;
    const FileMapping& m = *f->mapping_;
    std::size_t at = faulted_at(m);
    if (at == SIZE_MAX) return;
    at = at > m.skip ? at - m.skip : 0;  // counted from place_[0]
    struct stat info;
    if (::fstat(m.fd, &info) == 0) {
      const std::int64_t left = std::max<std::int64_t>(0, info.st_size - m.start);
      if (static_cast<std::uint64_t>(left) < at) at = static_cast<std::size_t>(left);
    }
    if (at >= f->place_size_) return;
    f->place_size_ = at;
    if (f->begin_ <= at) {
      f->end_ = std::min(f->end_, at);
    } else {
      f->valid_ = f->end_ = f->begin_;  // nothing in view, nothing to seek back to
    }
    f->valid_ = std::min(f->valid_, f->end_);
    f->source_done_ = true;
  }

  // A mapped file is weighed every kProbeBytes taken in place: when the
  // thread took more than kProbeFaults page faults for them, the system
  // holds most of those pages in small pieces (a fault maps 64 KB of them,
  // 128 faults for the stretch), and mapping and giving back each page
  // costs more than reading it, so the next kReadStretch bytes are read
  // and the next kProbeBytes tried in place again (after each such try
  // that fails, twice as many bytes are read, up to kReadStretchMost, so
  // that a file in small pieces throughout is mapped for a few stretches
  // only). Held in large pieces, a fault maps up to 2 MB (a handful for
  // the stretch) and the mapping stays; so it does for a stretch with a few
  // megabytes in small pieces (35 or 66 faults), which cost less mapped
  // than reading 64 MB would.
  // The system may hold parts of one file either way (pages read back from
  // the disk after others were evicted), so the file is weighed all along.
  static constexpr std::size_t kProbeBytes = 8 * 1024 * 1024;
  static constexpr long kProbeFaults = 96;
  static constexpr std::int64_t kReadStretch = 64 * 1024 * 1024;
  static constexpr std::int64_t kReadStretchMost = 1024 * 1024 * 1024;

  // Weighs the bytes in place from the window's end on (a mapped file's,
  // unless the hooks say when to switch).
  static void start_weighing(TextFile* f) {
    f->weigh_at_ = INT64_MAX;
    if (f->mapping_ == nullptr || f->hooks_.reads_from >= 0) return;
    f->faults_at_start_ = thread_faults();
    if (f->faults_at_start_ >= 0) f->weigh_at_ = static_cast<std::int64_t>(f->end_ + kProbeBytes);
  }

  // Whether bytes in place should be read from here on.
  static bool reads_now(TextFile* f) {
    if (f->source_done_) return false;
    const auto at = static_cast<std::int64_t>(f->end_);
    if (at >= f->read_at_) {
      f->read_at_ = INT64_MAX;
      return true;
    }
    if (at < f->weigh_at_) return false;
    const long faults = thread_faults() - f->faults_at_start_;
    start_weighing(f);
    if (faults > kProbeFaults) return true;
    f->read_stretch_ = kReadStretch;
    return false;
  }

  // Leaves the bytes in place for reads: the unread bytes and some before
  // them are copied to the front of the block, as a refill keeps them, and
  // the source goes on from the end of the window. The place is kept, its
  // pages given back up to the window. Not when more are unread than the
  // block keeps, or the source cannot go there, or a mapped file has
  // shrunk (its end is known and stays so).
  static bool leave_place(TextFile* f) {
    if (f->end_ - f->begin_ > f->kept_ || (f->source_ == nullptr && f->fd_ < 0 && f->memory_ == nullptr)) {
      return false;
    }
    const Kept k = kept_bytes(f);
    std::memcpy(f->block_ + k.front, f->place_ + k.from, f->end_ - k.from);
    // A file cut short before or during the copy: it may have copied zeros,
    // and the mapping knows where the file ends.
    if (f->mapping_ != nullptr && faulted_at(*f->mapping_) != SIZE_MAX) return false;
    const std::int64_t at = static_cast<std::int64_t>(f->end_);
    if (f->source_ != nullptr) {
      if (!f->source_->seek(at)) return false;
    } else if (f->fd_ >= 0) {
      if (::lseek(f->fd_, static_cast<off_t>(at), SEEK_SET) < 0) return false;
    } else {
      f->memory_position_ = f->end_;
    }
    if (f->mapping_ != nullptr) {
      give_back(f, (reinterpret_cast<std::uintptr_t>(f->place_) + f->end_) / g_page * g_page);
    }
    f->parked_ = f->place_;
    f->place_ = nullptr;
    keep(f, k);  // block_offset_ is 0 in place
    if (f->hooks_.reads_from >= 0) {
      f->place_again_at_ = f->hooks_.maps_again_from >= 0 ? f->hooks_.maps_again_from : INT64_MAX;
    } else {
      f->place_again_at_ = f->mapping_ != nullptr ? at + f->read_stretch_ : INT64_MAX;
      f->read_stretch_ = std::min(2 * f->read_stretch_, kReadStretchMost);
    }
    return true;
  }

  // Goes back to the bytes in place, when reading has come to where it
  // should and the place holds what comes next. The bytes in the block are
  // the place's, so nothing is copied: the offsets become the place's.
  static void back_in_place(TextFile* f) {
    const std::int64_t at = f->block_offset_ + static_cast<std::int64_t>(f->end_);
    if (at < f->place_again_at_ || f->source_done_ || at >= static_cast<std::int64_t>(f->place_size_)) {
      return;
    }
    f->place_ = f->parked_;
    f->parked_ = nullptr;
    f->place_again_at_ = INT64_MAX;
    f->bytes_ = f->place_;
    f->valid_ = static_cast<std::size_t>(f->block_offset_ + static_cast<std::int64_t>(f->valid_));
    f->begin_ = static_cast<std::size_t>(f->block_offset_ + static_cast<std::int64_t>(f->begin_));
    f->end_ = static_cast<std::size_t>(at);
    f->block_offset_ = 0;
    start_weighing(f);
  }

  // Reads until at least `wanted` bytes (at most the kept room) are unread,
  // or the file ends.
  static void fill(TextFile* f, std::size_t wanted) {
    wanted = std::min(wanted, f->kept_);
    if (f->parked_ != nullptr && f->end_ - f->begin_ < wanted) back_in_place(f);
    if (f->place_ != nullptr &&
        (f->end_ - f->begin_ >= wanted || !reads_now(f) || !leave_place(f))) {
      fill_in_place(f, wanted);
      return;
    }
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
      f->end_ += admit(f, fresh, fresh_offset, got);
    }
  }

  // Builds a piece in the line buffer, dropping carriage returns, reading
  // on as needed.
  static bool assemble(TextFile* f, char* line_buffer, Piece* piece) {
    std::size_t n = 0;
    bool ends_line = false;
    // The bytes from begin_ up to searched_to (indices into bytes_) hold no
    // line feed but, where lf_at < searched_to, the one at lf_at: behind
    // each carriage return the search goes on from there, so a piece with
    // many returns is looked through once, not once for each.
    std::size_t searched_to = 0;
    std::size_t lf_at = SIZE_MAX;
    while (n < kPieceLimit) {
      if (f->begin_ == f->end_) {
        fill(f, 1);
        searched_to = 0;  // the block may have moved
        lf_at = SIZE_MAX;
        if (f->begin_ == f->end_) break;
      }
      const char* p = f->bytes_ + f->begin_;
      const std::size_t span = std::min(f->end_ - f->begin_, kPieceLimit - n);
      const std::size_t span_end = f->begin_ + span;
      if (lf_at >= searched_to && searched_to < span_end) {
        const std::size_t from = std::max(searched_to, f->begin_);
        const char* found = find(f->bytes_ + from, span_end - from, '\n');
        searched_to = span_end;
        lf_at = found != nullptr ? static_cast<std::size_t>(found - f->bytes_) : SIZE_MAX;
      }
      const char* lf = lf_at < span_end ? f->bytes_ + lf_at : nullptr;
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

  // Builds a piece of the converted text in the line buffer: each
  // character converted in turn from the position, carriage returns
  // dropped, up to a line feed or kPieceLimit bytes. A piece that ends
  // inside a character's converted bytes leaves the position at that
  // character, whose rest begins the next piece.
  static bool assemble_converted(TextFile* f, char* line_buffer, Piece* piece) {
    TextConverter& converter = *f->converter_;
    std::size_t n = 0;
    bool ends_line = false;
    char image[TextConverter::kLongestImage];
    while (n < kPieceLimit) {
      if (f->end_ - f->begin_ < TextConverter::kLongestCharacter) {
        fill(f, TextConverter::kLongestCharacter);
      }
      const std::size_t ahead = f->end_ - f->begin_;
      if (ahead == 0) break;
      const char* p = f->bytes_ + f->begin_;
      if (p[0] == '\r') {
        ++f->begin_;
        continue;
      }
      if (p[0] == '\n') {
        line_buffer[n++] = '\n';
        ++f->begin_;
        ends_line = true;
        break;
      }
      std::size_t used = 0;
      const std::size_t size = converter.convert(p, ahead, image, &used);
      if (bytes_still_held(f, p, used) < used) {
        // A mapped file cut under the conversion: what read as zeros was
        // no text. The file now ends where its bytes were no longer held,
        // and the character is read again from what is left of it.
        note_shrinking(f);
        continue;
      }
      const std::size_t from = f->image_skip_;
      const std::size_t take = std::min(size - from, kPieceLimit - n);
      std::memcpy(line_buffer + n, image + from, take);
      n += take;
      if (from + take < size) {
        f->image_skip_ = from + take;
        break;
      }
      f->image_skip_ = 0;
      f->begin_ += used;
    }
    if (n == 0) return false;
    piece->data = line_buffer;
    piece->size = ends_line ? n - 1 : n;
    piece->ends_line = ends_line;
    return true;
  }

  // Maps the bytes [start, start + size) of the regular file `fd` (`info`
  // its fstat) to be read in place, when the hooks allow it and they lie
  // within the file; else they stay to be read.
  static void map_in_place(TextFile* f, int fd, const struct stat& info, std::int64_t start,
                           std::int64_t size, const ReadHooks& hooks) {
    if (!hooks.in_place || !g_mapping_allowed.load(std::memory_order_relaxed) ||
        !S_ISREG(info.st_mode) || start < 0 || size <= 0 || info.st_size - start < size ||
        static_cast<std::uint64_t>(info.st_size) > SIZE_MAX / 2) {
      return;
    }
    f->mapping_ = map_file(fd, static_cast<std::size_t>(start), static_cast<std::size_t>(size));
    if (f->mapping_ != nullptr) {
      f->place_ = f->mapping_->base + f->mapping_->skip;
      f->place_size_ = static_cast<std::size_t>(size);
    }
  }

  // Moves to a raw offset.
  static bool seek_raw(TextFile* f, std::int64_t offset);

  static void reset(TextFile* f, ReadHooks hooks) {
    f->hooks_ = hooks;
    // A converted character is always seen whole.
    const std::size_t least = f->converter_ != nullptr ? TextConverter::kLongestCharacter : 1;
    f->kept_ = std::clamp<std::size_t>(hooks.kept_room, least, TextFile::kKeptRoom);
    f->image_skip_ = 0;
    f->capacity_ = f->kept_ + std::clamp<std::size_t>(hooks.block_size, 1, TextFile::kBlockSize);
    f->bytes_ = f->place_ != nullptr ? f->place_ : f->block_;
    f->released_ = 0;
    empty(f, 0);
    f->source_done_ = false;
    f->stop_offset_ = INT64_MAX;
    f->track_strays_ = false;
    f->strays_end_ = INT64_MAX;
    f->scouting_ = false;
    f->scout_from_ = f->scout_to_ = 0;
    f->scout_count_ = 0;
    f->parked_ = nullptr;
    f->place_again_at_ = INT64_MAX;
    f->read_stretch_ = kReadStretch;
    f->read_at_ = f->place_ != nullptr && hooks.reads_from >= 0 ? hooks.reads_from : INT64_MAX;
    start_weighing(f);
  }
};

bool open_text_file(TextFile* file, const char* path, ReadHooks hooks) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  return open_text_descriptor(file, fd, hooks);
}

bool open_text_descriptor(TextFile* file, int fd, ReadHooks hooks) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  close_text_file(file);
  file->fd_ = fd;
  BlockOps::map_in_place(file, fd, info, 0, info.st_size, hooks);
  BlockOps::reset(file, hooks);
  return true;
}

void open_text_memory(TextFile* file, std::string_view bytes, ReadHooks hooks) {
  close_text_file(file);
  file->memory_ = bytes.data();
  file->memory_size_ = bytes.size();
  file->memory_position_ = 0;
  if (hooks.in_place) {
    // Never null, so that an empty range is in place too.
    file->place_ = bytes.data() != nullptr ? bytes.data() : file->block_;
    file->place_size_ = bytes.size();
  }
  BlockOps::reset(file, hooks);
}

void open_text_source(TextFile* file, std::unique_ptr<ByteSource> source, ReadHooks hooks) {
  close_text_file(file);
  int fd = -1;
  std::int64_t start = 0;
  std::int64_t size = 0;
  struct stat info;
  if (hooks.in_place && source != nullptr && source->in_file(&fd, &start, &size) &&
      ::fstat(fd, &info) == 0) {
    BlockOps::map_in_place(file, fd, info, start, size, hooks);
  }
  file->source_ = std::move(source);
  file->converter_ = file->source_ != nullptr ? file->source_->converter() : nullptr;
  BlockOps::reset(file, hooks);
}

void open_converted_memory(TextFile* file, std::string_view bytes,
                           std::unique_ptr<TextConverter> converter, ReadHooks hooks) {
  open_text_memory(file, bytes, hooks);
  file->own_converter_ = std::move(converter);
  file->converter_ = file->own_converter_.get();
  BlockOps::reset(file, hooks);
}

TextConverter* text_converter(const TextFile* file) { return file->converter_; }

void close_text_file(TextFile* file) {
  if (file->mapping_ != nullptr) unmap_file(file->mapping_);
  file->mapping_ = nullptr;
  file->place_ = nullptr;
  file->place_size_ = 0;
  file->parked_ = nullptr;
  file->bytes_ = file->block_;
  file->source_.reset();
  if (file->fd_ >= 0) ::close(file->fd_);
  file->fd_ = -1;
  file->memory_ = nullptr;
  file->memory_size_ = 0;
  file->memory_position_ = 0;
  file->converter_ = nullptr;
  file->own_converter_.reset();
  file->image_skip_ = 0;
}

bool read_piece(TextFile* file, char* line_buffer, Piece* piece) {
  if (file->hooks_.stats != nullptr) ++file->hooks_.stats->pieces;
  if (file->converter_ != nullptr) return BlockOps::assemble_converted(file, line_buffer, piece);
  if (file->end_ - file->begin_ < kPieceLimit) BlockOps::fill(file, kPieceLimit);
  const std::size_t unread = file->end_ - file->begin_;
  if (unread == 0) return false;
  // A piece that lies whole in the block, with no carriage return but one
  // right before its line feed, is handed out in place.
  const char* start = file->bytes_ + file->begin_;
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
             (file->place_ != nullptr || file->end_ <= file->capacity_));
  RawView view;
  // Bytes in place may lie further ahead than a block holds (after a seek
  // back): the view shows no more than a block would.
  const std::size_t ahead = file->end_ - file->begin_;
  const std::size_t shown = std::min(ahead, file->capacity_);
  view.bytes = std::string_view(file->bytes_ + file->begin_, shown);
  view.reaches_end = file->source_done_ && shown == ahead;
  view.offset = tell_text_file(file);
  view.stray_returns = file->strays_end_ > view.offset;
  if (file->scouting_) {
    // Not past the bytes at hand, which a shrunken file may have cut.
    const std::int64_t at_hand = file->block_offset_ + static_cast<std::int64_t>(file->end_);
    view.scouted_from = file->scout_from_;
    view.scouted_to = std::max(file->scout_from_, std::min(file->scout_to_, at_hand));
    view.scouted_places = file->scout_places_;
    view.scouted_count = file->scout_count_;
    while (view.scouted_count > 0 && view.scouted_places[view.scouted_count - 1] >= view.scouted_to) {
      --view.scouted_count;
    }
  }
  return view;
}

bool scout_marked_units(TextFile* file, const MarkedUnits& units) {
  if (units.units.count == 0 || units.mark == static_cast<unsigned char>(kEndOfFileMark)) {
    return false;
  }
  file->scout_units_ = units;
  file->scout_units_.stop = static_cast<unsigned char>(kEndOfFileMark);
  file->scouting_ = true;
  // What was taken in before is not looked through again.
  file->scout_from_ = file->scout_to_ = file->block_offset_ + static_cast<std::int64_t>(file->end_);
  file->scout_count_ = 0;
  return true;
}

void skip_ahead(TextFile* file, std::size_t count) {
  NAVU_CHECK(count <= file->end_ - file->begin_);
  file->begin_ += std::min(count, file->end_ - file->begin_);
  if (count > 0) file->image_skip_ = 0;
}

void track_stray_returns(TextFile* file) {
  if (file->track_strays_) return;
  file->track_strays_ = true;
  // What was taken in before may hold any.
  file->strays_end_ = file->block_offset_ + static_cast<std::int64_t>(file->end_);
}

std::int64_t tell_text_file(const TextFile* file) {
  return file->block_offset_ + static_cast<std::int64_t>(file->begin_);
}

std::int64_t origin_of(TextFile* file, std::int64_t offset) {
  return file->source_ != nullptr ? file->source_->origin(offset) : offset;
}

namespace {

bool seek_raw(TextFile* file, std::int64_t offset) { return BlockOps::seek_raw(file, offset); }

// The raw byte at `offset` (below the position's raw end), or -1 when the
// file ends before it; the position is left anywhere.
int raw_byte_at(TextFile* file, std::int64_t offset) {
  if (!seek_raw(file, offset)) return -1;
  const RawView view = look_ahead(file, 1);
  return view.bytes.empty() ? -1 : static_cast<unsigned char>(view.bytes[0]);
}

// The start of the line that holds the raw byte at `offset`: behind the
// last line feed before it, or the file's start. Looks back in stretches
// that grow, each read forwards in views.
std::int64_t line_start_before(TextFile* file, std::int64_t offset) {
  std::int64_t high = offset;  // no line feed stands in [high, offset)
  std::int64_t step = 4096;
  while (high > 0) {
    const std::int64_t low = std::max<std::int64_t>(0, high - step);
    std::int64_t last_feed = -1;
    if (!seek_raw(file, low)) return 0;
    for (std::int64_t at = low; at < high;) {
      const RawView view = look_ahead(file, static_cast<std::size_t>(
                                                std::min<std::int64_t>(high - at, kLookAheadLimit)));
      const std::size_t usable =
          static_cast<std::size_t>(std::min<std::int64_t>(view.bytes.size(), high - at));
      if (usable == 0) break;
      if (const void* feed = ::memrchr(view.bytes.data(), '\n', usable)) {
        last_feed = at + (static_cast<const char*>(feed) - view.bytes.data());
      }
      skip_ahead(file, usable);
      at += static_cast<std::int64_t>(usable);
    }
    if (last_feed >= 0) return last_feed + 1;
    high = low;
    step *= 2;
  }
  return 0;
}

}  // namespace

bool seek_text_file(TextFile* file, std::int64_t offset) {
  if (file->converter_ == nullptr || offset <= 0) {
    file->image_skip_ = 0;
    return seek_raw(file, offset);
  }
  // A line start, the byte before it a line feed, is a piece start as it
  // stands; any other offset is a piece inside a line, found by reading
  // the line's pieces from its start.
  if (raw_byte_at(file, offset - 1) == '\n') {
    file->image_skip_ = 0;
    return seek_raw(file, offset);
  }
  const std::int64_t line = line_start_before(file, offset);
  file->image_skip_ = 0;
  if (!seek_raw(file, line)) return false;
  char buffer[kLineBufferSize];
  Piece piece;
  while (tell_text_file(file) < offset && read_piece(file, buffer, &piece)) {
  }
  return true;
}

bool BlockOps::seek_raw(TextFile* file, std::int64_t offset) {
  if (offset >= file->block_offset_ + static_cast<std::int64_t>(file->valid_) &&
      offset <= file->block_offset_ + static_cast<std::int64_t>(file->end_)) {
    file->begin_ = static_cast<std::size_t>(offset - file->block_offset_);
    return true;
  }
  BlockOps::empty(file, offset);
  file->source_done_ = offset < 0 || offset >= file->stop_offset_;
  if (file->source_done_) return offset >= 0;
  if (file->place_ != nullptr) return true;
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

// SPDX-License-Identifier: MIT
#include "utf8/converted_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "utf8/cp932_map.h"
#include "utf8/utf8_source.h"

namespace navu {
namespace {

constexpr char kMagic[8] = {'N', 'A', 'V', 'U', 'C', 'P', '9', '3'};
// The copy's layout and the conversion's rules: a change to either that
// alters the text asks for a new number, so that old copies are made again.
constexpr std::uint32_t kFormat = 1;
constexpr std::int64_t kHeaderSize = 128;
// How many places of a copy are compared with the file when it is opened.
constexpr std::int64_t kSamples = 16;
constexpr std::size_t kSampleBytes = 64;

struct Header {
  char magic[8];
  std::uint32_t format;
  std::uint32_t header_size;
  std::uint64_t fingerprint;
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t size;
  std::int64_t mtime_sec;
  std::int64_t mtime_nsec;
  std::int64_t ctime_sec;
  std::int64_t ctime_nsec;
  std::int64_t start;
  std::int64_t text_size;
  std::int64_t checkpoint_count;
  std::uint64_t checksum;  // of the whole header block and the checkpoints
};
static_assert(sizeof(Header) <= kHeaderSize);

// The header block as stored: the header, then zeros.
struct HeaderBlock {
  char bytes[kHeaderSize] = {};
  explicit HeaderBlock(const Header& header) { std::memcpy(bytes, &header, sizeof header); }
};

std::uint64_t fnv(std::uint64_t digest, const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 0x100000001b3ULL;
  return digest;
}

// Of every byte of the header block but the checksum's own, and of the
// checkpoints.
std::uint64_t checksum(const HeaderBlock& block, const std::vector<Utf8Checkpoint>& checkpoints) {
  HeaderBlock blank = block;
  std::memset(blank.bytes + offsetof(Header, checksum), 0, sizeof(std::uint64_t));
  const std::uint64_t digest = fnv(0xcbf29ce484222325ULL, blank.bytes, sizeof blank.bytes);
  return fnv(digest, checkpoints.data(), checkpoints.size() * sizeof(Utf8Checkpoint));
}

// The header a copy of the file `info` describes must carry.
Header expected_header(const struct stat& info, std::int64_t start) {
  Header header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.format = kFormat;
  header.header_size = kHeaderSize;
  header.fingerprint = Cp932Encoder::fingerprint();
  header.device = static_cast<std::uint64_t>(info.st_dev);
  header.inode = static_cast<std::uint64_t>(info.st_ino);
  header.size = static_cast<std::int64_t>(info.st_size);
  header.mtime_sec = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  header.mtime_nsec = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  header.ctime_sec = static_cast<std::int64_t>(info.st_ctim.tv_sec);
  header.ctime_nsec = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
  header.start = start;
  return header;
}

bool same_source(const Header& a, const Header& b) {
  return std::memcmp(a.magic, b.magic, sizeof a.magic) == 0 && a.format == b.format &&
         a.header_size == b.header_size && a.fingerprint == b.fingerprint &&
         a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec &&
         a.ctime_sec == b.ctime_sec && a.ctime_nsec == b.ctime_nsec && a.start == b.start;
}

bool read_exactly(int fd, void* into, std::size_t size, std::int64_t at) {
  char* p = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, p, size, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

bool write_exactly(int fd, const void* from, std::size_t size, std::int64_t at) {
  const char* p = static_cast<const char*>(from);
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, p, size, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    size -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

// The checkpoints as the converting source makes them: the first at the
// text's start, each further one kUtf8CheckpointSpacing bytes of text or
// more behind the one before, within the text and the file.
bool plausible(const std::vector<Utf8Checkpoint>& checkpoints, const Header& header) {
  if (checkpoints.empty() || checkpoints[0].out != 0 || checkpoints[0].raw != header.start) {
    return false;
  }
  for (std::size_t i = 1; i < checkpoints.size(); ++i) {
    const Utf8Checkpoint& before = checkpoints[i - 1];
    const Utf8Checkpoint& point = checkpoints[i];
    if (point.out < before.out + kUtf8CheckpointSpacing || point.out > header.text_size ||
        point.raw <= before.raw || point.raw > header.size) {
      return false;
    }
  }
  return true;
}

// Whether the copy's text at a few checkpoints is what the file's bytes
// there convert to.
bool samples_match(int copy, int fd, const Header& header,
                   const std::vector<Utf8Checkpoint>& checkpoints) {
  const std::size_t count = checkpoints.size();
  const std::size_t step = count <= kSamples ? 1 : count / kSamples;
  std::string converted;
  for (std::size_t i = 0; i < count; i += step) {
    const Utf8Checkpoint& point = checkpoints[i];
    char raw[kSampleBytes];
    const std::int64_t left = header.size - point.raw;
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof raw));
    if (!read_exactly(fd, raw, n, point.raw)) return false;
    if (n == sizeof raw) {
      // Whole characters only: a sequence that the sample cuts off would
      // convert as broken bytes.
      std::size_t end = n;
      while (end > 0 && n - end < 3 && (static_cast<unsigned char>(raw[end - 1]) & 0xC0) == 0x80) {
        --end;
      }
      if (end > 0 && static_cast<unsigned char>(raw[end - 1]) >= 0xC0) --end;
      n = end;
    }
    convert_utf8_text(std::string_view(raw, n), &converted);
    const std::int64_t room = header.text_size - point.out;
    if (static_cast<std::int64_t>(converted.size()) > room) return false;
    std::string text(converted.size(), '\0');
    if (!text.empty() &&
        !read_exactly(copy, text.data(), text.size(), kHeaderSize + point.out)) {
      return false;
    }
    if (text != converted) return false;
  }
  return true;
}

// Opens the copy at `path` when it is sound and was made of this very file.
std::unique_ptr<ByteSource> open_copy(const std::string& path, int fd, const Header& want) {
  int copy;
  do {
    copy = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (copy < 0 && errno == EINTR);
  if (copy < 0) return nullptr;
  struct stat info;
  Header header{};
  HeaderBlock block(header);
  std::vector<Utf8Checkpoint> checkpoints;
  bool sound = ::fstat(copy, &info) == 0 && S_ISREG(info.st_mode) &&
               info.st_uid == ::geteuid() && info.st_size >= kHeaderSize &&
               read_exactly(copy, block.bytes, sizeof block.bytes, 0) &&
               (std::memcpy(&header, block.bytes, sizeof header), same_source(header, want)) &&
               header.text_size >= 0 && header.text_size <= info.st_size &&
               header.checkpoint_count > 0 &&
               header.checkpoint_count <= info.st_size / static_cast<off_t>(sizeof(Utf8Checkpoint));
  if (sound) {
    const std::int64_t table = static_cast<std::int64_t>(sizeof(Utf8Checkpoint)) *
                               header.checkpoint_count;
    sound = info.st_size == kHeaderSize + header.text_size + table;
    if (sound) {
      checkpoints.resize(static_cast<std::size_t>(header.checkpoint_count));
      sound = read_exactly(copy, checkpoints.data(), static_cast<std::size_t>(table),
                           kHeaderSize + header.text_size) &&
              checksum(block, checkpoints) == header.checksum && plausible(checkpoints, header) &&
              samples_match(copy, fd, header, checkpoints);
    }
  }
  if (!sound) {
    ::close(copy);
    return nullptr;
  }
  const std::int64_t text_size = header.text_size;
  return make_converted_copy_source(copy, kHeaderSize, text_size, fd, std::move(checkpoints));
}

bool unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the file last changed at least kSettleSeconds before `now`.
bool settled(const struct stat& info, const struct timespec& now) {
  const struct timespec& m = info.st_mtim;
  const struct timespec& c = info.st_ctim;
  const struct timespec& last =
      (c.tv_sec > m.tv_sec || (c.tv_sec == m.tv_sec && c.tv_nsec > m.tv_nsec)) ? c : m;
  return last.tv_sec + kSettleSeconds < now.tv_sec ||
         (last.tv_sec + kSettleSeconds == now.tv_sec && last.tv_nsec <= now.tv_nsec);
}

// Makes every missing folder of `path`, private to the user.
bool make_folders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file to write the copy into, in `folder`: unnamed where the system
// can make one (it vanishes with the process should that end half way),
// else a name of its own. *name is the name, or empty for an unnamed one.
int make_scratch(const std::string& folder, const std::string& base, std::string* name) {
  name->clear();
  int fd = -1;
  // An unnamed file is named through /proc (put_in_place), so only where
  // that is there.
  if (::access("/proc/self/fd", X_OK) == 0) {
    do {
      fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd >= 0) return fd;
  std::string scratch = base + ".tmp.XXXXXX";
  fd = ::mkostemp(scratch.data(), O_CLOEXEC);
  if (fd >= 0) *name = scratch;
  return fd;
}

// Gives the finished copy in `scratch` the name `path`, replacing what was
// there.
bool put_in_place(int scratch, std::string* name, const std::string& path) {
  if (name->empty()) {
    // An unnamed file gets a name of its own first: linkat() does not
    // replace one.
    const std::string proc = "/proc/self/fd/" + std::to_string(scratch);
    for (int attempt = 0; attempt < 16 && name->empty(); ++attempt) {
      std::string candidate = path + ".tmp." + std::to_string(::getpid()) + "." +
                              std::to_string(attempt);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        *name = candidate;
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (name->empty()) return false;
  }
  if (::rename(name->c_str(), path.c_str()) != 0) return false;
  name->clear();
  return true;
}

// Converts the file into a new copy at `path`. Returns the copy's file
// (open for reading, at its start) with *header and *checkpoints, or -1.
int make_copy(int fd, const struct stat& info, const Header& want, const std::string& folder,
              const std::string& path, Header* header, std::vector<Utf8Checkpoint>* checkpoints) {
  if (!make_folders(folder)) return -1;
  std::string name;
  const int copy = make_scratch(folder, path, &name);
  if (copy < 0) return -1;
  *header = want;
  std::int64_t at = kHeaderSize;
  const bool converted = convert_utf8_file(
      fd, want.start,
      [&](std::string_view text) {
        if (!write_exactly(copy, text.data(), text.size(), at)) return false;
        at += static_cast<std::int64_t>(text.size());
        return true;
      },
      checkpoints);
  bool done = converted;
  if (done) {
    header->text_size = at - kHeaderSize;
    header->checkpoint_count = static_cast<std::int64_t>(checkpoints->size());
    header->checksum = checksum(HeaderBlock(*header), *checkpoints);
    const HeaderBlock block(*header);
    struct stat after;
    // The file must not have changed while it was read, and the copy must
    // be on disk before it gets its name.
    done = write_exactly(copy, checkpoints->data(), checkpoints->size() * sizeof(Utf8Checkpoint),
                         at) &&
           write_exactly(copy, block.bytes, sizeof block.bytes, 0) && ::fstat(fd, &after) == 0 &&
           unchanged(info, after) && ::fsync(copy) == 0 && put_in_place(copy, &name, path);
  }
  if (!done) {
    if (!name.empty()) ::unlink(name.c_str());
    ::close(copy);
    return -1;
  }
  return copy;
}

// One copy made at a time in the process: the server's threads that open
// the same new dictionary at once wait for the first to make its copy
// instead of each converting it.
std::mutex g_making;

// Makes the copy, or opens the one another process or thread made
// meanwhile; nullptr when neither can be done. The source owns `fd` then.
std::unique_ptr<ByteSource> copy_now(int fd, const struct stat& info, const Header& want,
                                     const std::string& folder, const std::string& path) {
  std::lock_guard<std::mutex> making(g_making);
  if (auto source = open_copy(path, fd, want)) return source;
  Header header;
  std::vector<Utf8Checkpoint> checkpoints;
  const int copy = make_copy(fd, info, want, folder, path, &header, &checkpoints);
  if (copy < 0) return nullptr;
  return make_converted_copy_source(copy, kHeaderSize, header.text_size, fd,
                                    std::move(checkpoints));
}

// A file with no copy yet: converted as it is read while only its start is
// read (its preamble, for a listing or a title), and from a copy made at
// the first read that goes on beyond its start or follows a seek, as a
// look-up does (it reads the preamble, goes back to the start and reads
// the file), or that reaches the end of a small file.
class CopyOnReadSource final : public ByteSource {
 public:
  CopyOnReadSource(int fd, int converting_fd, const struct stat& info, const Header& want,
                   std::string folder, std::string path)
      : fd_(fd),
        info_(info),
        want_(want),
        folder_(std::move(folder)),
        path_(std::move(path)),
        inner_(make_utf8_file_source(converting_fd, want.start)) {}
  ~CopyOnReadSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t read(char* into, std::size_t room) override {
    if (position_ > 0 || sought_) switch_to_copy();
    const std::size_t got = inner_->read(into, room);
    position_ += static_cast<std::int64_t>(got);
    // A file read whole at once is copied too: that costs next to nothing.
    if (got < room) switch_to_copy();
    return got;
  }
  bool seek(std::int64_t offset) override {
    position_ = offset;
    sought_ = true;
    return inner_->seek(offset);
  }
  std::int64_t origin(std::int64_t offset) override { return inner_->origin(offset); }

 private:
  // Reads from a copy from here on, once one is made; tried once.
  void switch_to_copy() {
    if (fd_ < 0) return;
    if (auto copy = copy_now(fd_, info_, want_, folder_, path_)) {
      fd_ = -1;  // the copy's source has it now
      copy->seek(position_);
      inner_ = std::move(copy);
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }

  int fd_;  // the UTF-8 file, for the copy; -1 once it was tried
  struct stat info_;
  Header want_;
  std::string folder_;
  std::string path_;
  std::unique_ptr<ByteSource> inner_;
  std::int64_t position_ = 0;  // converted offset of the next byte read
  bool sought_ = false;
};

}  // namespace

std::string converted_copy_folder() {
  const char* setting = std::getenv("NAVU_CACHE");
  if (setting != nullptr) {
    const std::string_view off(setting);
    if (off == "0" || off == "no" || off == "off" || off == "false") return "";
  }
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/navu";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/navu";
  return "";
}

std::string converted_copy_path(const std::string& folder, const struct stat& info) {
  char name[64];
  std::snprintf(name, sizeof name, "/%llx-%llx.cp932",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return folder + name;
}

std::unique_ptr<ByteSource> open_converted_copy(int fd, const struct stat& info,
                                                std::int64_t start, const std::string& folder) {
  if (folder.empty() || !S_ISREG(info.st_mode)) return nullptr;
  Cp932Encoder encoder;
  if (!encoder.usable()) return nullptr;
  const Header want = expected_header(info, start);
  const std::string path = converted_copy_path(folder, info);
  if (auto source = open_copy(path, fd, want)) return source;

  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || !settled(info, now)) return nullptr;
  const int converting = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (converting < 0) return nullptr;
  return std::make_unique<CopyOnReadSource>(fd, converting, info, want, folder, path);
}

}  // namespace navu

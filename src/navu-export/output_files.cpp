// SPDX-License-Identifier: MIT
#include "navu-export/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace navu::exporter {

// Holds an export back until each of its files has closed without error. Bytes collect in a buffer
// per file and go out through send(); the first errno stays in error_ and stops further sending,
// so a caller may write on and ask once at the end. prepare() comes first, since it makes the
// folders and checks the names commit() may replace or delete; add() then opens the files, and
// copy_from() appends what was gathered in a scratch file. A set left uncommitted drops its
// buffers and removes its temporary files and the folders it made.
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::create(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  return true;
}

void OutputFile::adopt(int fd, const std::string& path) {
  fd_ = fd;
  path_ = path;
}

void OutputFile::send(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t done = ::write(fd_, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    // A write of nothing would repeat this loop forever, so it counts as a full disk.
    if (done == 0) {
      error_ = ENOSPC;
      return;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    written_ += static_cast<std::uint64_t>(done);
  }
}

void OutputFile::write(std::string_view bytes) {
  if (error_ != 0) return;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  // With 250000 bytes held, 20000 more would pass 262144: the held bytes go out first, then the
  // new ones are buffered. A piece as large as the buffer itself is sent directly, behind the
  // flushed bytes, so the order holds.
  if (used_ + bytes.size() > kBufferSize) {
    flush();
    if (bytes.size() >= kBufferSize) {
      send(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool OutputFile::copy_from(int fd, std::uint64_t size) {
  // The copy goes to the descriptor's own position, so buffered bytes must reach the file before
  // it.
  if (!flush()) return false;
  loff_t from = 0;
  bool in_kernel = true;
  while (size > 0 && in_kernel) {
    // The source is read at `from`, which the call advances, and the descriptor's own position
    // plays no part. If the kernel declines part way, the reads below carry on from the same
    // `from` and the remaining `size`.
    const ssize_t done = ::copy_file_range(fd, &from, fd_, nullptr, size, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      in_kernel = false;
      break;
    }
    if (done < 0) {
      error_ = errno;
      return false;
    }
    if (done == 0) {
      error_ = EIO;  // the scratch file ended early
      return false;
    }
    size -= static_cast<std::uint64_t>(done);
    written_ += static_cast<std::uint64_t>(done);
  }
  std::unique_ptr<char[]> block;
  while (size > 0) {
    if (!block) block = std::make_unique<char[]>(kBufferSize);
    const ssize_t got = ::pread(fd, block.get(), std::min<std::uint64_t>(size, kBufferSize), from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = got < 0 ? errno : EIO;
      return false;
    }
    send(block.get(), static_cast<std::size_t>(got));
    if (error_ != 0) return false;
    from += got;
    size -= static_cast<std::uint64_t>(got);
  }
  return error_ == 0;
}

bool OutputFile::flush() {
  if (used_ > 0) {
    const std::size_t size = used_;
    // Cleared before sending, because send() counts the same bytes into written_ and size() adds
    // the two.
    used_ = 0;
    send(buffer_.get(), size);
  }
  return error_ == 0;
}

bool OutputFile::close() {
  if (fd_ < 0) return error_ == 0;
  flush();
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

std::string write_problem(const std::string& path, int error) {
  return path + ": cannot write: " + std::strerror(error);
}

namespace {

bool exists(const std::string& path, bool* directory) {
  struct stat info;
  // lstat() does not follow links, so a link that points nowhere still counts as an existing name.
  if (::lstat(path.c_str(), &info) != 0) return false;
  *directory = S_ISDIR(info.st_mode);
  return true;
}

}  // namespace

OutputSet::OutputSet(std::string folder, std::vector<std::string> make)
    : folder_(std::move(folder)), make_(std::move(make)) {
  if (folder_.empty()) folder_.assign(1, '.');
}

OutputSet::~OutputSet() {
  if (!committed_) abandon();
}

std::string OutputSet::path_of(const std::string& name) const {
  return folder_ == "." ? name : folder_ + "/" + name;
}

bool OutputSet::prepare(const std::vector<std::string>& names, bool replace,
                        std::string* problem) {
  struct stat info;
  for (const std::string& folder : make_) {
    // Only a missing folder is made here; one that exists, or fails in another way, is left for
    // the check of folder_ below to judge.
    if (::stat(folder.c_str(), &info) == 0 || errno != ENOENT) continue;
    if (::mkdir(folder.c_str(), 0755) != 0) {
      const int error = errno;
      *problem = folder + ": cannot make the folder: " +
                 (error == ENOENT ? std::string("the folder it would be in does not exist")
                                  : std::strerror(error));
      return false;
    }
    // Only folders made by this set are noted, so abandon() does not try to remove one that was
    // there before.
    made_.push_back(folder);
  }
  if (::stat(folder_.c_str(), &info) != 0) {
    const int error = errno;
    *problem = folder_ + ": " + (error == ENOENT ? "no such folder" : std::strerror(error));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *problem = folder_ + ": not a folder";
    return false;
  }
  auto check = [&](const std::string& name) {
    bool directory = false;
    const std::string path = path_of(name);
    if (!exists(path, &directory)) return true;
    if (directory) {
      *problem = path + ": is a folder, not replaced";
      return false;
    }
    if (!replace) {
      *problem = path + ": exists already (--force replaces it)";
      return false;
    }
    return true;
  };
  for (const std::string& name : names) {
    if (!check(name)) return false;
  }
  // Kept only once every name has passed, since commit() deletes from this list.
  names_ = names;
  return true;
}

// The pointer stays valid while more files are added, as each file is held by its own unique_ptr,
// but not past abandon() or the set's end.
OutputFile* OutputSet::add(const std::string& name, std::string* problem) {
  Member member;
  member.name = name;
  // In the same folder as the final name, because rename() cannot cross file systems.
  member.temporary = path_of("." + name + ".navu-tmp-" + std::to_string(::getpid()));
  member.file = std::make_unique<OutputFile>();
  if (!member.file->create(member.temporary)) {
    // One left by an earlier run that had this process id.
    if (member.file->error() == EEXIST && ::unlink(member.temporary.c_str()) == 0) {
      member.file = std::make_unique<OutputFile>();
      member.file->create(member.temporary);
    }
    if (!member.file->ok()) {
      *problem = path_of(name) + ": cannot create: " + std::strerror(member.file->error());
      return nullptr;
    }
  }
  member.file->name_as(path_of(name));
  members_.push_back(std::move(member));
  return members_.back().file.get();
}

int OutputSet::scratch(std::string* problem) {
  int fd = -1;
#ifdef O_TMPFILE
  // Makes a file with no name at all. Where the file system cannot, a named one is made below and
  // unlinked at once; its data lasts until the descriptor is closed.
  fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = path_of(".navu-export-scratch-XXXXXX");
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *problem = folder_ + ": cannot make a scratch file: " + std::strerror(errno);
    return -1;
  }
  ::unlink(pattern.c_str());
  return fd;
}

bool OutputSet::commit(std::string* problem) {
  // Closing flushes, so a full disk shows up here, before the first rename has replaced an old
  // file.
  for (Member& member : members_) {
    if (!member.file->close()) {
      *problem = write_problem(path_of(member.name), member.file->error());
      abandon();
      return false;
    }
  }
  for (Member& member : members_) {
    if (::rename(member.temporary.c_str(), path_of(member.name).c_str()) != 0) {
      *problem = path_of(member.name) + ": cannot put in place: " + std::strerror(errno);
      abandon();
      return false;
    }
    // An empty name tells abandon() that this file is in place and there is no temporary one to
    // remove.
    member.temporary.clear();
  }
  for (const std::string& name : names_) {
    const bool added = std::any_of(members_.begin(), members_.end(),
                                   [&](const Member& member) { return member.name == name; });
    if (!added) ::unlink(path_of(name).c_str());
  }
  committed_ = true;
  return true;
}

void OutputSet::abandon() {
  for (Member& member : members_) {
    member.file.reset();
    if (!member.temporary.empty()) ::unlink(member.temporary.c_str());
  }
  members_.clear();
  // Innermost first, since rmdir() takes only empty folders; one that holds something else by now
  // stays.
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
  made_.clear();
}

}  // namespace navu::exporter

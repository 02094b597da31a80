// SPDX-License-Identifier: MIT
// Where an export's files go: each is written under a temporary name in
// the folder it belongs in and only renamed to its own name once every file
// of the export is complete, so that a failed or interrupted export leaves
// nothing half written behind under a real name.
//
// - OutputFile: one file, written through a buffer. The first failure
//   (a full disk, a file too large) is kept, and everything after it is
//   dropped; the caller asks ok() and error() at the end.
// - OutputSet: the files of one export, all in one folder. add() names a
//   file and opens it under its temporary name ".NAME.navu-tmp-PID";
//   commit() closes them all and renames each into place, in the order
//   added; abandon() (also the destructor, unless committed) removes the
//   temporary files. The folders the set had to make are removed again
//   when it is abandoned.
//
// Errors are values: a message naming the file and the reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace navu::exporter {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file at `path`, which must not exist yet.
  bool create(const std::string& path);
  // Takes over an open descriptor (a scratch file, say); `path` names it in
  // messages.
  void adopt(int fd, const std::string& path);

  // The name messages give the file (a temporary file's final name).
  void name_as(const std::string& path) { path_ = path; }

  void write(std::string_view bytes);
  // Bytes handed to write() so far.
  std::uint64_t size() const { return written_ + used_; }

  // Appends the first `size` bytes of the open file `fd` (in the kernel
  // where it can).
  bool copy_from(int fd, std::uint64_t size);

  // Sends the buffer to the file (false on a failure, kept as error()).
  bool flush();
  // Flushes and closes; false on any failure so far.
  bool close();

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Records a failure met outside write(), such as by a copy into the file.
  void fail(int error) {
    if (error_ == 0) error_ = error;
  }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  void send(const char* data, std::size_t size);

  int fd_ = -1;
  std::string path_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// "PATH: REASON" for a failure to write, as messages show it.
std::string write_problem(const std::string& path, int error);

class OutputSet {
 public:
  // The files go into `folder`. `make` lists the folders that are made
  // when they do not exist, each inside the one before (`folder` last);
  // the folder holding the first must exist.
  OutputSet(std::string folder, std::vector<std::string> make);
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Checks, before anything is written: the folder exists (or is made),
  // and none of `names` exists in it unless `replace`. `names` are all the
  // files the export may write, and those it replaces without writing
  // them (an old plain .dict beside a new .dict.dz, say): commit() removes
  // every one of them that was not added. False with *problem set
  // otherwise.
  bool prepare(const std::vector<std::string>& names, bool replace, std::string* problem);

  // Opens the file `name` of the set under its temporary name; null with
  // *problem set when it cannot be made.
  OutputFile* add(const std::string& name, std::string* problem);

  // A scratch file in the same folder, gone when closed (for data that is
  // copied into a file of the set later). -1 with *problem set on failure.
  int scratch(std::string* problem);

  // Closes every file, renames each into place and removes the prepared
  // names that were not added.
  // False with *problem set on the first failure (the rest is abandoned).
  bool commit(std::string* problem);
  void abandon();

  // The path of `name` in the folder.
  std::string path_of(const std::string& name) const;
  const std::string& folder() const { return folder_; }

 private:
  struct Member {
    std::string name;
    std::string temporary;
    std::unique_ptr<OutputFile> file;
  };
  std::string folder_;
  std::vector<std::string> make_;
  std::vector<std::string> made_;
  bool committed_ = false;
  std::vector<std::string> names_;
  std::vector<Member> members_;
};

}  // namespace navu::exporter

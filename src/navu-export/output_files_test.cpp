// SPDX-License-Identifier: MIT
#include "navu-export/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process.h"

namespace navu::exporter {
namespace {

using navu::testing::read_file;
using navu::testing::TempDir;
using navu::testing::write_file;

// Runs sets and single files against real temporary folders and compares the names and bytes left
// there. The set tests use an inner block so that the destructor has run before the folder is
// looked at. names_in() keeps names that begin with a dot, so leftover temporary files would show,
// and sorts them because readdir() promises no order; a folder it cannot open gives an empty list.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(OutputSetTest, FilesAppearUnderTheirNamesOnlyWhenCommitted) {
  TempDir dir;
  const std::string folder = dir.file("out/wave");
  std::string problem;
  {
    // The outer folder is listed first, as mkdir() makes one level at a time.
    OutputSet set(folder, {dir.file("out"), folder});
    // "a.syn" is prepared but not added, so commit() must get by with a name that has no file to
    // remove.
    ASSERT_TRUE(set.prepare({"a.idx", "a.ifo", "a.syn"}, false, &problem)) << problem;
    OutputFile* idx = set.add("a.idx", &problem);
    OutputFile* ifo = set.add("a.ifo", &problem);
    ASSERT_NE(idx, nullptr);
    ASSERT_NE(ifo, nullptr);
    idx->write("index");
    ifo->write("info");
    // Under way: only temporary names.
    for (const std::string& name : names_in(folder)) EXPECT_EQ(name[0], '.') << name;
    ASSERT_TRUE(set.commit(&problem)) << problem;
  }
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.idx", "a.ifo"}));
  EXPECT_EQ(read_file(folder + "/a.idx"), "index");
}

TEST(OutputSetTest, AnAbandonedSetLeavesNothingBehind) {
  TempDir dir;
  const std::string folder = dir.file("made");
  std::string problem;
  {
    OutputSet set(folder, {folder});
    ASSERT_TRUE(set.prepare({"x.zip"}, false, &problem));
    OutputFile* file = set.add("x.zip", &problem);
    ASSERT_NE(file, nullptr);
    // At 1 MiB this passes the 256 KiB buffer and reaches the temporary file, so there is real
    // data to remove.
    file->write(std::string(1 << 20, 'z'));
    EXPECT_TRUE(is_folder(folder));
  }  // never committed
  EXPECT_FALSE(is_folder(folder)) << "the folder the set made is gone again";
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(OutputSetTest, WhatExistsIsRefusedUnlessReplacedAndStaleFilesGo) {
  TempDir dir;
  write_file(dir.file("w.dict"), "old plain");
  write_file(dir.file("w.index"), "old index");
  std::string problem;
  {
    OutputSet set(dir.path(), {});
    // "w.dict.dz" does not exist and passes; "w.dict" is the first name found, so the message is
    // about it.
    EXPECT_FALSE(set.prepare({"w.dict.dz", "w.dict", "w.index"}, false, &problem));
    EXPECT_EQ(problem, dir.file("w.dict") + ": exists already (--force replaces it)");
  }
  // The refused set had added no file, so its destructor left the old ones alone.
  EXPECT_EQ(read_file(dir.file("w.dict")), "old plain");
  {
    OutputSet set(dir.path(), {});
    ASSERT_TRUE(set.prepare({"w.dict.dz", "w.dict", "w.index"}, true, &problem)) << problem;
    set.add("w.dict.dz", &problem)->write("new");
    set.add("w.index", &problem)->write("new index");
    ASSERT_TRUE(set.commit(&problem)) << problem;
  }
  // The plain .dict the new .dict.dz replaces is removed.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"w.dict.dz", "w.index"}));
  EXPECT_EQ(read_file(dir.file("w.index")), "new index");
}

TEST(OutputSetTest, FoldersThatCannotBeUsedAreSaidSo) {
  TempDir dir;
  write_file(dir.file("plain"), "x");
  ::mkdir(dir.file("sub").c_str(), 0755);
  ::mkdir(dir.file("sub/w.ifo").c_str(), 0755);
  struct Case {
    std::string folder;
    std::vector<std::string> make;
    std::string problem;
  };
  // In order: a missing folder that may not be made, one whose parent is missing, a plain file
  // where the folder should be (it exists, so mkdir() is not tried), and a folder under an
  // output's name.
  const Case cases[] = {
      {dir.file("none"), {}, dir.file("none") + ": no such folder"},
      {dir.file("none/deeper"), {dir.file("none/deeper")},
       dir.file("none/deeper") + ": cannot make the folder: the folder it would be in does not exist"},
      {dir.file("plain"), {dir.file("plain")}, dir.file("plain") + ": not a folder"},
      {dir.file("sub"), {}, dir.file("sub/w.ifo") + ": is a folder, not replaced"},
  };
  for (const Case& c : cases) {
    OutputSet set(c.folder, c.make);
    std::string problem;
    // Replacing is allowed here, which shows that a folder is refused even then.
    EXPECT_FALSE(set.prepare({"w.ifo"}, true, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(OutputFileTest, TheFirstFailureIsKeptAndTheRestDropped) {
  OutputFile file;
  // Writes to this device fail with ENOSPC, which stands in for a full disk.
  file.adopt(::open("/dev/full", O_WRONLY | O_CLOEXEC), "full");
  file.write("a little");
  EXPECT_TRUE(file.ok()) << "still in the buffer";
  // Too large to join the 8 bytes held, so those are flushed first and fail; the large piece is
  // then dropped unsent.
  file.write(std::string(1 << 20, 'x'));
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(file.error(), ENOSPC);
  EXPECT_FALSE(file.close());
  EXPECT_EQ(write_problem(file.path(), file.error()), "full: cannot write: No space left on device");
}

TEST(OutputFileTest, CopiesFromAnotherFileInTheKernelOrByReads) {
  TempDir dir;
  // Larger than one 262144-byte block, so copying by reads would take two rounds, the second of
  // 37856 bytes.
  const std::string source(300000, 's');
  write_file(dir.file("source"), source);
  const int fd = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  OutputFile file;
  ASSERT_TRUE(file.create(dir.file("copy")));
  // Still buffered when the copy begins, so the final comparison fails unless copy_from() flushes
  // first.
  file.write("head:");
  EXPECT_TRUE(file.copy_from(fd, source.size()));
  file.write(":tail");
  // "head:" and ":tail" are 5 bytes each; the tail is still in the buffer and counts all the same.
  EXPECT_EQ(file.size(), source.size() + 10);
  EXPECT_TRUE(file.close());
  ::close(fd);
  EXPECT_EQ(read_file(dir.file("copy")), "head:" + source + ":tail");
}

}  // namespace
}  // namespace navu::exporter

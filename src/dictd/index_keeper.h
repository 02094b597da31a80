// SPDX-License-Identifier: MIT
// Keeps every database's headword index up to date, on a thread of its
// own: all of them are built when the keeper starts, and one is built
// again when a query sees its file changed (device, inode, size, or the
// time of its last modification or status change, to the nanosecond: a
// rewrite in place that keeps the size and sets the modification time
// back still changes the other). Queries never wait for a build: until an index for
// the file as it is now is ready, they scan. An index is published whole,
// and only when the file looked the same before and after it was built; a
// file that changed meanwhile is indexed again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictd/headword_index.h"
#include "platform/text_file.h"

namespace navu::dictd {

// What stat() tells of a file, as far as a change matters.
struct FileIdentity {
  bool exists = false;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identify_file(const std::string& path);

struct BuiltIndex {
  std::shared_ptr<const HeadwordIndex> index;
  std::string description;  // Shift_JIS, from the preamble (description_of), may be empty
  FileIdentity identity;
  std::chrono::system_clock::time_point built_at;
  std::chrono::milliseconds took{0};
};

class IndexKeeper {
 public:
  // Opens a dictionary file for reading from its start.
  using Opener = std::function<bool(const std::string& path, TextFile* file)>;
  using Reporter = std::function<void(std::string_view message)>;

  IndexKeeper(std::vector<std::string> names, std::vector<std::string> paths, Opener open,
              Reporter report);
  ~IndexKeeper();
  IndexKeeper(const IndexKeeper&) = delete;
  IndexKeeper& operator=(const IndexKeeper&) = delete;

  // Starts the thread, which builds every index in turn.
  void start();

  // What was last published for the database (its index null when the
  // file could not be indexed), or null.
  std::shared_ptr<const BuiltIndex> current(std::size_t database) const;

  // A query found the file so: unless an index of it is there or on its
  // way, one is built.
  void notice(std::size_t database, const FileIdentity& seen);

  // Whether a build for the database is waiting or under way.
  bool pending(std::size_t database) const;

 private:
  void run();
  void build(std::size_t database);

  const std::vector<std::string> names_;
  const std::vector<std::string> paths_;
  const Opener open_;
  const Reporter report_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Read by every query: each behind a lock of its own, not the mutex.
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<const BuiltIndex> built;
  };
  std::unique_ptr<Slot[]> current_;
  std::vector<FileIdentity> wanted_;  // the file as a query last saw it
  std::vector<bool> dirty_;           // a build is waiting
  std::vector<bool> building_;        // a build is under way
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace navu::dictd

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
  // Opens an entry's dictionary file for reading from its start.
  using Opener = std::function<bool(TextFile* file)>;
  using Reporter = std::function<void(std::string_view message)>;

  // One database's index: what was last published for its file, and what
  // is wanted of it. Kept by the keeper while its holders keep it.
  class Entry {
   public:
    Entry(std::string name, std::string path, Opener open)
        : name_(std::move(name)), path_(std::move(path)), open_(std::move(open)) {}
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

   private:
    friend class IndexKeeper;
    const std::string name_;
    const std::string path_;
    const Opener open_;
    // Read by every query: behind a lock of its own, not the keeper's.
    mutable std::mutex slot_mutex_;
    std::shared_ptr<const BuiltIndex> built_;
    // Under the keeper's mutex.
    FileIdentity wanted_;   // the file as a query last saw it
    bool dirty_ = true;     // a build is waiting
    bool building_ = false; // a build is under way
  };

  explicit IndexKeeper(Reporter report);
  ~IndexKeeper();
  IndexKeeper(const IndexKeeper&) = delete;
  IndexKeeper& operator=(const IndexKeeper&) = delete;

  // Starts the thread, which builds every index in turn.
  void start();

  // An index for the file at `path`, which `open` opens, built in turn.
  // Once its holders have let it go, it is built no more and its memory is
  // given back.
  std::shared_ptr<Entry> add(std::string name, std::string path, Opener open);

  // What was last published for the entry (its index null when the file
  // could not be indexed), or null.
  std::shared_ptr<const BuiltIndex> current(const Entry& entry) const;

  // A query found the file so: unless an index of it is there or on its
  // way, one is built.
  void notice(const std::shared_ptr<Entry>& entry, const FileIdentity& seen);

  // Whether a build for the entry is waiting or under way.
  bool pending(const Entry& entry) const;

 private:
  void run();
  void build(const std::shared_ptr<Entry>& entry);

  const Reporter report_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::weak_ptr<Entry>> entries_;  // in the order they came
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace navu::dictd

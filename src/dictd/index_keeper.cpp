// SPDX-License-Identifier: MIT
#include "dictd/index_keeper.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>

#include "dictd/databases.h"
#include "dictd/thread_signals.h"

namespace navu::dictd {
namespace {

// A file that keeps changing under the builder is looked at again after
// this pause, not at once.
constexpr auto kRetryPause = std::chrono::milliseconds(100);

}  // namespace

FileIdentity identify_file(const std::string& path) {
  FileIdentity identity;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return identity;
  identity.exists = true;
  identity.regular = S_ISREG(status.st_mode);
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::int64_t>(status.st_size);
  identity.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                         status.st_mtim.tv_nsec;
  identity.changed_ns = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                        status.st_ctim.tv_nsec;
  return identity;
}

IndexKeeper::IndexKeeper(Reporter report) : report_(std::move(report)) {}

IndexKeeper::~IndexKeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, or run could test its condition, miss the flag and then sleep through
    // the notification. The join below waits for a build under way, its retry pause included.
    stop_.store(true);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IndexKeeper::start() {
  // The thread takes no signals: they are for the server's own handling,
  // which may begin only after this thread started.
  const NoSignalsForNewThreads blocked;
  thread_ = std::thread([this]() { run(); });
}

std::shared_ptr<IndexKeeper::Entry> IndexKeeper::add(std::string name, std::string path,
                                                     Opener open) {
  auto entry = std::make_shared<Entry>(std::move(name), std::move(path), std::move(open));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  wake_.notify_all();
  return entry;
}

std::shared_ptr<const BuiltIndex> IndexKeeper::current(const Entry& entry) const {
  std::lock_guard<std::mutex> lock(entry.slot_mutex_);
  return entry.built_;
}

bool IndexKeeper::pending(const Entry& entry) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entry.dirty_ || entry.building_;
}

void IndexKeeper::notice(const std::shared_ptr<Entry>& entry, const FileIdentity& seen) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<const BuiltIndex> built = current(*entry);
    if (built != nullptr && built->identity == seen) return;
    if (entry->wanted_ == seen && (entry->dirty_ || entry->building_)) return;
    entry->wanted_ = seen;
    entry->dirty_ = true;
  }
  wake_.notify_all();
}

void IndexKeeper::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The first entry still held with a build waiting; those let go leave.
    std::shared_ptr<Entry> next;
    wake_.wait(lock, [&]() {
      if (stop_.load()) return true;
      std::erase_if(entries_, [](const std::weak_ptr<Entry>& e) { return e.expired(); });
      for (const std::weak_ptr<Entry>& held : entries_) {
        std::shared_ptr<Entry> entry = held.lock();
        if (entry != nullptr && entry->dirty_) {
          next = std::move(entry);
          return true;
        }
      }
      return false;
    });
    if (stop_.load()) return;
    next->dirty_ = false;
    next->building_ = true;
    lock.unlock();
    build(next);
    lock.lock();
    next->building_ = false;
    // Let go without the lock: this may be the entry's last holder, whose
    // index is given back then.
    lock.unlock();
    next.reset();
    lock.lock();
  }
}

void IndexKeeper::build(const std::shared_ptr<Entry>& entry) {
  const std::string& path = entry->path();
  const auto started = std::chrono::steady_clock::now();
  const FileIdentity before = identify_file(path);
  std::unique_ptr<HeadwordIndex> index;
  std::string description;
  if (before.regular) {
    auto file = std::make_unique<TextFile>();
    std::vector<std::string> preamble;
    if (entry->open_(file.get()) && read_preamble(file.get(), &preamble)) {
      description = std::string(description_of(preamble, ""));
      close_text_file(file.get());
      if (entry->open_(file.get())) index = HeadwordIndex::build(file.get(), &stop_);
    }
    close_text_file(file.get());
  }
  if (stop_.load()) return;
  const FileIdentity after = identify_file(path);
  if (!(before == after)) {
    // Changed while it was read: again, once it has settled a little.
    std::this_thread::sleep_for(kRetryPause);
    std::lock_guard<std::mutex> lock(mutex_);
    entry->wanted_ = after;
    entry->dirty_ = true;
    return;
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  auto built = std::make_shared<BuiltIndex>();
  built->identity = before;
  built->description = std::move(description);
  built->built_at = std::chrono::system_clock::now();
  built->took = took;
  // Published before it is told of, so that whoever reads the report finds
  // it in use.
  std::string report;
  if (index == nullptr) {
    // Published all the same, without an index: a file that cannot be
    // indexed as it is now is not tried again until it changes.
    if (before.regular) report = entry->name() + ": " + path + " could not be indexed; it is searched whole";
  } else {
    report = entry->name() + ": " + std::to_string(index->size()) + " headwords indexed in " +
             std::to_string(took.count()) + " ms (" + std::to_string(index->memory() / 1024) + " KiB)";
    built->index = std::move(index);
  }
  {
    std::lock_guard<std::mutex> lock(entry->slot_mutex_);
    entry->built_ = std::move(built);
  }
  // What the build took from the allocator on the way goes back to the
  // system, and so does an index let go just now (whose own pages went
  // back already).
  ::malloc_trim(0);
  if (!report.empty()) report_(report);
}

}  // namespace navu::dictd

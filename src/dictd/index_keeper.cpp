// SPDX-License-Identifier: MIT
#include "dictd/index_keeper.h"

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

IndexKeeper::IndexKeeper(std::vector<std::string> names, std::vector<std::string> paths,
                         Opener open, Reporter report)
    : names_(std::move(names)),
      paths_(std::move(paths)),
      open_(std::move(open)),
      report_(std::move(report)),
      current_(std::make_unique<Slot[]>(paths_.size())),
      wanted_(paths_.size()),
      dirty_(paths_.size(), true),
      building_(paths_.size(), false) {}

IndexKeeper::~IndexKeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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

std::shared_ptr<const BuiltIndex> IndexKeeper::current(std::size_t database) const {
  std::lock_guard<std::mutex> lock(current_[database].mutex);
  return current_[database].built;
}

bool IndexKeeper::pending(std::size_t database) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dirty_[database] || building_[database];
}

void IndexKeeper::notice(std::size_t database, const FileIdentity& seen) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<const BuiltIndex> built = current(database);
    if (built != nullptr && built->identity == seen) return;
    if (wanted_[database] == seen && (dirty_[database] || building_[database])) return;
    wanted_[database] = seen;
    dirty_[database] = true;
  }
  wake_.notify_all();
}

void IndexKeeper::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this]() {
      return stop_.load() || std::find(dirty_.begin(), dirty_.end(), true) != dirty_.end();
    });
    if (stop_.load()) return;
    const std::size_t database =
        static_cast<std::size_t>(std::find(dirty_.begin(), dirty_.end(), true) - dirty_.begin());
    dirty_[database] = false;
    building_[database] = true;
    lock.unlock();
    build(database);
    lock.lock();
    building_[database] = false;
  }
}

void IndexKeeper::build(std::size_t database) {
  const std::string& path = paths_[database];
  const auto started = std::chrono::steady_clock::now();
  const FileIdentity before = identify_file(path);
  std::unique_ptr<HeadwordIndex> index;
  std::string description;
  if (before.regular) {
    auto file = std::make_unique<TextFile>();
    std::vector<std::string> preamble;
    if (open_(path, file.get()) && read_preamble(file.get(), &preamble)) {
      description = std::string(description_of(preamble, ""));
      close_text_file(file.get());
      if (open_(path, file.get())) index = HeadwordIndex::build(file.get(), &stop_);
    }
    close_text_file(file.get());
  }
  if (stop_.load()) return;
  const FileIdentity after = identify_file(path);
  if (!(before == after)) {
    // Changed while it was read: again, once it has settled a little.
    std::this_thread::sleep_for(kRetryPause);
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_[database] = after;
    dirty_[database] = true;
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
    if (before.regular) report = names_[database] + ": " + path + " could not be indexed; it is searched whole";
  } else {
    report = names_[database] + ": " + std::to_string(index->size()) + " headwords indexed in " +
             std::to_string(took.count()) + " ms (" + std::to_string(index->memory() / 1024) + " KiB)";
    built->index = std::move(index);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::lock_guard<std::mutex> slot(current_[database].mutex);
    current_[database].built = std::move(built);
  }
  if (!report.empty()) report_(report);
}

}  // namespace navu::dictd

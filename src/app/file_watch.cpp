/*
 * Polls a list of paths every 200 ms on a thread of its own. Each look is a text record of every
 * path's type, size and last-write time. The callback fires when a look differs from the one last
 * taken in and has stayed the same over two looks in a row. Watch swaps the paths and that
 * baseline under the mutex. The destructor sets stopping_, wakes the thread and joins it, so no
 * callback runs once destruction returns.
 */
#include "app/file_watch.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tusk::app {

namespace {

namespace fs = std::filesystem;

// How often the files are looked at.
constexpr std::chrono::milliseconds kLookEvery{200};

}  // namespace

FileWatch::FileWatch(std::vector<std::string> paths, std::string seen, Changed changed)
    : changed_(std::move(changed)), paths_(std::move(paths)), seen_(std::move(seen)) {
  thread_ = std::thread([this] { Run(); });
}

FileWatch::~FileWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FileWatch::Watch(std::vector<std::string> paths, std::string seen) {
  const std::lock_guard<std::mutex> lock(mutex_);
  paths_ = std::move(paths);
  seen_ = std::move(seen);
}

std::string FileWatch::Look(const std::vector<std::string>& paths) {
  std::string look;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    look += path + '\n';
    // A path that cannot be read is recorded the same as one that does not exist.
    if (ec || !fs::exists(status)) {
      look += "absent\n";
      continue;
    }
    // Anything other than a regular file is given a size of 0.
    const auto size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    const auto when = fs::last_write_time(path, ec).time_since_epoch().count();
    look += std::to_string(static_cast<int>(status.type())) + ' ' + std::to_string(size) + ' ' + std::to_string(when) +
            '\n';
  }
  return look;
}

void FileWatch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::string last;  // the look before this one, when it differed from what was taken in
  while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
    const std::vector<std::string> paths = paths_;
    // The files are looked at without the lock held, so Watch is not blocked while the disk is
    // read.
    lock.unlock();
    std::string now = Look(paths);
    lock.lock();
    if (stopping_) break;
    // If the paths were swapped during the look, the look is thrown away. A look equal to the
    // baseline also clears any change that was pending.
    if (paths != paths_ || now == seen_) {
      last.clear();
      continue;
    }
    // A change: taken in once it has held for one look.
    if (now != last) {
      last = std::move(now);
      continue;
    }
    seen_ = std::move(now);
    last.clear();
    // The lock is released before calling out, so the callback may itself call Watch without
    // deadlocking.
    lock.unlock();
    changed_(*this);
    lock.lock();
  }
}

}  // namespace tusk::app

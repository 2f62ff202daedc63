#pragma once
// Watching files for changes (--watch): a thread of its own looks at them a few times
// a second (their size, time of change and kind, and whether they are there at all)
// and, once a change has held for one look more (so that a file being written is not
// taken half way), tells the caller, on that thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tusk::app {

class FileWatch {
 public:
  // Starts watching `paths`, which stood as `seen` (Look) when they were read: a
  // change since is a change too. `changed` runs on the watch's thread after each
  // change (and may call Watch).
  using Changed = std::function<void(FileWatch& watch)>;
  FileWatch(std::vector<std::string> paths, std::string seen, Changed changed);
  // Stops watching (waits for a `changed` that runs to return).
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches `paths` from now on, as they stood when read (`seen`); any thread,
  // `changed` included.
  void Watch(std::vector<std::string> paths, std::string seen);

  // How the files stand: one text that differs whenever one of them has changed.
  static std::string Look(const std::vector<std::string>& paths);

 private:
  void Run();

  Changed changed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::string> paths_;  // guarded by mutex_
  std::string seen_;                // how they stood when last taken in; guarded by mutex_
  std::thread thread_;
};

}  // namespace tusk::app

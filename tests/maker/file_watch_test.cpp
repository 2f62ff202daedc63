// The watch --watch keeps on the show's files.
#include "app/file_watch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "support/test_support.h"

namespace tusk::testing {
namespace {

namespace fs = std::filesystem;

TEST(FileWatch, ALookTellsAFileThereFromOneAbsentAndOneRewrittenFromItsOldSelf) {
  TempDir dir;
  const std::vector<std::string> paths = {(dir / "a.png").string(), (dir / "b.png").string()};
  const std::string none = app::FileWatch::Look(paths);
  EXPECT_EQ(app::FileWatch::Look(paths), none);
  WriteFile(dir / "a.png", {1, 2, 3});
  const std::string one = app::FileWatch::Look(paths);
  EXPECT_NE(one, none);
  WriteFile(dir / "a.png", {1, 2, 3, 4});
  EXPECT_NE(app::FileWatch::Look(paths), one);
  fs::remove(dir / "a.png");
  EXPECT_EQ(app::FileWatch::Look(paths), none);
}

// The watch's news, as it comes (on the watch's thread).
struct News {
  std::mutex mutex;
  std::condition_variable came;
  int changes = 0;
  void Tell() {
    const std::lock_guard<std::mutex> lock(mutex);
    ++changes;
    came.notify_all();
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    came.wait(lock, [&] { return changes >= count; });
  }
};

TEST(FileWatch, AChangeSinceTheFilesWereReadIsToldAndFilesWatchedAnewFromHowTheyStood) {
  TempDir dir;
  const std::vector<std::string> a = {(dir / "a.png").string()};
  WriteFile(dir / "a.png", {1});
  const std::string read = app::FileWatch::Look(a);
  // Changed after it was read, before the watch began: a change all the same.
  WriteFile(dir / "a.png", {1, 2});
  News news;
  app::FileWatch watch(a, read, [&news, &dir](app::FileWatch& watching) {
    // A change may name other files to watch from then on: b.png as it stands then.
    const std::vector<std::string> both = {(dir / "a.png").string(), (dir / "b.png").string()};
    watching.Watch(both, app::FileWatch::Look(both));
    news.Tell();
  });
  news.WaitFor(1);
  WriteFile(dir / "b.png", {1, 2, 3});
  news.WaitFor(2);
  const std::lock_guard<std::mutex> lock(news.mutex);
  EXPECT_EQ(news.changes, 2);
}

}  // namespace
}  // namespace tusk::testing

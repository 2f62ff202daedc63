// Files by identity: however a path is spelled, through whatever links, the file it
// names, and where a file written there lands.
#include "platform/os/file_identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

namespace fs = std::filesystem;

// The hard link, the symlink and the "./" and "sub/.." spellings all reach a.png's file. b.png,
// with the same content, is another file, and a missing path matches nothing, not even itself.
TEST(FileIdentity, OneFileByAnyNameOrLink) {
  testing::TempDir dir;
  fs::create_directory(dir / "sub");
  testing::WriteFile(dir / "a.png", {'a'});
  testing::WriteFile(dir / "b.png", {'a'});
  fs::create_hard_link(dir / "a.png", dir / "hard.png");
  fs::create_symlink("a.png", dir / "soft.png");
  const std::string a = (dir / "a.png").string();
  for (const std::string& same : {(dir / "./a.png").string(), (dir / "sub/../a.png").string(),
                                  (dir / "hard.png").string(), (dir / "soft.png").string()}) {
    EXPECT_TRUE(SameFile(a, same)) << same;
  }
  EXPECT_FALSE(SameFile(a, (dir / "b.png").string())) << "the same bytes are not the same file";
  EXPECT_FALSE(SameFile(a, (dir / "none.png").string()));
  EXPECT_FALSE(SameFile((dir / "none.png").string(), (dir / "none.png").string())) << "nothing is no file";
}

// FindLanding splits a path into the folder and the name where a write would create the file.
// link.png is a dangling symlink to sub/new.png, so a write through it lands in sub as new.png.
TEST(FileIdentity, WhereAFileWrittenLands) {
  testing::TempDir dir;
  fs::create_directory(dir / "sub");
  fs::create_symlink("sub", dir / "to-sub");
  fs::create_symlink("sub/new.png", dir / "link.png");
  testing::WriteFile(dir / "file.txt", {'x'});
  Landing first;
  int error = 0;
  ASSERT_TRUE(FindLanding((dir / "sub/new.png").string(), first, error)) << error;
  EXPECT_EQ(first.name, "new.png");
  EXPECT_EQ(first.folder, (dir / "sub/").string());
  // Nothing is there yet: the same landing by any spelling, through a link to the
  // folder, or through a link that names it.
  for (const std::string& same : {(dir / "sub/./new.png").string(), (dir / "to-sub/new.png").string(),
                                  (dir / "link.png").string(), (dir / "sub/../sub/new.png").string()}) {
    Landing other;
    ASSERT_TRUE(FindLanding(same, other, error)) << same;
    // Every spelling must compare equal even though new.png does not exist yet.
    EXPECT_TRUE(other == first) << same;
  }
  Landing elsewhere;
  ASSERT_TRUE(FindLanding((dir / "new.png").string(), elsewhere, error));
  EXPECT_FALSE(elsewhere == first);

  Landing missing;
  // A missing folder fails with ENOENT but still fills folder with the path that was looked for,
  // ending in '/'. A regular file in the folder's place gives ENOTDIR.
  EXPECT_FALSE(FindLanding((dir / "nope/a.png").string(), missing, error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(missing.folder, (dir / "nope/").string());
  EXPECT_FALSE(FindLanding((dir / "file.txt/a.png").string(), missing, error));
  EXPECT_EQ(error, ENOTDIR);

  // FolderWritable takes a folder path ending in '/', the same form as Landing::folder.
  EXPECT_TRUE(FolderWritable(dir.Path().string() + "/", error));
  EXPECT_FALSE(FolderWritable((dir / "nope/").string(), error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace tusk::platform

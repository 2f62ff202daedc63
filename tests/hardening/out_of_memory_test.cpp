// Running out of memory, in tusk and in tusk-vol, is said as such on standard error
// and ends with status 5: never a crash, and never taken for a bad file. The system
// is made to refuse memory with a limit on the program's data, or by an allocator
// preloaded to refuse blocks of given sizes (under the sanitizers the allocator is
// their own, so these run in the normal build only).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// Room for either program to start and work, far from room for what is asked below.
constexpr uint64_t kDataLimit = 100 * kMiB;

#ifdef TUSK_SANITIZED_BUILD
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
constexpr char kSanitizersSkip[] = "the sanitizers reserve memory of their own; run in the normal build";

TEST(OutOfMemory, TuskSaysSoWithItsOwnStatus) {
  if (kSanitizedBuild) GTEST_SKIP() << kSanitizersSkip;
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  // A module file the program may read (below its largest) but has no memory for.
  testing::WriteFile(dir / "big.xm", {});
  fs::resize_file(dir / "big.xm", 200 * kMiB);
  RunOptions options;
  options.data_limit = kDataLimit;
  const RunResult r = RunTusk(dir, {"--display=headless", "--music", "big.xm"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "") << "before anything else happens";
  EXPECT_EQ(r.err, "tusk: out of memory; nothing more can be done\n");
}

#ifdef TUSK_REFUSED_BLOCKS_LIBRARY
// tusk-vol asks for little memory (a picture of any size but its entry's is refused
// from its head), so the system is made to refuse the very blocks it asks for while
// it builds: the volume being put together, or the window through which zlib, inside
// libpng, inflates a picture's pixels.
TEST(OutOfMemory, TuskVolSaysSoWithItsOwnStatusAndWritesNothing) {
  testing::TempDir dir;
  RunOptions extract;
  extract.program = TuskVolBinary();
  const RunResult unpacked = RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, extract);
  ASSERT_EQ(unpacked.status, 0) << Describe(unpacked);
  const struct {
    const char* where;
    const char* refused;  // sizes of the blocks refused, in bytes
  } cases[] = {
      {"the volume put together", "262144-"},
      {"zlib's window inside libpng", "32768-32768"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    RunOptions options;
    options.program = TuskVolBinary();
    options.prefix = {"env", std::string("LD_PRELOAD=") + TUSK_REFUSED_BLOCKS_LIBRARY,
                      std::string("TUSK_REFUSED_BLOCKS=") + c.refused};
    const RunResult r = RunTusk(dir, {"build", "art", "-o", "new.vol"}, options);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "tusk-vol: out of memory; nothing more can be done\n");
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "art" || name == ".stdout" || name == ".stderr") << "written: " << name;
    }
  }
  // Never taken for a bad file: with its memory the same files build.
  const RunResult built = RunTusk(dir, {"build", "art", "-o", "new.vol"}, extract);
  EXPECT_EQ(built.status, 0) << Describe(built);
  EXPECT_EQ(testing::ReadFile(dir / "new.vol"), testing::ReadFile(fs::path(testing::BuildDir()) / "tusk.vol"));
}

// import's decoders do not all say so when memory is refused them (the JPEG decoder
// gives "Operation not permitted" when the room for its picture is refused): out of
// memory is said as such all the same, and the same image imports with its memory.
TEST(OutOfMemory, TuskVolImportSaysSoInEveryDecoder) {
  if (!testing::HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the image";
  testing::TempDir dir;
  RunOptions plain;
  plain.program = TuskVolBinary();
  ASSERT_EQ(RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, plain).status, 0);
  ASSERT_EQ(testing::RunCommandIn(dir,
                                  "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=4000x3000 "
                                  "-frames:v 1 photo.jpg && ffmpeg -nostdin -loglevel error -i photo.jpg photo.png")
                .status,
            0);
  const auto before = testing::ReadFile(dir / "art" / "volume.txt");
  const struct {
    const char* image;
    const char* refused;  // sizes of the blocks refused, in bytes
  } cases[] = {
      {"photo.jpg", "4000000-"},     // the decoded picture's planes, in the JPEG decoder
      {"photo.png", "32768-32768"},  // zlib's window, inflating the PNG's pixel data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " with blocks of " + c.refused + " bytes refused");
    RunOptions options = plain;
    options.prefix = {"env", std::string("LD_PRELOAD=") + TUSK_REFUSED_BLOCKS_LIBRARY,
                      std::string("TUSK_REFUSED_BLOCKS=") + c.refused};
    const RunResult r = RunTusk(dir, {"import", c.image, "4", "art"}, options);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "tusk-vol: out of memory; nothing more can be done\n");
    EXPECT_EQ(testing::ReadFile(dir / "art" / "volume.txt"), before);
  }
  const RunResult imported = RunTusk(dir, {"import", "photo.jpg", "4", "art"}, plain);
  EXPECT_EQ(imported.status, 0) << Describe(imported);
}
#endif

// Under a limit on its memory, a sound photo too large for it is out of memory, and
// a tiny file declaring a huge picture is refused as damaged from its head, before any
// room is made for it.
TEST(OutOfMemory, TuskVolImportUnderALimitTellsALargePhotoFromADamagedFile) {
  if (kSanitizedBuild) GTEST_SKIP() << kSanitizersSkip;
  if (!testing::HaveProgram("ffmpeg")) GTEST_SKIP() << "the ffmpeg program makes the image";
  testing::TempDir dir;
  RunOptions options;
  options.program = TuskVolBinary();
  ASSERT_EQ(RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, options).status, 0);
  ASSERT_EQ(testing::RunCommandIn(dir,
                                  "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=6000x4500 "
                                  "-frames:v 1 photo.jpg")
                .status,
            0);
  // A progressive JPEG's head declaring 8192 x 8192 pixels, cut to 3 KB.
  std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  cut.resize(cut.size() + 64, 1);
  const std::vector<uint8_t> frame = {0xFF, 0xC2, 0, 17, 8, 0x20, 0, 0x20, 0, 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0};
  const std::vector<uint8_t> tables = {0xFF, 0xC4, 0, 20, 0, 1};  // one code, of one bit
  const std::vector<uint8_t> scan = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0};
  cut.insert(cut.end(), frame.begin(), frame.end());
  cut.insert(cut.end(), tables.begin(), tables.end());
  cut.resize(cut.size() + 16, 0);
  cut.insert(cut.end(), scan.begin(), scan.end());
  cut.resize(3 << 10, 0);
  testing::WriteFile(dir / "cut.jpg", cut);
  options.data_limit = kDataLimit;
  const RunResult large = RunTusk(dir, {"import", "photo.jpg", "4", "art"}, options);
  ASSERT_TRUE(large.exited) << Describe(large);
  EXPECT_EQ(large.status, 5);
  EXPECT_EQ(large.err, "tusk-vol: out of memory; nothing more can be done\n");
  const RunResult damaged = RunTusk(dir, {"import", "cut.jpg", "4", "art"}, options);
  ASSERT_TRUE(damaged.exited) << Describe(damaged);
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err, "tusk-vol import: cut.jpg is damaged: it ends inside its picture data (cut short?)\n");
  EXPECT_LT(damaged.peak_rss_kb, 64 * 1024) << "no room made for its pixels";
}

}  // namespace
}  // namespace tusk::hardening

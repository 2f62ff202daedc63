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
#endif

}  // namespace
}  // namespace tusk::hardening

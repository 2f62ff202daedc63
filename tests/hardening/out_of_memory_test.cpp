// Running out of memory, in tusk and in tusk-vol, is said as such on standard error
// and ends with status 5: never a crash, and never taken for a bad file. The system
// is made to refuse memory with a limit on the program's data (under the sanitizers
// the allocator's own reserve makes that limit meaningless, so these run in the normal
// build only).
#include <gtest/gtest.h>
#include <zlib.h>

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

// A PNG chunk: length, type, data, CRC over type and data.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const auto size = static_cast<uint32_t>(data.size());
  for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(size >> shift));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const auto crc = static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
  for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(crc >> shift));
}

// A paletted PNG declaring 16384 x 16384 pixels (256 MiB of indices), in a file large
// enough that such a picture could be in it.
std::vector<uint8_t> HugePicturePng() {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AppendChunk(png, "IHDR", {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 3, 0, 0, 0});
  AppendChunk(png, "PLTE", {0, 0, 0});
  AppendChunk(png, "IDAT", std::vector<uint8_t>(300000, 0));
  AppendChunk(png, "IEND", {});
  return png;
}

TEST(OutOfMemory, TuskVolSaysSoWithItsOwnStatusAndWritesNothing) {
  if (kSanitizedBuild) GTEST_SKIP() << kSanitizersSkip;
  testing::TempDir dir;
  RunOptions extract;
  extract.program = TuskVolBinary();
  const RunResult unpacked = RunTusk(dir, {"extract", testing::BuildDir() + "/tusk.vol", "art"}, extract);
  ASSERT_EQ(unpacked.status, 0) << Describe(unpacked);
  testing::WriteFile(dir / "art" / "04-closing.png", HugePicturePng());
  RunOptions options;
  options.program = TuskVolBinary();
  options.data_limit = kDataLimit;
  const RunResult r = RunTusk(dir, {"build", "art", "-o", "new.vol"}, options);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "tusk-vol: out of memory; nothing more can be done\n");
  EXPECT_FALSE(fs::exists(dir / "new.vol"));
  // Without the limit the same file is only a damaged picture.
  RunOptions unlimited;
  unlimited.program = TuskVolBinary();
  const RunResult damaged = RunTusk(dir, {"build", "art", "-o", "new.vol"}, unlimited);
  EXPECT_EQ(damaged.status, 1) << Describe(damaged);
  EXPECT_EQ(damaged.err.find("out of memory"), std::string::npos) << damaged.err;
}

}  // namespace
}  // namespace tusk::hardening

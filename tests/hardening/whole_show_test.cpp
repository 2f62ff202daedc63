// The whole show, headless, to its end: over a volume built here, and over the
// default volume the build makes, when there is one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hardening/tusk_process.h"
#include "support/test_support.h"

namespace tusk::hardening {
namespace {

void ExpectCompleteShow(const RunResult& r) {
  // For the record (no bound is held here): the peak resident size of a whole show.
  ::testing::Test::RecordProperty("peak_rss_kb", std::to_string(r.peak_rss_kb));
  std::printf("peak resident size: %ld kB\n", r.peak_rss_kb);
  ASSERT_TRUE(r.exited) << Describe(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kStartUpMessages);
  EXPECT_EQ(r.err, "");
}

TEST(WholeShow, PlaysToItsEndOverTheTestVolume) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tusk.vol", testing::BuildTestVolume());
  ExpectCompleteShow(RunTusk(dir, {"--display=headless"}));
}

TEST(WholeShow, PlaysToItsEndOverTheDefaultVolume) {
  const char* build = std::getenv("TUSK_BUILD_DIR");
  if (build == nullptr || !std::filesystem::is_regular_file(std::filesystem::path(build) / "tusk.vol")) {
    GTEST_SKIP() << "this build has made no default tusk.vol";
  }
  testing::TempDir dir;
  ExpectCompleteShow(RunTusk(dir, {"--display=headless", "--data", build}));
}

}  // namespace
}  // namespace tusk::hardening

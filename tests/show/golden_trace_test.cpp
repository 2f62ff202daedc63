// The whole show over the default data, held against a committed trace: any change
// to what is shown, or when, names the first retrace where it differs.
//
// After a change meant to alter the pictures, make the trace anew:
//   build/tools/show_trace/show-trace build/tusk.vol > tests/golden/whole_show.trace
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "show/show_trace.h"
#include "support/test_support.h"

namespace tusk::app {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GoldenTrace, TheWholeShowOverTheDefaultDataMatchesTheCommittedTrace) {
  const std::filesystem::path build = testing::BuildDir();
  const std::filesystem::path volume = build / "tusk.vol";
  ASSERT_TRUE(std::filesystem::is_regular_file(volume)) << "the build makes the default volume";
  const std::string expected = ReadText(TUSK_GOLDEN_TRACE);
  ASSERT_FALSE(expected.empty()) << TUSK_GOLDEN_TRACE;

  machine::MemoryFiles files;
  files.Put("tusk.vol", testing::ReadFile(volume));
  const std::string actual = TraceShow({files, "tusk.vol"});
  EXPECT_EQ(TraceDifference(expected, actual), "");
}

TEST(GoldenTrace, ADifferenceNamesTheFirstRetraceWhereTheTracesPart) {
  const std::string a = "0 text 1111111111111111\n70 graphics 2222222222222222\n140 graphics 3333333333333333\n";
  EXPECT_EQ(TraceDifference(a, a), "");
  const std::string b = "0 text 1111111111111111\n70 graphics 2222222222222223\n140 graphics 4444444444444444\n";
  const std::string why = TraceDifference(a, b);
  EXPECT_NE(why.find("retrace 70 "), std::string::npos) << why;
  // A trace that stops early parts where it stops.
  const std::string shorter = "0 text 1111111111111111\n70 graphics 2222222222222222\n";
  EXPECT_NE(TraceDifference(a, shorter).find("retrace 140 "), std::string::npos);
}

TEST(GoldenTrace, SamplesEverySceneStartAndEverySeventiethRetraceOfATestVolume) {
  machine::MemoryFiles files;
  files.Put("tusk.vol", testing::BuildTestVolume());
  const std::string trace = TraceShow({files, "tusk.vol"});
  std::istringstream in(trace);
  size_t scenes = 0;
  size_t samples = 0;
  std::string last;
  for (std::string line; std::getline(in, line); last = line) {
    if (line.find(" begins ") != std::string::npos) ++scenes;
    else if (line.find(" end") == std::string::npos) {
      ++samples;
      EXPECT_EQ(std::stoull(line) % kTraceEveryRetraces, 0u) << line;
    }
  }
  EXPECT_EQ(scenes, kSceneCount);
  ASSERT_NE(last.find(" end"), std::string::npos);
  EXPECT_EQ(samples, std::stoull(last) / kTraceEveryRetraces + 1) << "retrace 0 to the end";
  // The same show gives the same trace.
  EXPECT_EQ(TraceShow({files, "tusk.vol"}), trace);
}

}  // namespace
}  // namespace tusk::app

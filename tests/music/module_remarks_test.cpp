// What is said about a module that plays but is not sound: an XM file that ends
// before its patterns and samples do, and libopenmpt's warnings, as one line.
#include "music/module_remarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/file_read.h"
#include "music/module_renderer.h"
#include "music_fixtures.h"

namespace tusk::music {
namespace {

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
  return {bytes.begin(), bytes.begin() + size};
}

// Cut anywhere from its song header to its last byte, an XM file is said to end in
// its patterns, then in its instruments' headers or their samples' data, as they take
// turns in the file; whole, or with more after it, nothing is said.
TEST(XmCutShort, SaysWhereInTheModuleTheFileEnds) {
  const std::vector<uint8_t>& whole = testing::ShortModule();
  EXPECT_EQ(XmCutShort(whole), "");
  std::vector<uint8_t> longer = whole;
  longer.insert(longer.end(), 100, 0);
  EXPECT_EQ(XmCutShort(longer), "");
  std::vector<std::string> places;  // where each cut ends, the repeats left out
  for (size_t size = 80; size < whole.size(); size += size < 2000 ? 7 : 997) {
    const std::string said = XmCutShort(Cut(whole, size));
    const std::string prefix = "the file ends after " + std::to_string(size) + " bytes, inside ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << size << ": " << said;
    ASSERT_NE(said.find(';'), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.find(';')), "; what is missing plays silent");
    const std::string where = said.substr(prefix.size(), said.find(';') - prefix.size());
    if (places.empty() || places.back() != where) places.push_back(where);
  }
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places[0], "its patterns");
  for (size_t i = 1; i < places.size(); ++i) {
    EXPECT_EQ(places[i], i % 2 == 1 ? "its instruments" : "its samples") << i;
  }
  EXPECT_EQ(XmCutShort(Cut(whole, whole.size() - 1)), "the file ends after " + std::to_string(whole.size() - 1) +
                                                          " bytes, inside its samples; what is missing "
                                                          "plays silent");

  // Not an XM of the version trackers write: nothing to say here.
  EXPECT_EQ(XmCutShort(std::vector<uint8_t>(5000, 'x')), "");
  EXPECT_EQ(XmCutShort(Cut(whole, 79)), "");
  std::vector<uint8_t> older = Cut(whole, 4000);
  older[58] = 0x02;
  EXPECT_EQ(XmCutShort(older), "");
}

TEST(LoaderWarnings, KeepsWarningsAndErrorsEachOnALineOfItsOwnMadeHarmless) {
  const std::string log =
      "warning: first\ninfo: not one\nerror: second\nnotify: nor this\n"
      "warning: sample \x1B[31mred\x7F\n\nwarning: " +
      std::string(300, 'w') + "\nwarning: ";
  const std::vector<std::string> expected = {"first", "second", "sample ?[31mred?", std::string(200, 'w')};
  EXPECT_EQ(LoaderWarnings(log), expected);
  EXPECT_TRUE(LoaderWarnings("").empty());
}

TEST(SummariseRemarks, GivesTheFirstAndHowManyMore) {
  EXPECT_EQ(SummariseRemarks({}), "");
  EXPECT_EQ(SummariseRemarks({"one"}), "one");
  EXPECT_EQ(SummariseRemarks({"one", "two"}), "one (and 1 more)");
  EXPECT_EQ(SummariseRemarks({"one", "two", "three"}), "one (and 2 more)");
}

// LoadModuleFile reads and checks the file as before, and gives the one line.
TEST(LoadModuleFile, GivesOneRemarkLineForAModuleThatPlaysButIsNotSound) {
  const std::vector<uint8_t>& odd = testing::ModuleWithAnUnsupportedSample();
  const std::vector<uint8_t> cut = Cut(testing::ShortModule(), testing::ShortModule().size() - 10);
  const std::vector<uint8_t> both = Cut(odd, odd.size() - 1000);
  machine::MemoryFiles files;
  files.Put("sound.xm", testing::ShortModule());
  files.Put("odd.xm", odd);
  files.Put("cut.xm", cut);
  files.Put("both.xm", both);
  const std::pair<const char*, std::string> cases[] = {
      {"sound.xm", ""},
      {"odd.xm", testing::kUnsupportedSampleWarning},
      {"cut.xm", XmCutShort(cut)},
      {"both.xm", XmCutShort(both) + " (and 1 more)"},
  };
  for (const auto& [name, remark] : cases) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    std::string error;
    std::string remarks = "stale";
    ASSERT_TRUE(LoadModuleFile(files, name, bytes, error, &remarks)) << error;
    EXPECT_EQ(remarks, remark);
    EXPECT_EQ(remarks.find('\n'), std::string::npos);
  }
  EXPECT_NE(XmCutShort(cut), "");
  EXPECT_NE(XmCutShort(both).find("inside its samples"), std::string::npos);
}

}  // namespace
}  // namespace tusk::music

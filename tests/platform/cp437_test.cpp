#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_support.h"

namespace tusk::platform {
namespace {

struct Known {
  uint8_t byte;
  char32_t character;
};
// Characters of the code page that the screens rely on, and a few from each range.
constexpr Known kKnown[] = {
    {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'},
    {0xB4, U'\u2524'}, {0xB8, U'\u2555'}, {0xC0, U'\u2514'}, {0xC3, U'\u251C'}, {0xC4, U'\u2500'}, {0xCD, U'\u2550'},
    {0xD5, U'\u2552'}, {0xD9, U'\u2518'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, IconvGivesTheCodePagesCharacters) {
  Cp437Map map;
  std::string error;
  ASSERT_TRUE(ReadCp437FromIconv(map, error)) << error;
  for (const Known& k : kKnown) EXPECT_EQ(map.unicode[k.byte], k.character) << std::hex << int{k.byte};
  // The converter keeps the control positions as controls.
  EXPECT_EQ(map.unicode[0x01], U'\u0001');
  EXPECT_EQ(map.unicode[0x7F], U'\u007F');
}

TEST(Cp437, TheProgramsMapHasTheVgaDingbatsAndNoControls) {
  const Cp437Map& map = Cp437();
  for (const Known& k : kKnown) EXPECT_EQ(Cp437ToUnicode(k.byte), k.character) << std::hex << int{k.byte};
  EXPECT_EQ(map.unicode[0x00], U'\0') << "byte 0 shows blank";
  EXPECT_EQ(map.unicode[0x01], U'\u263A');
  EXPECT_EQ(map.unicode[0x0D], U'\u266A');
  EXPECT_EQ(map.unicode[0x1F], U'\u25BC');
  EXPECT_EQ(map.unicode[0x7F], U'\u2302');
  // Every other byte has its own character.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t c = map.unicode[static_cast<size_t>(b)];
    EXPECT_FALSE(IsControlCharacter(c)) << b;
    EXPECT_NE(c, U'\0') << b;
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, ATableFillsOnlyWhatIsBlankOrAControl) {
  testing::TempDir dir;
  const std::string table =
      "# a comment\n"
      "0x00\tU+0000\n"         // a control stays out
      "0x01\tU+263a U+263b\n"  // the first character of the line counts
      "0x02 U+263B\r\n"
      "0x20-0x7e idem\n"  // ranges are not needed
      "0x41\tU+0391\n"    // already known from the converter: kept
      "0x7f\tU+2302\n"
      "nonsense\n"
      "0x1ff\tU+0041\n";  // no such byte
  const std::string text = table;
  testing::WriteFile(dir / "t.sfm", std::vector<uint8_t>(text.begin(), text.end()));
  Cp437Map map;
  std::string error;
  ASSERT_TRUE(ReadCp437FromIconv(map, error)) << error;
  ASSERT_TRUE(CompleteCp437FromTable((dir / "t.sfm").string(), map, error)) << error;
  EXPECT_EQ(map.unicode[0x00], U'\0');
  EXPECT_EQ(map.unicode[0x01], U'\u263A');
  EXPECT_EQ(map.unicode[0x02], U'\u263B');
  EXPECT_EQ(map.unicode[0x03], U'\u0003') << "no line for it";
  EXPECT_EQ(map.unicode[0x41], U'A');
  EXPECT_EQ(map.unicode[0x7F], U'\u2302');
  EXPECT_NE(map.source.find("t.sfm"), std::string::npos);

  // An empty map takes everything the table has.
  Cp437Map empty;
  ASSERT_TRUE(CompleteCp437FromTable((dir / "t.sfm").string(), empty, error));
  EXPECT_EQ(empty.unicode[0x41], U'\u0391');
  EXPECT_EQ(empty.unicode[0x42], U'\0');
}

TEST(Cp437, AMissingOrEmptyTableIsAFailureThatChangesNothing) {
  testing::TempDir dir;
  testing::WriteFile(dir / "empty.sfm", {'#', '\n'});
  for (const std::string name : {"missing.sfm", "empty.sfm"}) {
    Cp437Map map;
    map.unicode[1] = 1;
    std::string error;
    EXPECT_FALSE(CompleteCp437FromTable((dir / name).string(), map, error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(map.unicode[1], 1u);
  }
}

TEST(Cp437, TheConsoleDataTableAgreesWithIconv) {
  // Two independent sources of the code page name the same printable characters,
  // except at 0xE1, whose glyph serves as both sharp s (the converter) and beta (the
  // console table's first choice).
  Cp437Map from_iconv;
  Cp437Map from_table;
  std::string error;
  ASSERT_TRUE(ReadCp437FromIconv(from_iconv, error)) << error;
  ASSERT_TRUE(CompleteCp437FromTable(kConsoleCp437Table, from_table, error)) << error;
  for (size_t b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    if (b == 0xE1) {
      EXPECT_EQ(from_iconv.unicode[b], U'\u00DF');
      EXPECT_EQ(from_table.unicode[b], U'\u03B2');
      continue;
    }
    EXPECT_EQ(from_table.unicode[b], from_iconv.unicode[b]) << std::hex << b;
  }
}

}  // namespace
}  // namespace tusk::platform

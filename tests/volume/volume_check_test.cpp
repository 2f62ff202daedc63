/*
 * Checks that CheckVolume reports no fault for the built test volume and reports each kind of
 * damage as a message that names the entry. It also covers the file being too short, too long or
 * empty. The builder tests take a sound volume apart into its entries with EntryBytes and put it
 * back together with AssembleVolume, then check that a wrong entry size is refused. Each damage
 * case starts again from a fresh copy of the test volume.
 */
#include "volume/volume_check.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "volume/volume_builder.h"

namespace tusk::volume {
namespace {

// Tells whether any fault message contains `text`, so each case can match only the part that
// matters.
bool AnyFaultHas(const std::vector<std::string>& faults, const std::string& text) {
  for (const std::string& f : faults) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(VolumeCheck, ASoundVolumeHasNoFault) {
  const std::vector<uint8_t> file = testing::BuildTestVolume();
  // Passing the real size as the second argument means the file itself is of sound length too.
  EXPECT_TRUE(CheckVolume(file, file.size()).empty());
  // CheckEntry returns an empty string for an entry with no fault.
  for (int entry = 1; entry <= kEntryCount; ++entry) EXPECT_EQ(CheckEntry(entry, EntryBytes(file, entry)), "");
}

TEST(VolumeCheck, NamesEachFaultWithItsEntry) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* expected;
  };
  // Turns an entry number and a byte within that entry into its offset in the whole file.
  const auto at = [](int entry, uint32_t k) { return Entry(entry).offset + k; };
  const Case cases[] = {
      {"palette byte 64", [&](auto& f) { f[at(9, 4)] = 64; },
       "entry 9 (palette): byte 4 (colour 1, green) is 64, above 63"},
      {"palette bytes 255",
       [&](auto& f) {
         // Two palette bytes over 63 in different places, so the summary has to count both.
         f[at(3, 0)] = 255;
         f[at(3, 767)] = 200;
       },
       "(2 bytes above 63 in all)"},
      {"stream length", [&](auto& f) { f[at(13, 1)] ^= 1; }, "entry 13 (run-length picture): stream length L is"},
      {"run past the end",
       [&](auto& f) {
         // A whole picture in runs, empty runs up to the last byte, and there a marker
         // whose run would reach past L.
         std::vector<uint8_t> s = {0xFF, static_cast<uint8_t>(Entry(14).size & 0xFF),
                                   static_cast<uint8_t>(Entry(14).size >> 8)};
         // 250 full runs of 255 plus one of 254 give 63750 + 254 = 64004 pixels, a whole picture,
         // so only the final bad run can be the fault.
         for (int k = 0; k < 250; ++k) s.insert(s.end(), {0xFF, 1, 255});
         s.insert(s.end(), {0xFF, 1, 254});
         while (s.size() + 1 < Entry(14).size) s.insert(s.end(), {0xFF, 0, 0});
         // A lone marker in the last byte has no value or count inside L, so its run would reach
         // past the stream length.
         s.push_back(0xFF);
         // Stops the case if the padding could not reach the entry size exactly.
         ASSERT_EQ(s.size(), Entry(14).size);
         std::copy(s.begin(), s.end(), f.begin() + at(14, 0));
       },
       "entry 14 (run-length picture): malformed stream: a run reaches past the stream length"},
      {"short decode",
       [&](auto& f) {
         // Make the first run empty: the picture comes out short.
         for (uint32_t k = 3; k + 2 < Entry(1).size; ++k) {
           // Byte 0 is the marker. At a marker whose count is above 0, that count is set to 0, so
           // the run writes nothing and the picture comes out short.
           if (f[at(1, k)] == f[at(1, 0)] && f[at(1, k + 2)] > 0) {
             f[at(1, k + 2)] = 0;
             break;
           }
           // Skips a run's value and count bytes, so that a value or count equal to the marker is
           // not read as a new run.
           if (f[at(1, k)] == f[at(1, 0)]) k += 2;
         }
       },
       "entry 1 (run-length picture): stream decodes to"},
      {"sprite head", [&](auto& f) { f[at(8, 2)] = 70; },
       "entry 8 (sprite image): sprite head gives 85 x 70 = 5950 pixels"},
      {"sprite width 0", [&](auto& f) { f[at(8, 0)] = 0; }, "both must be at least 1"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = testing::BuildTestVolume();
    c.damage(file);
    // CheckVolume returns one message per fault; an empty vector means the volume is sound.
    const std::vector<std::string> faults = CheckVolume(file, file.size());
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_TRUE(AnyFaultHas(faults, c.expected)) << c.what << ": " << faults.front();
  }
}

TEST(VolumeCheck, AShortOrLongFileIsAFault) {
  std::vector<uint8_t> file = testing::BuildTestVolume();
  // Cuts the file 100 bytes into entry 15. The entries before it stay whole, entry 15 is partly
  // present, and the entries after it are wholly absent.
  file.resize(Entry(15).offset + 100);
  const std::vector<std::string> faults = CheckVolume(file, file.size());
  EXPECT_TRUE(AnyFaultHas(faults, "the file is 232051 bytes, a volume is 310773"));
  EXPECT_TRUE(AnyFaultHas(faults, "entry 15 (picture): only 100 of its 64004 bytes are present"));
  EXPECT_TRUE(AnyFaultHas(faults, "entry 17 (run-length picture): only 0 of its 14050 bytes are present"));
  // Entry 14 lies wholly before the cut, so it must not be reported.
  EXPECT_FALSE(AnyFaultHas(faults, "entry 14"));
  std::vector<uint8_t> full = testing::BuildTestVolume();
  // A file 5 bytes too long gives only the size fault, since every entry is still whole.
  EXPECT_EQ(CheckVolume(full, full.size() + 5),
            std::vector<std::string>{"the file is 310778 bytes, a volume is 310773 (5 bytes past the last entry)"});
  // An empty file gives one fault for the file size and one for each entry.
  EXPECT_EQ(CheckVolume({}, 0).size(), 1u + kEntryCount);
}

TEST(VolumeBuilder, AssemblesEntriesAtTheirOffsetsOrSaysWhichIsWrong) {
  const std::vector<uint8_t> file = testing::BuildTestVolume();
  VolumeEntries entries;
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const auto bytes = EntryBytes(file, entry);
    // Entries are numbered from 1, but the array is indexed from 0.
    entries[static_cast<size_t>(entry - 1)].assign(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> volume;
  std::string error;
  ASSERT_TRUE(AssembleVolume(entries, volume, error)) << error;
  EXPECT_EQ(volume, file);
  // entries[12] is entry 13; one byte over its size must be refused.
  entries[12].push_back(0);
  EXPECT_FALSE(AssembleVolume(entries, volume, error));
  EXPECT_EQ(error, "entry 13 (alternate-a) is 6226 bytes, 1 too many for its 6225");
  // On failure the output volume is left empty rather than partly assembled.
  EXPECT_TRUE(volume.empty());
  // The same entry made 225 bytes short checks the message for too few bytes.
  entries[12].resize(6000);
  EXPECT_FALSE(AssembleVolume(entries, volume, error));
  EXPECT_EQ(error, "entry 13 (alternate-a) is 6000 bytes, 225 too few for its 6225");
}

TEST(VolumeBuilder, EveryPictureIsShownInAPaletteEntry) {
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    // A palette entry shows in no palette, which ShownInPalette reports as 0; every other entry
    // must name an entry that is a palette.
    const int palette = ShownInPalette(entry);
    if (KindOf(entry) == EntryKind::Palette) {
      EXPECT_EQ(palette, 0) << entry;
    } else {
      ASSERT_TRUE(IsEntryNumber(palette)) << entry;
      EXPECT_EQ(KindOf(palette), EntryKind::Palette) << entry;
    }
  }
  EXPECT_EQ(ShownInPalette(2), 5);
  EXPECT_EQ(ShownInPalette(17), 12);
  EXPECT_EQ(ShownInPalette(8), 10);
}

}  // namespace
}  // namespace tusk::volume

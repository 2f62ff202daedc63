#include "volume/data_volume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/file_read.h"
#include "support/test_support.h"
#include "volume/rle.h"

namespace tusk::volume {
namespace {

// A console that keeps what it writes, over files in memory.
struct CapturedConsole {
  machine::StringSink out;
  machine::StringSink err;
  machine::Diagnostics notes{err};
  machine::Console console{nullptr, out, notes};
  std::string Text() const { return out.text; }
};

TEST(VolumeDirectory, EntriesLieBackToBackAndFillTheFile) {
  uint32_t offset = 0;
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    EXPECT_EQ(Entry(entry).offset, offset) << "entry " << entry;
    offset += Entry(entry).size;
    switch (KindOf(entry)) {
      case EntryKind::Palette: EXPECT_EQ(Entry(entry).size, 768u); break;
      case EntryKind::Picture: EXPECT_EQ(Entry(entry).size, kPictureBytes); break;
      case EntryKind::Sprite: EXPECT_EQ(Entry(entry).size, 6549u); break;
      case EntryKind::RlePicture: EXPECT_LT(Entry(entry).size, kLoadBufferBytes); break;
    }
  }
  EXPECT_EQ(offset, kVolumeSize);
  EXPECT_FALSE(IsEntryNumber(0));
  EXPECT_FALSE(IsEntryNumber(18));
}

TEST(DataVolume, LoadsEveryEntryWhole) {
  machine::MemoryFiles files;
  const std::vector<uint8_t> file = testing::BuildTestVolume();
  files.Put("tusk.vol", file);
  machine::MemoryArena arena;
  CapturedConsole out;
  DataVolume volume;
  ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
  EXPECT_EQ(arena.Low().Free(), machine::kLowMemoryPeak + machine::kPoolMargin - kLoadBufferBytes);
  std::vector<uint8_t> buffer(kPictureBytes);
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const VolumeEntry& row = Entry(entry);
    EXPECT_EQ(LoadEntry(volume, entry, buffer), row.size);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + row.size, file.begin() + row.offset)) << entry;
  }
  // Entry 10 twice into the two halves of one buffer gives two identical copies.
  std::vector<uint8_t> doubled(1536);
  LoadEntry(volume, 10, {doubled.data(), 768});
  LoadEntry(volume, 10, {doubled.data() + 768, 768});
  EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 768, doubled.begin() + 768));
  CloseVolume(volume, out.console);
  EXPECT_EQ(out.Text(), "");
}

TEST(DataVolume, AShortVolumeLoadsWhatItHoldsAndNothingElseChanges) {
  machine::MemoryFiles files;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  const uint32_t cut = Entry(7).offset + 1000;  // inside entry 7
  file.resize(cut);
  files.Put("tusk.vol", file);
  machine::MemoryArena arena;
  CapturedConsole out;
  DataVolume volume;
  ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
  std::vector<uint8_t> buffer(kPictureBytes, 0xAB);
  EXPECT_EQ(LoadEntry(volume, 6, buffer), 768u);
  buffer.assign(kPictureBytes, 0xAB);
  EXPECT_EQ(LoadEntry(volume, 7, buffer), 1000u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1000, file.begin() + Entry(7).offset));
  EXPECT_EQ(buffer[1000], 0xAB);
  buffer.assign(kPictureBytes, 0xAB);
  EXPECT_EQ(LoadEntry(volume, 11, buffer), 0u);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(LoadEntry(volume, 0, buffer), 0u);
  EXPECT_EQ(LoadEntry(volume, 18, buffer), 0u);
  EXPECT_EQ(buffer[0], 0xAB);
  CloseVolume(volume, out.console);
  EXPECT_EQ(out.Text(), "") << "no message for a short volume";
}

TEST(DataVolume, LoadRlePictureDecodesEveryRunLengthEntry) {
  machine::MemoryFiles files;
  files.Put("tusk.vol", testing::BuildTestVolume());
  machine::MemoryArena arena;
  CapturedConsole out;
  DataVolume volume;
  ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
  std::vector<uint8_t> picture(kPictureBytes);
  for (const int entry : {1, 2, 13, 14, 17}) {
    const RleResult result = LoadRlePicture(volume, entry, picture);
    EXPECT_EQ(result.status, RleStatus::Complete) << entry;
    EXPECT_EQ(result.written, kPictureBytes);
    EXPECT_EQ(picture, testing::TestPicture(entry)) << entry;
  }
  CloseVolume(volume, out.console);
}

TEST(DataVolume, FailuresWriteTheirMessagesByteForByte) {
  machine::MemoryFiles files;
  {
    machine::MemoryArena arena;
    CapturedConsole out;
    DataVolume volume;
    EXPECT_FALSE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
    EXPECT_EQ(out.Text(), "Can't find Tusk.Vol ...\r\n\r\nRestart your fucking computer ...\r\n");
  }
  files.Put("tusk.vol", {1, 2, 3});
  {
    machine::MemoryArena small(10, 99999);
    CapturedConsole out;
    DataVolume volume;
    EXPECT_FALSE(OpenVolume(volume, small, out.console, files, "tusk.vol"));
    EXPECT_EQ(out.Text(), "Fucking out of memory ...\r\n\r\nRestart this shit ...\r\n");
  }
  {
    CapturedConsole out;
    DataVolume never_opened;
    CloseVolume(never_opened, out.console);
    EXPECT_EQ(out.Text(), "Close Volume Error ...\r\n");
  }
}

}  // namespace
}  // namespace tusk::volume

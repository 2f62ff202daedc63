/*
 * Tests the volume reader against files held in memory: the fixed directory of entries, OpenVolume
 * taking its load buffer from the arena's low memory, LoadEntry copying an entry into a caller's
 * span and returning how many bytes it read, LoadRlePicture decoding, and CloseVolume. Each test
 * opens, loads and then closes, in that order. CapturedConsole keeps what is written: messages for
 * the user go to `out`, and notes go through Diagnostics to `err`. The cases cover a volume short
 * from the start, one cut while open, palette bytes above 63, and each failure message byte for
 * byte.
 */
#include "volume/data_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "machine/file_read.h"
#include "support/test_support.h"
#include "volume/rle.h"
#include "volume/volume_check.h"

namespace tusk::volume {
namespace {

// A console that keeps what it writes, over files in memory.
struct CapturedConsole {
  machine::StringSink out;
  machine::StringSink err;
  // Members are built in declaration order: `notes` needs `err`, and `console` needs `out` and
  // `notes`, so this order must be kept.
  machine::Diagnostics notes{err};
  machine::Console console{nullptr, out, notes};
  std::string Text() const { return out.text; }
};

TEST(VolumeDirectory, EntriesLieBackToBackAndFillTheFile) {
  uint32_t offset = 0;
  // A running sum of sizes must equal each entry's offset, so there are no gaps or overlaps, and
  // the sum must end at kVolumeSize.
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    EXPECT_EQ(Entry(entry).offset, offset) << "entry " << entry;
    offset += Entry(entry).size;
    switch (KindOf(entry)) {
      case EntryKind::Palette: EXPECT_EQ(Entry(entry).size, 768u); break;
      case EntryKind::Picture: EXPECT_EQ(Entry(entry).size, kPictureBytes); break;
      case EntryKind::Sprite: EXPECT_EQ(Entry(entry).size, 6549u); break;
      // Run-length entries vary in size, so they are only bounded by the load buffer.
      case EntryKind::RlePicture: EXPECT_LT(Entry(entry).size, kLoadBufferBytes); break;
    }
  }
  EXPECT_EQ(offset, kVolumeSize);
  // 0 and 18 lie just outside the valid entry numbers.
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
  // Opening takes exactly kLoadBufferBytes of low memory and nothing else.
  EXPECT_EQ(arena.Low().Free(), machine::kLowMemoryPeak + machine::kPoolMargin - kLoadBufferBytes);
  std::vector<uint8_t> buffer(kPictureBytes);
  for (int entry = 1; entry <= kEntryCount; ++entry) {
    const VolumeEntry& row = Entry(entry);
    EXPECT_EQ(LoadEntry(volume, entry, buffer), row.size);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + row.size, file.begin() + row.offset)) << entry;
  }
  // Entry 10 twice into the two halves of one buffer gives two identical copies.
  std::vector<uint8_t> doubled(1536);
  // LoadEntry writes into whatever span it is given; a second load of entry 10 (a 768-byte
  // palette) starts again from the entry's first byte.
  LoadEntry(volume, 10, {doubled.data(), 768});
  LoadEntry(volume, 10, {doubled.data() + 768, 768});
  EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 768, doubled.begin() + 768));
  CloseVolume(volume, out.console);
  // A volume that opens, loads and closes cleanly writes nothing at all.
  EXPECT_EQ(out.Text(), "");
}

TEST(DataVolume, AShortVolumeLoadsWhatItHoldsAndNothingElseChanges) {
  machine::MemoryFiles files;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  // Entries before 7 stay whole, entry 7 keeps its first 1000 bytes, and later entries (11 here)
  // hold nothing.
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
  // The 0xAB just past the 1000 bytes shows a short load writes only what it read, with no
  // padding.
  EXPECT_EQ(buffer[1000], 0xAB);
  buffer.assign(kPictureBytes, 0xAB);
  EXPECT_EQ(LoadEntry(volume, 11, buffer), 0u);
  EXPECT_EQ(buffer[0], 0xAB);
  // Entry numbers out of range read nothing and leave the buffer as it was.
  EXPECT_EQ(LoadEntry(volume, 0, buffer), 0u);
  EXPECT_EQ(LoadEntry(volume, 18, buffer), 0u);
  EXPECT_EQ(buffer[0], 0xAB);
  CloseVolume(volume, out.console);
  EXPECT_EQ(out.Text(), "") << "no message for a short volume";
}

// A file whose bytes the test changes while it is open, as another program may
// change the volume while the show runs: reads see what the file holds at that moment.
class ChangingFile final : public machine::ReadableFile {
 public:
  // The bytes are shared with ChangingFiles, so a resize made after opening is seen by later
  // reads.
  explicit ChangingFile(std::shared_ptr<std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  bool Size(uint64_t& size) override {
    size = bytes_->size();
    return true;
  }
  bool Seek(uint32_t offset) override {
    at_ = offset;
    return true;
  }
  machine::ReadResult Read(uint8_t* destination, uint32_t count) override {
    // With 100 bytes, at_ 90 and count 50, `have` is 10 and 10 bytes are copied. At or past the
    // end, `have` is 0, and the read still succeeds with 0 bytes.
    const size_t have = at_ < bytes_->size() ? bytes_->size() - at_ : 0;
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, have));
    std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(at_), n, destination);
    at_ += n;
    return {n, true, 0};
  }
  bool Close() override { return true; }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  size_t at_ = 0;
};

class ChangingFiles final : public machine::FileService {
 public:
  std::shared_ptr<std::vector<uint8_t>> bytes = std::make_shared<std::vector<uint8_t>>();
  // Every open, whatever the name, returns a file over the same shared bytes and never fails.
  std::unique_ptr<machine::ReadableFile> OpenForReading(const std::string&, int& error) override {
    error = 0;
    return std::make_unique<ChangingFile>(bytes);
  }
};

// A volume cut after it was opened loads what is still there, as a short volume does,
// and says so once for each entry it held whole at the opening that now reads short.
TEST(DataVolume, AVolumeCutWhileOpenLoadsWhatIsLeftAndNotesEachEntryCutOnce) {
  const std::vector<uint8_t> whole = testing::BuildTestVolume();
  // The cuts are inside entry 7, exactly at entry 12's start (entry 11 stays whole and 12 is
  // empty), and at 0 (every entry is empty).
  for (const uint32_t cut : {Entry(7).offset + 1000, Entry(12).offset, uint32_t{0}}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ChangingFiles files;
    *files.bytes = whole;
    machine::MemoryArena arena;
    CapturedConsole out;
    DataVolume volume;
    ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
    // The cut comes after OpenVolume, so the volume still holds the whole size it saw when
    // opening.
    files.bytes->resize(cut);
    std::string expected;
    for (int round = 0; round < 2; ++round) {
      for (int entry = 1; entry <= kEntryCount; ++entry) {
        const VolumeEntry& row = Entry(entry);
        // An entry starting at or past the cut has 0 bytes left; one straddling it keeps cut -
        // offset, for example 1000 for entry 7 in the first cut.
        const uint32_t left = row.offset >= cut ? 0 : std::min(row.size, cut - row.offset);
        // The 16 spare bytes, still 0xAB afterwards, show nothing is written past what was read.
        std::vector<uint8_t> buffer(row.size + 16, 0xAB);
        EXPECT_EQ(LoadEntry(volume, entry, buffer), left) << entry;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + left, whole.begin() + row.offset)) << entry;
        EXPECT_TRUE(std::all_of(buffer.begin() + left, buffer.end(), [](uint8_t b) { return b == 0xAB; })) << entry;
        // A note is expected only in the first round: loading the same cut entry again stays
        // silent.
        if (round == 0 && left < row.size) {
          expected += "tusk: tusk.vol, entry " + std::to_string(entry) + ": only " + std::to_string(left) + " of its " +
                      std::to_string(row.size) + " bytes could be read: the file is shorter than the " +
                      std::to_string(whole.size()) + " bytes it had when it was opened\n";
        }
      }
    }
    EXPECT_EQ(out.err.text, expected) << "one note an entry, the first time it is loaded";
    EXPECT_EQ(out.Text(), "");
    CloseVolume(volume, out.console);
  }
}

// Intensities above 63 are loaded as they are (the DAC uses their low 6 bits); each
// palette entry with any is noted once, in tusk-vol check's words.
TEST(DataVolume, PaletteBytesAbove63AreNotedOnceAnEntryInCheckWords) {
  std::vector<uint8_t> file = testing::BuildTestVolume();
  // A byte's colour is its index divided by 3, and its component is the remainder (0 red, 1 green,
  // 2 blue). Byte 4 is colour 1, green; byte 767 is colour 255, blue. Entry 5 has two bytes above
  // 63, so its note names the first one and gives the count.
  file[Entry(5).offset + 4] = 70;
  file[Entry(5).offset + 700] = 255;
  file[Entry(16).offset + 767] = 64;
  machine::MemoryFiles files;
  files.Put("tusk.vol", file);
  machine::MemoryArena arena;
  CapturedConsole out;
  DataVolume volume;
  ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
  std::vector<uint8_t> palette(kPaletteEntryBytes);
  for (int round = 0; round < 2; ++round) {
    for (const int entry : {3, 5, 6, 9, 10, 12, 16}) {
      ASSERT_EQ(LoadEntry(volume, entry, palette), kPaletteEntryBytes);
      // Bytes above 63 are loaded unchanged; they are only noted.
      EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.begin() + Entry(entry).offset)) << entry;
    }
  }
  EXPECT_EQ(out.err.text,
            "tusk: tusk.vol, entry 5: byte 4 (colour 1, green) is 70, above 63 (2 bytes above 63 in all)\n"
            "tusk: tusk.vol, entry 16: byte 767 (colour 255, blue) is 64, above 63\n");
  // After its prefix, the note is exactly the text tusk-vol check gives for the same entry.
  EXPECT_EQ(out.err.text.find(CheckEntry(5, EntryBytes(file, 5))), std::string("tusk: tusk.vol, entry 5: ").size());
  CloseVolume(volume, out.console);
}

TEST(DataVolume, LoadRlePictureDecodesEveryRunLengthEntry) {
  machine::MemoryFiles files;
  files.Put("tusk.vol", testing::BuildTestVolume());
  machine::MemoryArena arena;
  CapturedConsole out;
  DataVolume volume;
  ASSERT_TRUE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
  std::vector<uint8_t> picture(kPictureBytes);
  // These are the run-length entries; each must decode to a whole picture equal to the test
  // picture.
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
    // No file has been put yet, so opening fails with the not-found message; each line ends in CR
    // LF.
    EXPECT_FALSE(OpenVolume(volume, arena, out.console, files, "tusk.vol"));
    EXPECT_EQ(out.Text(), "Can't find Tusk.Vol ...\r\n\r\nRestart your fucking computer ...\r\n");
  }
  files.Put("tusk.vol", {1, 2, 3});
  {
    // The file exists now, but this arena cannot supply the load buffer, so opening fails with the
    // memory message instead.
    machine::MemoryArena small(10, 99999);
    CapturedConsole out;
    DataVolume volume;
    EXPECT_FALSE(OpenVolume(volume, small, out.console, files, "tusk.vol"));
    EXPECT_EQ(out.Text(), "Fucking out of memory ...\r\n\r\nRestart this shit ...\r\n");
  }
  {
    CapturedConsole out;
    DataVolume never_opened;
    // Closing a volume that was never opened writes the close error.
    CloseVolume(never_opened, out.console);
    EXPECT_EQ(out.Text(), "Close Volume Error ...\r\n");
  }
}

}  // namespace
}  // namespace tusk::volume

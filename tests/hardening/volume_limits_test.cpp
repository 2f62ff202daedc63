// The data volume over files that are cut short, too long, or hold broken run-length
// pictures: every load reads exactly what the file has, nothing past any buffer is
// touched, and what is wrong is noted once on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/posix_files.h"
#include "support/bad_volumes.h"
#include "support/test_support.h"
#include "volume/data_volume.h"
#include "volume/rle.h"

namespace tusk::hardening {
namespace {

namespace vol = volume;
// Every buffer is filled with this byte before a load, so any byte a load writes past the length
// it reports shows up as a changed byte.
constexpr uint8_t kCanary = 0xC3;
// The size of the buffer a sprite entry is loaded into; the other kinds take their buffer sizes
// from the volume's own constants.
constexpr size_t kSpriteBufferBytes = 18000;

// A console whose standard output and error are kept, read back at the end; the
// volume is read from the file system, as the program reads it.
struct Captured {
  machine::StringSink out;
  machine::StringSink err;
  // The members are declared in this order because each one refers to members above it, and
  // members are built in declaration order; moving console above notes would hand it an object not
  // yet built.
  machine::Diagnostics notes{err};
  machine::Console console{nullptr, out, notes};
  platform::PosixFiles files;
  // {standard output, standard error}
  std::pair<std::string, std::string> Finish() const { return {out.text, err.text}; }
};

// The buffer the show loads each entry into.
size_t BufferBytes(int entry) {
  // Each kind of entry is loaded into a buffer of that kind's size, so the canary check below
  // covers exactly the room the show gives it.
  switch (vol::KindOf(entry)) {
    case vol::EntryKind::Palette: return vol::kPaletteEntryBytes;
    case vol::EntryKind::Picture: return vol::kPictureBytes;
    case vol::EntryKind::Sprite: return kSpriteBufferBytes;
    case vol::EntryKind::RlePicture: return vol::kLoadBufferBytes;
  }
  // Reached only for a kind outside the four listed; the buffer is then empty.
  return 0;
}

// A length to cut the test volume to, with the name gtest uses for the test case.
struct Cut {
  std::string name;
  uint32_t bytes;
};

// Gives three cuts for each entry, at its start, halfway and one byte before its end, plus a whole
// file and a longer one. The notes checked below put entry 17 at offset 296723 with 14050 bytes,
// so its cuts are 296723, 303748 and 310772.
std::vector<Cut> Cuts() {
  std::vector<Cut> cuts;
  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    const vol::VolumeEntry& row = vol::Entry(entry);
    cuts.push_back({"AtEntry" + std::to_string(entry), row.offset});
    cuts.push_back({"InsideEntry" + std::to_string(entry), row.offset + row.size / 2});
    // Only the entry's last byte is missing, so a load that read a full entry without checking the
    // file length would reach past the file.
    cuts.push_back({"OneShortOfEntry" + std::to_string(entry) + "End", row.offset + row.size - 1});
  }
  cuts.push_back({"Whole", vol::kVolumeSize});
  // The 1000 extra bytes are the 0x99 padding from the resize below; no load may read them,
  // because each load stops at the entry's size.
  cuts.push_back({"Longer", vol::kVolumeSize + 1000});
  return cuts;
}

class CutVolumes : public ::testing::TestWithParam<Cut> {};

TEST_P(CutVolumes, EveryEntryLoadsWhatTheFileHoldsAndTheLengthIsNotedOnce) {
  const uint32_t file_bytes = GetParam().bytes;
  std::vector<uint8_t> file = testing::BuildTestVolume();
  // Cuts the file, or pads it with 0x99 when the length is past the volume's size.
  file.resize(file_bytes, 0x99);
  testing::TempDir dir;
  const std::string path = (dir / "tusk.vol").string();
  testing::WriteFile(path, file);

  machine::MemoryArena arena;
  Captured captured;
  vol::DataVolume volume;
  // Opening succeeds for every length, even 0; a short entry only shows when it is loaded.
  ASSERT_TRUE(vol::OpenVolume(volume, arena, captured.console, captured.files, path));
  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    const vol::VolumeEntry& row = vol::Entry(entry);
    // Bytes the file still holds for this entry. With entry 7 cut 1000 bytes in, min(64004, 1000)
    // gives 1000; an entry starting at or past the file's end gives 0; for the longer file it is
    // the entry's full size.
    const uint32_t expected = row.offset >= file_bytes ? 0 : std::min(row.size, file_bytes - row.offset);
    std::vector<uint8_t> buffer(BufferBytes(entry), kCanary);
    ASSERT_EQ(vol::LoadEntry(volume, entry, buffer), expected) << "entry " << entry;
    const auto loaded_end = buffer.begin() + static_cast<std::ptrdiff_t>(expected);
    // The loaded prefix must equal the file's bytes at the entry's offset, and the rest must still
    // hold the canary.
    EXPECT_TRUE(std::equal(buffer.begin(), loaded_end, file.begin() + row.offset)) << "entry " << entry;
    EXPECT_TRUE(std::all_of(loaded_end, buffer.end(), [](uint8_t b) { return b == kCanary; })) << "entry " << entry;

    // Only run-length picture entries are decoded as well.
    if (vol::KindOf(entry) != vol::EntryKind::RlePicture) continue;
    std::vector<uint8_t> picture(vol::kPictureBytes, kCanary);
    const vol::RleResult result = vol::LoadRlePicture(volume, entry, picture);
    // A whole entry decodes to the full test picture; any shorter one must stop at the end of its
    // loaded bytes.
    if (expected == row.size) {
      EXPECT_EQ(result.status, vol::RleStatus::Complete) << "entry " << entry;
      EXPECT_EQ(picture, testing::TestPicture(entry)) << "entry " << entry;
    } else {
      // A stream cut by the end of the file stops where the loaded bytes end (the test
      // streams end in padding, so a late cut may still have decoded every pixel).
      EXPECT_EQ(result.status, vol::RleStatus::PastLoaded) << "entry " << entry;
      const std::vector<uint8_t> whole = testing::TestPicture(entry);
      const auto decoded_end = picture.begin() + result.written;
      // The pixels decoded so far must match the start of the whole picture, and none past
      // result.written may change.
      EXPECT_TRUE(std::equal(picture.begin(), decoded_end, whole.begin())) << "entry " << entry;
      EXPECT_TRUE(std::all_of(decoded_end, picture.end(), [](uint8_t b) { return b == kCanary; }));
    }
  }
  // The volume is closed before the text is read, so anything written up to the close is in the
  // captured output.
  vol::CloseVolume(volume, captured.console);
  const auto [out, err] = captured.Finish();
  EXPECT_EQ(out, "") << "the show's own output says nothing of a short volume";
  const std::string note = LengthNote(path, file_bytes);
  // An empty note means this length needs none, and then standard error must be empty; otherwise
  // the note must appear exactly once, with the program's prefix and a line end.
  EXPECT_EQ(err, note.empty() ? "" : "tusk: " + note + "\n");
}

// Lets gtest print a Cut by its name in failure messages.
void PrintTo(const Cut& cut, std::ostream* os) { *os << cut.name; }

INSTANTIATE_TEST_SUITE_P(Files, CutVolumes, ::testing::ValuesIn(Cuts()),
                         [](const ::testing::TestParamInfo<Cut>& param) { return param.param.name; });

TEST(CutVolumes, TheLengthNoteNamesWhatIsMissing) {
  // Spelled out once, so the wording itself is held.
  EXPECT_EQ(LengthNote("tusk.vol", 0),
            "tusk.vol: 0 bytes where the volume has 310773: entries 1 to 17 are missing; the show plays on with "
            "what there is");
  // 83891 is 1000 bytes into entry 7, which puts entry 7 at 82891; the entries after it are wholly
  // gone.
  EXPECT_EQ(LengthNote("tusk.vol", 83891),
            "tusk.vol: 83891 bytes where the volume has 310773: entry 7 is cut short after 1000 of its 64004 "
            "bytes and entries 8 to 17 are missing; the show plays on with what there is");
  // 296723 is where entry 17 begins, so it is the only entry missing and none is cut.
  EXPECT_EQ(LengthNote("tusk.vol", 296723),
            "tusk.vol: 296723 bytes where the volume has 310773: entry 17 is missing; the show plays on with what "
            "there is");
  // One byte short of the whole volume: only the last byte of entry 17 is missing.
  EXPECT_EQ(LengthNote("tusk.vol", 310772),
            "tusk.vol: 310772 bytes where the volume has 310773: entry 17 is cut short after 14049 of its 14050 "
            "bytes; the show plays on with what there is");
}

// One test case for each kind of broken stream in kRleFaults.
class BrokenRle : public ::testing::TestWithParam<RleFault> {};

TEST_P(BrokenRle, DecodingStopsInsideThePictureAndEachEntryIsNotedOnce) {
  const RleFault fault = GetParam();
  testing::TempDir dir;
  const std::string path = (dir / "tusk.vol").string();
  testing::WriteFile(path, VolumeWithBrokenRle(fault));

  machine::MemoryArena arena;
  Captured captured;
  vol::DataVolume volume;
  ASSERT_TRUE(vol::OpenVolume(volume, arena, captured.console, captured.files, path));
  std::string expected_err;
  for (const int entry : kRleEntries) {
    // The status and pixel count the decoder should reach, worked out from the kind of breakage
    // and the entry's size.
    const vol::RleResult expected = BrokenRleOutcome(fault, vol::Entry(entry).size);
    // Each entry is loaded twice: both loads must give the same result, while standard error gets
    // the note only once.
    for (int load = 0; load < 2; ++load) {
      // Exactly picture-sized, so a sanitizer would see a write past it.
      std::vector<uint8_t> picture(vol::kPictureBytes, kCanary);
      const vol::RleResult result = vol::LoadRlePicture(volume, entry, picture);
      EXPECT_EQ(result.status, expected.status) << "entry " << entry << ": " << vol::RleStatusText(result.status);
      EXPECT_EQ(result.written, expected.written) << "entry " << entry;
      // A broken stream may not write past the pixels it reports, so the rest of the picture keeps
      // the canary.
      EXPECT_TRUE(std::all_of(picture.begin() + result.written, picture.end(), [](uint8_t b) { return b == kCanary; }));
    }
    // Notes are expected in the order of kRleEntries, once per entry.
    expected_err += "tusk: " + BrokenRleNote(path, entry, fault) + "\n";
  }
  vol::CloseVolume(volume, captured.console);
  const auto [out, err] = captured.Finish();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, expected_err) << "one note per entry, however often it is loaded";
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenRle, ::testing::ValuesIn(kRleFaults),
                         [](const ::testing::TestParamInfo<RleFault>& param) { return FaultName(param.param); });

// A stream that exactly fills its entry means only the decoding can go wrong, never a length that
// differs from the entry's size.
TEST(BrokenRle, EachBrokenStreamIsExactlyAsLongAsItsEntry) {
  for (const RleFault fault : kRleFaults) {
    for (const int entry : kRleEntries) {
      EXPECT_EQ(BrokenRleStream(fault, vol::Entry(entry).size).size(), vol::Entry(entry).size)
          << FaultName(fault) << " entry " << entry;
    }
  }
}

}  // namespace
}  // namespace tusk::hardening

// Fuzz target: any bytes as the data volume. Opens it, loads every entry into a
// buffer of exactly the size the show gives it, and decodes every run-length entry
// into a picture-sized buffer, as the scenes do.
//
// Each load must hold exactly the file's bytes of that entry, as many as the file
// has, and leave the rest of the buffer untouched; each decode must give what
// DecodeRle gives for those same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/file_read.h"
#include "machine/memory_arena.h"
#include "volume/data_volume.h"
#include "volume/rle.h"
#include "volume/volume_directory.h"

namespace {

namespace vol = tusk::volume;

constexpr uint8_t kCanary = 0x5A;
constexpr size_t kSpriteBufferBytes = 18000;  // the sprite's buffer in the show

void Check(bool ok) {
  if (!ok) std::abort();
}

// The size of the buffer the show loads entry `entry` into.
size_t BufferBytes(int entry) {
  switch (vol::KindOf(entry)) {
    case vol::EntryKind::Sprite: return kSpriteBufferBytes;
    case vol::EntryKind::Palette: return vol::kPaletteEntryBytes;
    case vol::EntryKind::Picture: return vol::kPictureBytes;
    case vol::EntryKind::RlePicture: return vol::Entry(entry).size;
  }
  return 0;
}

// Bytes of the file that lie inside entry `entry`.
size_t Available(int entry, size_t file_bytes) {
  const vol::VolumeEntry& row = vol::Entry(entry);
  return row.offset >= file_bytes ? 0 : std::min<size_t>(row.size, file_bytes - row.offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The volume lives in memory; the program opens it by name like any file.
  tusk::machine::MemoryFiles files;
  files.Put("tusk.vol", std::vector<uint8_t>(data, data + size));
  tusk::machine::MemoryArena arena;
  tusk::machine::NullSink nowhere;
  tusk::machine::Diagnostics notes(nowhere);
  tusk::machine::Console console(nullptr, nowhere, notes);
  vol::DataVolume volume;
  Check(vol::OpenVolume(volume, arena, console, files, "tusk.vol"));

  for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
    const size_t room = BufferBytes(entry);
    const size_t expected = Available(entry, size);
    std::vector<uint8_t> buffer(room, kCanary);
    Check(vol::LoadEntry(volume, entry, buffer) == expected);
    const uint8_t* from = expected != 0 ? data + vol::Entry(entry).offset : data;
    Check(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(expected), from));
    Check(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(expected), buffer.end(),
                      [](uint8_t b) { return b == kCanary; }));

    if (vol::KindOf(entry) != vol::EntryKind::RlePicture) continue;
    auto picture = std::make_unique<uint8_t[]>(vol::kPictureBytes);
    std::fill_n(picture.get(), vol::kPictureBytes, kCanary);
    const vol::RleResult loaded = vol::LoadRlePicture(volume, entry, {picture.get(), vol::kPictureBytes});
    std::vector<uint8_t> direct(vol::kPictureBytes, kCanary);
    const vol::RleResult decoded = vol::DecodeRle({from, expected}, direct);
    Check(loaded.status == decoded.status && loaded.written == decoded.written);
    Check(std::equal(direct.begin(), direct.end(), picture.get()));
  }
  vol::CloseVolume(volume, console);
  return 0;
}

/*
 * Builds a volume's bytes from a folder holding a manifest and the files it names.
 * ReadFolderManifest reads and parses the manifest, and turns a missing folder or manifest into a
 * message saying what the folder should hold. BuildFolderVolume turns each entry into bytes
 * through BuildEntry, recording swatch sizes in a Sizes array. It then hands those bytes to
 * MatchPalettes, which checks or rewrites the palette entries, and finally assembles and checks
 * the whole volume. Every manifest entry is dereferenced, so the manifest must come from a
 * successful ParseManifest, which refuses any missing entry.
 */
#include "volume_folder/folder_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/os/file_bytes.h"
#include "platform/record/png_file.h"
#include "volume/rle.h"
#include "volume/rle_encoder.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_folder/entry_pngs.h"
#include "volume_folder/palette_agreement.h"

namespace tusk::volume_folder {

namespace fs = std::filesystem;

namespace {

// What a folder to build from holds, and how to get one: said where `dir`/volume.txt
// is not there (`why`: ENOENT, or ENOTDIR where `dir` is no folder); "" for any other
// reason, which the reading says as it is.
std::string NoManifestText(const fs::path& dir, int why) {
  const std::string name = dir.string();
  struct stat info {};
  std::string what;
  if (why == ENOTDIR) {
    what = name + " is not a folder";
  } else if (why == ENOENT) {
    // With ENOENT on the manifest, a stat of the folder itself tells "folder exists but lacks the
    // manifest" apart from "no such folder".
    what = ::stat(dir.c_str(), &info) == 0 ? name + " holds no " + kManifestName : "there is no folder " + name;
  } else {
    // Any other errno gives empty text, so the caller goes on and lets ReadSmallFile report the
    // failure in its own words.
    return {};
  }
  return what + ": a folder to build a volume from holds the manifest " + kManifestName +
         " and the PNG files it names, as tusk-vol extract writes them (tusk-vol extract VOLUME " + name +
         " makes one from a volume)";
}

// The stream file as found, when it still decodes to `picture` at the entry's size.
bool KeptStream(const fs::path& path, int entry, const std::vector<uint8_t>& picture, std::vector<uint8_t>& stream) {
  std::string ignored;
  const uint32_t size = volume::Entry(entry).size;
  // At most the entry's size is read, and a file of any other length is not reused.
  if (!platform::ReadSmallFile(path.string(), size, stream, ignored) || stream.size() != size) return false;
  // The stream must pass the entry's own check before it is decoded.
  if (!volume::CheckEntry(entry, stream).empty()) return false;
  std::vector<uint8_t> decoded(volume::kPictureBytes);
  volume::DecodeRle(stream, decoded);
  // Any edit to the PNG changes the decoded picture, so the stream is dropped and the picture is
  // encoded afresh.
  return decoded == picture;
}

// The width and height of each entry's PNG where they matter afterwards (swatches).
using Sizes = std::array<std::pair<int, int>, volume::kEntryCount>;

// Fills `bytes` with one entry's contents, chosen by the entry's kind.
bool BuildEntry(const fs::path& dir, int entry, const ManifestEntry& item, std::vector<uint8_t>& bytes, Sizes& sizes,
                std::string& error) {
  const fs::path path = dir / item.file;
  // These are references into `sizes`; only the palette case passes them on, so the other entries
  // keep their zero sizes.
  auto& [width, height] = sizes[static_cast<size_t>(entry - 1)];
  switch (volume::KindOf(entry)) {
    case volume::EntryKind::Palette: return ReadSwatch(path, entry, bytes, error, &width, &height);
    case volume::EntryKind::Picture: return ReadPicture(path, entry, item, bytes, error);
    case volume::EntryKind::Sprite: return ReadSprite(path, entry, bytes, error);
    case volume::EntryKind::RlePicture: {
      std::vector<uint8_t> picture;
      if (!ReadPicture(path, entry, item, picture, error)) return false;
      // When KeptStream fails, `bytes` may hold the rejected stream, but it is overwritten below
      // on success and ignored on failure.
      if (!item.stream.empty() && KeptStream(dir / item.stream, entry, picture, bytes)) return true;
      // The encoder is asked for exactly the entry's size, so the stream fits its slot in the
      // volume.
      const volume::RleEncoding encoded = volume::EncodeRle(picture, volume::Entry(entry).size);
      if (!encoded.ok) {
        error = EntryWhere(entry) + ": " + path.string() + " " + encoded.error;
        // The generic reason is replaced when even the smallest stream is too long: for example,
        // smallest 5100 with a size of 5000 says "needs 5100 bytes …, 100 bytes too many for its
        // 5000".
        if (encoded.smallest_bytes > volume::Entry(entry).size) {
          error = EntryWhere(entry) + ": " + path.string() + " needs " + std::to_string(encoded.smallest_bytes) +
                  " bytes as a run-length stream, " +
                  std::to_string(encoded.smallest_bytes - volume::Entry(entry).size) + " bytes too many for its " +
                  std::to_string(volume::Entry(entry).size) + " (use fewer, longer runs of one colour)";
        }
        return false;
      }
      bytes = encoded.stream;
      return true;
    }
  }
  // This is reached only if KindOf returns a value outside the four handled kinds.
  return false;
}

// Every picture's own colours against the palette it is shown in: refused where they
// differ, or (FromPictures) each palette taken from its pictures.
bool MatchPalettes(const fs::path& dir, const Manifest& manifest, Palettes palettes, const Sizes& sizes,
                   volume::VolumeEntries& entries, std::vector<TakenPalette>& taken, std::string& error) {
  // Each non-palette entry's PNG is read again, as indices plus the PNG's own palette, because
  // BuildEntry keeps only the encoded bytes.
  std::vector<ShownPicture> shown;
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    if (volume::KindOf(entry) == volume::EntryKind::Palette) continue;
    ShownPicture picture;
    picture.entry = entry;
    picture.file = (dir / manifest.entries[static_cast<size_t>(entry - 1)]->file).string();
    if (!platform::ReadPngIndexed(picture.file, picture.image, error)) return false;
    shown.push_back(std::move(picture));
  }
  for (int palette = 1; palette <= volume::kEntryCount; ++palette) {
    if (volume::KindOf(palette) != volume::EntryKind::Palette) continue;
    std::vector<uint8_t>& colours = entries[static_cast<size_t>(palette - 1)];
    const std::string swatch = (dir / manifest.entries[static_cast<size_t>(palette - 1)]->file).string();
    std::vector<const ShownPicture*> pictures;
    for (const ShownPicture& picture : shown) {
      if (volume::ShownInPalette(picture.entry) == palette) pictures.push_back(&picture);
    }
    // A palette shown by no picture keeps its swatch bytes and gets no TakenPalette.
    if (pictures.empty()) continue;
    // The first picture whose colours disagree ends the whole build with that picture's message.
    if (palettes == Palettes::FromSwatches) {
      for (const ShownPicture* picture : pictures) {
        error = CheckPictureColours(*picture, colours, swatch);
        if (!error.empty()) return false;
      }
      continue;
    }
    // The swatch's colours are kept here so the change count can be taken after the pictures
    // overwrite `colours`.
    const std::vector<uint8_t> before = colours;
    if (!TakePaletteFromPictures(palette, pictures, colours, error)) return false;
    TakenPalette made;
    made.palette = palette;
    made.swatch = swatch;
    made.swatch_width = sizes[static_cast<size_t>(palette - 1)].first;
    made.swatch_height = sizes[static_cast<size_t>(palette - 1)].second;
    // Compares colour triples three bytes at a time: 768 bytes give 256 comparisons, and `changed`
    // counts the triples that differ.
    for (size_t i = 0; i < before.size(); i += 3) made.changed += !std::equal(&before[i], &before[i] + 3, &colours[i]);
    for (const ShownPicture* picture : pictures) made.pictures.push_back(picture->file);
    made.colours = colours;
    taken.push_back(std::move(made));
  }
  return true;
}

}  // namespace

bool ReadFolderManifest(const fs::path& dir, Manifest& manifest, std::string& error, std::string* text_out) {
  const fs::path path = dir / kManifestName;
  std::vector<uint8_t> text;
  struct stat info {};
  // lstat is used so that a symlink named like the manifest counts as present even if dangling;
  // only a failed lstat goes through NoManifestText.
  if (::lstat(path.c_str(), &info) != 0) {
    error = NoManifestText(dir, errno);
    if (!error.empty()) return false;
  }
  // Reads at most kLargestManifest bytes (1 << 20).
  if (!platform::ReadSmallFile(path.string(), kLargestManifest, text, error)) return false;
  std::string read(text.begin(), text.end());
  if (!ParseManifest(read, manifest, error)) {
    // Parse errors carry a line number but no file, so the path is put in front.
    error = path.string() + ": " + error;
    return false;
  }
  // `text_out` is written only on success.
  if (text_out != nullptr) *text_out = std::move(read);
  return true;
}

bool HoldsManifest(const fs::path& dir) {
  std::error_code ec;
  // symlink_status with an error_code never throws, and it does not follow links, so a dangling
  // link still counts.
  return fs::exists(fs::symlink_status(dir / kManifestName, ec));
}

// Duplicates are removed by a linear search, so a file named by several entries (or as both PNG
// and stream) is listed once, at its first mention.
std::vector<fs::path> FolderInputs(const fs::path& dir, const Manifest& manifest) {
  std::vector<fs::path> inputs = {dir / kManifestName};
  const auto add = [&](const std::string& name) {
    if (std::find(inputs.begin(), inputs.end(), dir / name) == inputs.end()) inputs.push_back(dir / name);
  };
  for (const auto& item : manifest.entries) {
    // Empty slots are skipped, so a manifest with missing entries can still be listed.
    if (!item) continue;
    add(item->file);
    if (!item->stream.empty()) add(item->stream);
  }
  return inputs;
}

bool BuildFolderVolume(const fs::path& dir, const Manifest& manifest, Palettes palettes, FolderVolume& volume,
                       std::string& error) {
  // The output is reset first, so no taken palettes or bytes from an earlier call remain after a
  // failure.
  volume = FolderVolume{};
  volume::VolumeEntries entries;
  Sizes sizes{};
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const ManifestEntry& item = *manifest.entries[static_cast<size_t>(entry - 1)];
    // Stops at the first entry that fails, with that entry's reason.
    if (!BuildEntry(dir, entry, item, entries[static_cast<size_t>(entry - 1)], sizes, error)) return false;
  }
  // This must follow all entries and precede assembly, since with FromPictures it rewrites palette
  // bytes inside `entries`.
  if (!MatchPalettes(dir, manifest, palettes, sizes, entries, volume.taken, error)) return false;
  if (!volume::AssembleVolume(entries, volume.bytes, error)) return false;
  const std::vector<std::string> faults = volume::CheckVolume(volume.bytes, volume.bytes.size());
  if (!faults.empty()) {
    error = faults.front();
    // The assembled bytes are cleared so that a failing volume is never left in the output.
    volume.bytes.clear();
    return false;
  }
  return true;
}

}  // namespace tusk::volume_folder

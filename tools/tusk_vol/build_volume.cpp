// tusk-vol build: a volume from the PNG files and manifest that extract writes.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "manifest.h"
#include "palette_agreement.h"
#include "platform/os/output_file.h"
#include "platform/record/png_file.h"
#include "png_import.h"
#include "volume/rle.h"
#include "volume/rle_encoder.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

constexpr char kBuildAbout[] =
    "Builds a volume from DIR as tusk-vol extract writes it: DIR/volume.txt names each entry's PNG file (and for "
    "pictures their 4 head bytes, for run-length pictures the stream they were found in). Pictures are 8-bit "
    "paletted 320 x 200 PNGs whose colour indices are the pixels; the sprite a paletted PNG of 6545 pixels (width x "
    "height); palettes are swatches: 16 x 16 equal cells (at most 1024 x 1024 pixels), cell i in colour i, each "
    "8-bit component taken to the nearest 6-bit one (0..63). A PNG of another size is refused from its head. A "
    "run-length picture still equal to its stream file keeps that stream; any other is encoded to exactly its "
    "entry's size, or the build fails saying how many bytes too many it needs.\n"
    "Each picture and the sprite is shown in one palette (the manifest's palette=): the colours its own PNG gives "
    "the indices it uses, reduced to 6 bits, must be that palette's, or the build fails naming the picture, how many "
    "colours differ, the first of them and the swatch to change (the cycling picture and the sprite always show "
    "colours 0 and 1 black and grey (60, 60, 60)). With --palette-from-pictures each palette is taken from the "
    "pictures shown in it instead: each index a picture uses gets the picture's colour, the others keep the "
    "swatch's, and which palettes came from which pictures is printed; two pictures that give one index different "
    "colours fail the build. The swatches in DIR stay as they are.\n"
    "FILE is written through a temporary file and a rename, and an existing FILE is replaced only with --force (and "
    "only a regular file ever is; a symbolic link stays, and the file it names is replaced); it may not be one of "
    "DIR's files. Exit status 0 on success, 1 on failure.";

struct BuildError {
  std::string text;
};

std::string Where(int entry) { return "entry " + std::to_string(entry) + " (" + volume::EntryName(entry) + ")"; }

std::string Sides(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

bool ReadPicture(const fs::path& path, int entry, const ManifestEntry& item, std::vector<uint8_t>& picture,
                 std::string& error) {
  platform::IndexedImage image;
  const auto wanted = [&](int width, int height) {
    if (width == 320 && height == 200) return std::string();
    return Where(entry) + ": " + path.string() + " is " + Sides(width, height) + ", a picture is 320 x 200";
  };
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted)) return false;
  const auto header = item.header.value_or(volume::kDefaultPictureHeader);
  picture.assign(header.begin(), header.end());
  picture.insert(picture.end(), image.indices.begin(), image.indices.end());
  return true;
}

bool ReadSwatch(const fs::path& path, int entry, std::vector<uint8_t>& palette, std::string& error) {
  platform::IndexedImage image;
  const auto wanted = [&](int width, int height) {
    if (width >= kSwatchCells && height >= kSwatchCells && width <= kLargestSwatchSide &&
        height <= kLargestSwatchSide && width % kSwatchCells == 0 && height % kSwatchCells == 0) {
      return std::string();
    }
    return Where(entry) + ": " + path.string() + " is " + Sides(width, height) +
           ", a swatch is 16 x 16 equal cells, at most " + Sides(kLargestSwatchSide, kLargestSwatchSide);
  };
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted)) return false;
  const int cell_w = image.width / kSwatchCells;
  const int cell_h = image.height / kSwatchCells;
  palette.assign(volume::kPaletteEntryBytes, 0);
  for (int colour = 0; colour < 256; ++colour) {
    const int x = (colour % kSwatchCells) * cell_w + cell_w / 2;
    const int y = (colour / kSwatchCells) * cell_h + cell_h / 2;
    const size_t index = image.indices[static_cast<size_t>(y) * static_cast<size_t>(image.width) + x];
    for (size_t c = 0; c < 3; ++c) {
      palette[static_cast<size_t>(colour) * 3 + c] = Reduce8To6(image.palette_rgb8[index * 3 + c]);
    }
  }
  return true;
}

bool ReadSprite(const fs::path& path, int entry, std::vector<uint8_t>& sprite, std::string& error) {
  platform::IndexedImage image;
  const uint32_t pixels_held = volume::Entry(entry).size - 4;
  const auto wanted = [&](int width, int height) {
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels == pixels_held && width <= INT16_MAX && height <= INT16_MAX) return std::string();
    return Where(entry) + ": " + path.string() + " is " + Sides(width, height) + " = " + std::to_string(pixels) +
           " pixels, the sprite holds " + std::to_string(pixels_held);
  };
  if (!platform::ReadPngIndexed(path.string(), image, error, wanted)) return false;
  sprite = {static_cast<uint8_t>(image.width & 0xFF), static_cast<uint8_t>(image.width >> 8),
            static_cast<uint8_t>(image.height & 0xFF), static_cast<uint8_t>(image.height >> 8)};
  sprite.insert(sprite.end(), image.indices.begin(), image.indices.end());
  return true;
}

namespace {

// The stream file as found, when it still decodes to `picture` at the entry's size.
bool KeptStream(const fs::path& path, int entry, const std::vector<uint8_t>& picture, std::vector<uint8_t>& stream) {
  std::string ignored;
  const uint32_t size = volume::Entry(entry).size;
  if (!ReadSmallFile(path, size, stream, ignored) || stream.size() != size) return false;
  if (!volume::CheckEntry(entry, stream).empty()) return false;
  std::vector<uint8_t> decoded(volume::kPictureBytes);
  volume::DecodeRle(stream, decoded);
  return decoded == picture;
}

bool BuildEntry(const fs::path& dir, int entry, const ManifestEntry& item, std::vector<uint8_t>& bytes,
                std::string& error) {
  const fs::path path = dir / item.file;
  switch (volume::KindOf(entry)) {
    case volume::EntryKind::Palette: return ReadSwatch(path, entry, bytes, error);
    case volume::EntryKind::Picture: return ReadPicture(path, entry, item, bytes, error);
    case volume::EntryKind::Sprite: return ReadSprite(path, entry, bytes, error);
    case volume::EntryKind::RlePicture: {
      std::vector<uint8_t> picture;
      if (!ReadPicture(path, entry, item, picture, error)) return false;
      if (!item.stream.empty() && KeptStream(dir / item.stream, entry, picture, bytes)) return true;
      const volume::RleEncoding encoded = volume::EncodeRle(picture, volume::Entry(entry).size);
      if (!encoded.ok) {
        error = Where(entry) + ": " + path.string() + " " + encoded.error;
        if (encoded.smallest_bytes > volume::Entry(entry).size) {
          error = Where(entry) + ": " + path.string() + " needs " + std::to_string(encoded.smallest_bytes) +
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
  return false;
}

// Every picture's own colours against the palette it is shown in: refused where they
// differ, or (with `from_pictures`) each palette taken from its pictures, as said on
// standard output.
bool MatchPalettes(const fs::path& dir, const Manifest& manifest, bool from_pictures, volume::VolumeEntries& entries,
                   std::string& error) {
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
    if (pictures.empty()) continue;
    if (!from_pictures) {
      for (const ShownPicture* picture : pictures) {
        error = CheckPictureColours(*picture, colours, swatch);
        if (!error.empty()) return false;
      }
      continue;
    }
    const std::vector<uint8_t> before = colours;
    if (!TakePaletteFromPictures(palette, pictures, colours, error)) return false;
    int changed = 0;
    for (size_t i = 0; i < before.size(); i += 3) changed += !std::equal(&before[i], &before[i] + 3, &colours[i]);
    std::string names;
    for (const ShownPicture* picture : pictures) names += (names.empty() ? "" : ", ") + picture->file;
    std::printf("palette %d (%s) taken from %s (%d colour%s other than in %s)\n", palette, volume::EntryName(palette),
                names.c_str(), changed, changed == 1 ? "" : "s", swatch.c_str());
  }
  return true;
}

}  // namespace

int BuildCommand(const Args& args) {
  std::string dir_arg;
  std::string output;
  bool force = false;
  bool from_pictures = false;
  bool help = false;
  app::CommandLine line("tusk-vol build", "DIR -o FILE [--force] [--palette-from-pictures]", kBuildAbout);
  line.Positional("DIR", "a directory", "what tusk-vol extract wrote", dir_arg);
  line.Once("-o", "FILE", "a file name", "the volume to write", [&output](const std::string& v) -> std::string {
    output = v;
    return "";
  });
  line.Flag("--force", force, "replace FILE if it exists (only a regular file)");
  line.Flag("--palette-from-pictures", from_pictures,
            "take each palette's colours from the pictures shown in it, not from its swatch");
  line.Flag("-h,--help", help, "show this help and exit");
  line.Check([&output]() -> std::string { return output.empty() ? "-o FILE is missing (the volume to write)" : ""; });
  if (int status = 0; !ParseCommand(line, "build", args, help, status, {{"DIR", &dir_arg}})) return status;
  const fs::path dir = dir_arg;
  // What a killed extract or import left in DIR first: one stopped half way is undone
  // before DIR is read.
  RemoveLeftovers(dir);
  std::string error;
  std::vector<uint8_t> text;
  constexpr uint64_t kLargestManifest = 1 << 20;
  if (!ReadSmallFile(dir / "volume.txt", kLargestManifest, text, error)) {
    std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
    return 1;
  }
  Manifest manifest;
  if (!ParseManifest(std::string(text.begin(), text.end()), manifest, error)) {
    std::fprintf(stderr, "tusk-vol build: %s: %s\n", (dir / "volume.txt").string().c_str(), error.c_str());
    return 1;
  }
  // The volume may not be written over one of the files it is built from.
  std::vector<fs::path> inputs = {dir / "volume.txt"};
  for (const auto& item : manifest.entries) {
    inputs.push_back(dir / item->file);
    if (!item->stream.empty()) inputs.push_back(dir / item->stream);
  }
  for (const fs::path& input : inputs) {
    if (SameFile(output, input)) {
      std::fprintf(stderr, "tusk-vol build: the volume %s would replace %s, one of the files it is built from\n",
                   output.c_str(), input.string().c_str());
      return 1;
    }
  }
  error = CheckOutput(output, force, Links::Followed);
  if (!error.empty()) {
    std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
    return 1;
  }
  volume::VolumeEntries entries;
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const ManifestEntry& item = *manifest.entries[static_cast<size_t>(entry - 1)];
    if (!BuildEntry(dir, entry, item, entries[static_cast<size_t>(entry - 1)], error)) {
      std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
      return 1;
    }
  }
  if (!MatchPalettes(dir, manifest, from_pictures, entries, error)) {
    std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> volume_bytes;
  if (!volume::AssembleVolume(entries, volume_bytes, error)) {
    std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> faults = volume::CheckVolume(volume_bytes, volume_bytes.size());
  if (!faults.empty()) {
    std::fprintf(stderr, "tusk-vol build: %s\n", faults.front().c_str());
    return 1;
  }
  RemoveLeftovers(platform::OutputFolder(output));
  if (!WriteFileAtomically(output, volume_bytes, force, error, Links::Followed)) {
    std::fprintf(stderr, "tusk-vol build: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %u bytes built from %s\n", output.c_str(), volume::kVolumeSize, dir.string().c_str());
  return 0;
}

}  // namespace tusk::tools

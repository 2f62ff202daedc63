// tusk-vol extract: a sound volume as PNG files and a manifest that build reads back.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "manifest.h"
#include "platform/png_file.h"
#include "machine/vga_palette.h"
#include "volume/entry_format.h"
#include "volume/rle.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

constexpr char kExtractHelp[] =
    "usage: tusk-vol extract FILE DIR [--force]\n"
    "\n"
    "Unpacks the sound volume FILE into DIR (created if missing):\n"
    "  NN-NAME.png   every picture and the sprite as an 8-bit paletted PNG, in the\n"
    "                palette the show puts it on the screen in (the cycling picture and\n"
    "                the sprite at the cycle's first phase: colours 0 and 1 black and grey);\n"
    "  NN-NAME.png   every palette as a swatch: 16 x 16 cells of 8 x 8 pixels, cell i\n"
    "                (left to right, top to bottom) in colour i;\n"
    "  NN-NAME.rle   each run-length picture's stream as found;\n"
    "  volume.txt    the manifest: each entry's file, its picture head bytes, its stream.\n"
    "tusk-vol build DIR gives back the identical volume. Each file is written whole\n"
    "through a temporary file; existing files in DIR are not replaced without --force,\n"
    "and only regular files ever are. Exit status 0 on success.\n";

std::string Stem(int entry) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d-", entry);
  return std::string(number) + volume::EntryName(entry);
}

// 8-bit PNG colours of palette entry `palette` of the volume, as the scene shows them.
std::vector<uint8_t> ScreenColours(std::span<const uint8_t> file, int palette, bool colour_cycle) {
  const std::span<const uint8_t> six = volume::EntryBytes(file, palette);
  std::vector<uint8_t> rgb(volume::kPaletteEntryBytes);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = machine::Expand6To8(six[i]);
  if (colour_cycle) {
    // The colour-cycling scene holds colour 0 at black and colour 1 at (60, 60, 60).
    for (size_t i = 0; i < 3; ++i) {
      rgb[i] = 0;
      rgb[3 + i] = machine::Expand6To8(60);
    }
  }
  return rgb;
}

}  // namespace

int ExtractCommand(const Args& args) {
  Args positional;
  bool force = false;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kExtractHelp, stdout);
      return 0;
    }
    if (a == "--force") {
      force = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "tusk-vol extract: unknown option %s\n", a.c_str());
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    std::fputs(kExtractHelp, stderr);
    return 2;
  }
  const fs::path volume_path = positional[0];
  const fs::path dir = positional[1];
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  std::string error;
  if (!ReadVolumeFile(volume_path, file, file_size, error)) {
    std::fprintf(stderr, "tusk-vol: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> faults = volume::CheckVolume(file, file_size);
  if (!faults.empty()) {
    std::fprintf(stderr, "tusk-vol extract: %s is not a sound volume (%s); see tusk-vol check\n",
                 volume_path.string().c_str(), faults.front().c_str());
    return 1;
  }

  // Name every output first, so that nothing is written when one is in the way.
  Manifest manifest;
  std::vector<fs::path> outputs;
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    ManifestEntry item;
    item.file = Stem(entry) + ".png";
    outputs.push_back(dir / item.file);
    const volume::EntryKind kind = volume::KindOf(entry);
    if (kind == volume::EntryKind::RlePicture) {
      item.stream = Stem(entry) + ".rle";
      outputs.push_back(dir / item.stream);
    }
    item.palette = volume::ShownInPalette(entry);
    manifest.entries[static_cast<size_t>(entry - 1)] = item;
  }
  outputs.push_back(dir / "volume.txt");
  for (const fs::path& out : outputs) {
    error = CheckOutput(out, force);
    if (!error.empty()) {
      std::fprintf(stderr, "tusk-vol extract: %s\n", error.c_str());
      return 1;
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "tusk-vol extract: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  RemoveLeftovers(dir);

  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    ManifestEntry& item = *manifest.entries[static_cast<size_t>(entry - 1)];
    const std::span<const uint8_t> bytes = volume::EntryBytes(file, entry);
    const fs::path png = dir / item.file;
    // Each file whole, through a temporary file: never written through a link.
    auto write_png = [&](int width, int height, const uint8_t* indices, const std::vector<uint8_t>& rgb) {
      return WriteThroughTemporary(
          png, force,
          [&](const std::string& temporary, std::string& why) {
            return platform::WritePngIndexed(temporary, width, height, indices, rgb.data(), why);
          },
          error);
    };
    bool ok = true;
    switch (volume::KindOf(entry)) {
      case volume::EntryKind::Palette: {
        const std::vector<uint8_t> rgb = ScreenColours(file, entry, false);
        constexpr int side = kSwatchCells * kSwatchCellPixels;
        std::vector<uint8_t> cells(static_cast<size_t>(side) * side);
        for (int y = 0; y < side; ++y) {
          for (int x = 0; x < side; ++x) {
            cells[static_cast<size_t>(y) * side + x] =
                static_cast<uint8_t>((y / kSwatchCellPixels) * kSwatchCells + x / kSwatchCellPixels);
          }
        }
        ok = write_png(side, side, cells.data(), rgb);
        break;
      }
      case volume::EntryKind::Picture:
      case volume::EntryKind::RlePicture: {
        std::vector<uint8_t> picture(bytes.begin(), bytes.end());
        if (volume::KindOf(entry) == volume::EntryKind::RlePicture) {
          picture.assign(volume::kPictureBytes, 0);
          volume::DecodeRle(bytes, picture);
          ok = WriteFileAtomically(dir / item.stream, std::vector<uint8_t>(bytes.begin(), bytes.end()), force, error);
        }
        std::array<uint8_t, volume::kPictureHeaderBytes> header{};
        std::copy(picture.begin(), picture.begin() + volume::kPictureHeaderBytes, header.begin());
        item.header = header;
        const std::vector<uint8_t> rgb =
            ScreenColours(file, item.palette, volume::ShownUnderColourCycle(entry));
        ok = ok && write_png(320, 200, picture.data() + volume::kPictureHeaderBytes, rgb);
        break;
      }
      case volume::EntryKind::Sprite: {
        const volume::SpriteHead head = volume::ReadSpriteHead(bytes.data());
        const int width = head.width;
        const int height = head.height;
        const std::vector<uint8_t> rgb = ScreenColours(file, item.palette, true);
        ok = write_png(width, height, bytes.data() + volume::kSpriteHeadBytes, rgb);
        break;
      }
    }
    if (!ok) {
      std::fprintf(stderr, "tusk-vol extract: %s\n", error.c_str());
      return 1;
    }
  }
  const std::string text = FormatManifest(manifest);
  if (!WriteFileAtomically(dir / "volume.txt", std::vector<uint8_t>(text.begin(), text.end()), force, error)) {
    std::fprintf(stderr, "tusk-vol extract: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d entries unpacked into %s\n", volume_path.string().c_str(), volume::kEntryCount,
              dir.string().c_str());
  return 0;
}

}  // namespace tusk::tools

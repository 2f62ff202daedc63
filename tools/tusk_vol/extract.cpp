// tusk-vol extract: an undamaged volume as PNG files and a manifest that build reads back.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "platform/record/png_file.h"
#include "volume/entry_format.h"
#include "volume/rle.h"
#include "volume/volume_builder.h"
#include "volume/volume_check.h"
#include "volume_files.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

// Shown as the long description in extract's --help text.
constexpr char kExtractAbout[] =
    "Unpacks the volume FILE (undamaged: see tusk-vol check) into DIR (created if missing, as the umask says):\n"
    "  NN-NAME.png   every picture and the sprite as an 8-bit paletted PNG, in the palette the show puts it on the "
    "screen in (the cycling picture and the sprite at the cycle's first phase: colours 0 and 1 black and grey);\n"
    "  NN-NAME.png   every palette as a swatch: 16 x 16 cells of 8 x 8 pixels, cell i (left to right, top to bottom) "
    "in colour i;\n"
    "  NN-NAME.rle   each run-length picture's stream as found;\n"
    "  volume.txt    the manifest: each entry's file, its picture head bytes, its stream.\n"
    "tusk-vol build DIR gives back the identical volume. Existing files in DIR are not replaced without --force; "
    "with it they are replaced all together or not at all. Exit status 0 on success.";

// Gives the file stem of an entry: entry 3 gives "03-" followed by EntryName(3). The eight-byte
// buffer takes the zero-padded number and the dash.
std::string Stem(int entry) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d-", entry);
  return std::string(number) + volume::EntryName(entry);
}

}  // namespace

// Checks the volume, names every output, checks DIR against those names, writes every file into a
// staging folder inside DIR, then puts them all in place at once. An error at any step returns 1
// and leaves DIR's existing files as they were.
int ExtractCommand(const Args& args) {
  std::string volume_arg;
  std::string dir_arg;
  bool force = false;
  bool help = false;
  app::CommandLine line("tusk-vol extract", "FILE DIR [--force]", kExtractAbout);
  line.Positional("FILE", "a volume file", "the volume to unpack", volume_arg);
  line.Positional("DIR", "a directory", "where its pictures, palettes and manifest go", dir_arg);
  line.Flag("--force", force, "replace files of an earlier extract (only regular files)");
  line.Flag("-h,--help", help, "show this help and exit");
  // Both positionals must be non-empty, each reported under its own usage name.
  if (int status = 0; !ParseCommand(line, "extract", args, help, status, {{"FILE", &volume_arg}, {"DIR", &dir_arg}}))
    return status;
  const fs::path volume_path = volume_arg;
  const fs::path dir = dir_arg;
  std::vector<uint8_t> file;
  uint64_t file_size = 0;
  std::string error;
  if (!ReadVolumeFile(volume_path, file, file_size, error)) {
    std::fprintf(stderr, "tusk-vol: %s\n", error.c_str());
    return 1;
  }
  // Any fault stops the extract, but only the first fault is shown; tusk-vol check lists them.
  const std::vector<std::string> faults = volume::CheckVolume(file, file_size);
  if (!faults.empty()) {
    std::fprintf(stderr, "tusk-vol extract: %s is damaged (%s); see tusk-vol check\n", volume_path.string().c_str(),
                 faults.front().c_str());
    return 1;
  }

  // Name every output first, so that nothing is written when one is in the way.
  Manifest manifest;
  // One list serves both CheckFolderTarget and PutInPlace, so the files checked for being in the
  // way are exactly the ones later put in place.
  std::vector<std::string> names;
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    ManifestEntry item;
    item.file = Stem(entry) + ".png";
    names.push_back(item.file);
    // Only run-length pictures get a second file, the .rle stream.
    if (volume::KindOf(entry) == volume::EntryKind::RlePicture) {
      item.stream = Stem(entry) + ".rle";
      names.push_back(item.stream);
    }
    item.palette = volume::ShownInPalette(entry);
    // Entries are numbered from 1, so entry n goes in slot n - 1.
    manifest.entries[static_cast<size_t>(entry - 1)] = item;
  }
  // The manifest is itself one of the outputs, checked and put in place with the rest.
  names.push_back("volume.txt");
  // What a killed run left in DIR first: one stopped half way is undone before DIR is looked at.
  RemoveLeftovers(dir);
  // An empty result means DIR can take every name under the given --force.
  error = CheckFolderTarget(dir, names, force);
  if (!error.empty()) {
    std::fprintf(stderr, "tusk-vol extract: %s\n", error.c_str());
    return 1;
  }

  // Every file is written into a new folder inside DIR, and put in place only once all
  // of them are complete, all together: a failure (a full disk, a file that cannot be
  // replaced) leaves DIR as it was.
  Staging staging;
  if (!staging.Make(dir, "extract", error)) {
    std::fprintf(stderr, "tusk-vol extract: %s\n", error.c_str());
    return 1;
  }
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "tusk-vol extract: %s\n", why.c_str());
    return 1;
  };
  // This second pass fills in each file's content and each picture's head bytes, which the
  // manifest needs before it is formatted.
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    ManifestEntry& item = *manifest.entries[static_cast<size_t>(entry - 1)];
    const std::span<const uint8_t> bytes = volume::EntryBytes(file, entry);
    const fs::path png = staging.Path() / item.file;
    // Writes into the staging folder but names the final path in DIR in the error, and leaves
    // `error` set for fail().
    auto write_png = [&](int width, int height, const uint8_t* indices, const std::vector<uint8_t>& rgb) {
      std::string why;
      if (platform::WritePngIndexed(png.string(), width, height, indices, rgb.data(), why)) return true;
      error = "cannot write " + (dir / item.file).string() + ": " + why;
      return false;
    };
    bool ok = true;
    switch (volume::KindOf(entry)) {
      case volume::EntryKind::Palette: {
        // A palette is shown through its own bytes as a kSwatchSide-square swatch.
        const std::vector<uint8_t> rgb = ScreenColours(volume::EntryBytes(file, entry), false);
        ok = write_png(kSwatchSide, kSwatchSide, SwatchPixels().data(), rgb);
        break;
      }
      case volume::EntryKind::Picture:
      case volume::EntryKind::RlePicture: {
        // A plain picture is its entry's bytes. A run-length one is decoded into a zero-filled
        // kPictureBytes buffer, and its raw stream is kept as .rle so that build can reuse it
        // unchanged.
        std::vector<uint8_t> picture(bytes.begin(), bytes.end());
        if (volume::KindOf(entry) == volume::EntryKind::RlePicture) {
          picture.assign(volume::kPictureBytes, 0);
          volume::DecodeRle(bytes, picture);
          ok = staging.Write(item.stream, std::vector<uint8_t>(bytes.begin(), bytes.end()), dir, error);
        }
        std::array<uint8_t, volume::kPictureHeaderBytes> header{};
        // The first kPictureHeaderBytes of the picture go to the manifest; the pixels are the 320
        // x 200 bytes after them.
        std::copy(picture.begin(), picture.begin() + volume::kPictureHeaderBytes, header.begin());
        item.header = header;
        const std::vector<uint8_t> rgb =
            ScreenColours(volume::EntryBytes(file, item.palette), volume::ShownUnderColourCycle(entry));
        // `ok &&` keeps a failed stream write from being lost behind a successful PNG write.
        ok = ok && write_png(320, 200, picture.data() + volume::kPictureHeaderBytes, rgb);
        break;
      }
      case volume::EntryKind::Sprite: {
        // The sprite's size comes from its head, and its pixels begin kSpriteHeadBytes in; its
        // colours use the true flag.
        const volume::SpriteHead head = volume::ReadSpriteHead(bytes.data());
        const std::vector<uint8_t> rgb = ScreenColours(volume::EntryBytes(file, item.palette), true);
        ok = write_png(head.width, head.height, bytes.data() + volume::kSpriteHeadBytes, rgb);
        break;
      }
    }
    // Returning here leaves the staged files out of DIR: nothing has been put in place yet.
    if (!ok) return fail(error);
  }
  // Formatted only after every item.header has been filled in by the loop above.
  const std::string text = FormatManifest(manifest);
  if (!staging.Write("volume.txt", std::vector<uint8_t>(text.begin(), text.end()), dir, error)) return fail(error);
  // --force decides whether existing files are replaced; replace_links=true lets links among them
  // be replaced as well.
  if (!staging.PutInPlace(dir, names, force, /*replace_links=*/true, error)) return fail(error);
  std::printf("%s: %d entries unpacked into %s\n", volume_path.string().c_str(), volume::kEntryCount,
              dir.string().c_str());
  return 0;
}

}  // namespace tusk::tools

// tusk-vol build: a volume from the PNG files and manifest that extract writes.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "platform/os/output_file.h"
#include "platform/record/png_file.h"
#include "volume/volume_directory.h"
#include "volume_files.h"
#include "volume_folder/folder_build.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

// Shown as the long description in the --help text that app::CommandLine prints for this command.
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
    "colours fail the build. Each swatch whose palette changed is written with the colours taken (at its own size), "
    "so that a plain build of DIR gives the same volume; the swatches and FILE are replaced all together or not at "
    "all.\n"
    "FILE is written through a temporary file and a rename, and an existing FILE is replaced only with --force (and "
    "only a regular file ever is; a symbolic link stays, and the file it names is replaced); it may not be one of "
    "DIR's files. Exit status 0 on success, 1 on failure.";

// Says which palettes came from which pictures; gives the names of the swatches (in
// `dir`) that change with them.
std::vector<std::string> SayTaken(const std::vector<volume_folder::TakenPalette>& taken) {
  // Palettes with changed == 0 are still printed but add no name. The names come back in the order
  // of `taken` and hold only the file name, since they are written into the staging folder and put
  // in place in DIR under that name.
  std::vector<std::string> changed;
  for (const volume_folder::TakenPalette& palette : taken) {
    std::string names;
    // Joins the picture names with ", ": pictures "a.png" and "b.png" give "a.png, b.png".
    for (const std::string& picture : palette.pictures) names += (names.empty() ? "" : ", ") + picture;
    std::printf("palette %d (%s) taken from %s (%d colour%s other than in %s%s)\n", palette.palette,
                volume::EntryName(palette.palette), names.c_str(), palette.changed, palette.changed == 1 ? "" : "s",
                palette.swatch.c_str(), palette.changed > 0 ? ", which is written with them" : "");
    // Stripped to the file name so that it matches what the staging loop writes as staging.Path()
    // / swatch.filename().
    if (palette.changed > 0) changed.push_back(fs::path(palette.swatch).filename().string());
  }
  return changed;
}

}  // namespace

// The steps run in this order: parse, undo leftovers, read the manifest, refuse an output that is
// one of the inputs, check the output, build the volume in memory, then write it. It is written
// alone, or through a staging folder together with the swatches its taken palettes changed. Any
// failure prints one line and returns 1 before anything is written.
int BuildCommand(const Args& args) {
  std::string dir_arg;
  std::string output;
  bool force = false;
  bool from_pictures = false;
  bool help = false;
  app::CommandLine line("tusk-vol build", "DIR -o FILE [--force] [--palette-from-pictures]", kBuildAbout);
  line.Positional("DIR", "a directory", "what tusk-vol extract wrote", dir_arg);
  // The callback's empty return accepts the value; Once lets -o be given a single time.
  line.Once("-o", "FILE", "a file name", "the volume to write", [&output](const std::string& v) -> std::string {
    output = v;
    return "";
  });
  line.Flag("--force", force, "replace FILE if it exists (only a regular file)");
  line.Flag("--palette-from-pictures", from_pictures,
            "take each palette's colours from the pictures shown in it, not from its swatch");
  line.Flag("-h,--help", help, "show this help and exit");
  // An -o that was never given leaves `output` empty, which this check reports as a usage error.
  line.Check([&output]() -> std::string { return output.empty() ? "-o FILE is missing (the volume to write)" : ""; });
  // `status` is read only when ParseCommand returns false: 0 after the help is printed, kExitUsage
  // after an error or an empty DIR.
  if (int status = 0; !ParseCommand(line, "build", args, help, status, {{"DIR", &dir_arg}})) return status;
  const fs::path dir = dir_arg;
  // What a killed extract or import left in DIR first: one stopped half way is undone
  // before DIR is read.
  RemoveLeftovers(dir);
  // Every failure after parsing shares this one message form and exit status 1.
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "tusk-vol build: %s\n", why.c_str());
    return 1;
  };
  std::string error;
  Manifest manifest;
  if (!volume_folder::ReadFolderManifest(dir, manifest, error)) return fail(error);
  // The volume may not be written over one of the files it is built from.
  for (const fs::path& input : volume_folder::FolderInputs(dir, manifest)) {
    if (SameFile(output, input)) {
      return fail("the volume " + output + " would replace " + input.string() + ", one of the files it is built from");
    }
  }
  // The same force and link rule is passed to the final write, so what is checked here is what
  // WriteFileAtomically is later asked to do.
  error = CheckOutput(output, force, Links::Followed);
  if (!error.empty()) return fail(error);
  volume_folder::FolderVolume built;
  const volume_folder::Palettes palettes =
      from_pictures ? volume_folder::Palettes::FromPictures : volume_folder::Palettes::FromSwatches;
  // On success `built.bytes` is the whole volume and `built.taken` lists the palettes that were
  // taken from pictures.
  if (!volume_folder::BuildFolderVolume(dir, manifest, palettes, built, error)) return fail(error);
  const std::vector<std::string> swatches = SayTaken(built.taken);
  // Leftovers of an earlier killed write beside FILE are removed before a new temporary file goes
  // there.
  RemoveLeftovers(platform::OutputFolder(output));
  // Used both directly and as the callback PutInPlace runs, so the volume lands in the same
  // all-or-none step as the swatches.
  const auto write_volume = [&](std::string& why) {
    return WriteFileAtomically(output, built.bytes, force, why, Links::Followed);
  };
  // With no swatch changed, only FILE is written and DIR is not touched.
  if (swatches.empty()) {
    if (!write_volume(error)) return fail(error);
  } else {
    // The swatches of the palettes taken, so that the next plain build gives this
    // volume too: written beside the volume, and put in place with it, all or none.
    for (const std::string& name : swatches) {
      // Counts the manifest entries whose file is this swatch. Rewriting a swatch that more than
      // one entry shares would change the others too, so the build stops before staging anything.
      int entries = 0;
      for (const auto& item : manifest.entries) entries += item->file == name;
      if (entries > 1)
        return fail((dir / name).string() + " is the file of more than one entry; build would change them all");
    }
    Staging staging;
    // The staging folder is made inside DIR, so that putting the swatches in place there is a
    // rename within one folder.
    if (!staging.Make(dir, "build", error)) return fail(error);
    for (const volume_folder::TakenPalette& palette : built.taken) {
      // Only changed palettes are written, which matches the names SayTaken returned.
      if (palette.changed == 0) continue;
      const fs::path swatch = palette.swatch;
      std::string why;
      // The swatch keeps its own width and height. Its pixels follow the SwatchPixels layout and
      // its colours are the taken ones, through ScreenColours with the same false flag extract
      // uses for palettes.
      if (!platform::WritePngIndexed((staging.Path() / swatch.filename()).string(), palette.swatch_width,
                                     palette.swatch_height,
                                     SwatchPixels(palette.swatch_width, palette.swatch_height).data(),
                                     ScreenColours(palette.colours, false).data(), why)) {
        return fail("cannot write " + palette.swatch + ": " + why);
      }
    }
    // replace=true lets swatches be replaced without --force, since DIR's own files are being
    // updated; replace_links=false leaves links among them alone.
    if (!staging.PutInPlace(dir, swatches, /*replace=*/true, /*replace_links=*/false, error, write_volume)) {
      return fail(error);
    }
  }
  // The reported size is always volume::kVolumeSize, not the length of `built.bytes`.
  std::printf("%s: %u bytes built from %s\n", output.c_str(), volume::kVolumeSize, dir.string().c_str());
  return 0;
}

}  // namespace tusk::tools

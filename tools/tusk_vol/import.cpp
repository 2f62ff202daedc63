// tusk-vol import: an image from outside made into one of the show's pictures in a
// folder that extract wrote, ready for build.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include "commands.h"
#include "image_source.h"
#include "palette_fit.h"
#include "platform/record/png_file.h"
#include "volume/volume_builder.h"
#include "volume_files.h"
#include "volume_folder/folder_build.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

constexpr char kImportAbout[] =
    "Makes IMAGE (a PNG, JPEG, BMP or PCX file, paletted or true colour, of any size) into entry ENTRY (its number "
    "1..17 or its name, such as 11 or cycle; a picture, a run-length picture or the sprite) of DIR, a folder that "
    "tusk-vol extract wrote, so that tusk-vol build DIR makes a volume that shows it.\n"
    "The image is scaled to the entry's size keeping its shape as the screen shows it (320 x 200 fill a 4:3 "
    "picture; the sprite keeps the width and height of its PNG in DIR): whole, with black bars where its shape "
    "differs, or with --crop filling the entry, the overflow cut off equally on both sides. An image of the entry's "
    "own size (320 x 200, or the sprite's) is taken pixel for pixel, as made for this screen. Its colours are reduced "
    "with libimagequant to the palette the entry is shown in, together with the other pictures shown in that "
    "palette, which are remapped to the new palette (their PNGs rewritten):\n"
    "  palette 5 (pictures 1 and 2) keeps colours 3..63, the shading of the objects drawn over picture 2; when "
    "picture 2 changes, palette 9, in which the rocket scene shows it, takes its colours too (its own 3..63 kept);\n"
    "  palette 10 (the sprite and picture 11) turns while they are shown: colours 0 and 1 stay black and grey (60, "
    "60, 60) and are used only as such, the other colours are put in a loop of short steps, spread over the slots "
    "with blends between them, so that they flow smoothly, and the image is not dithered;\n"
    "  run-length pictures (1, 2, 13, 14, 17) must fit their entry's stream: dithering, colours and short runs "
    "(merged into a neighbour) are given up, as little as needed; what was given up is printed.\n"
    "The picture's PNG, its palette's swatch, the other pictures' PNGs and the manifest are replaced all together "
    "or not at all; only regular files are replaced. A damaged image (anything its decoder would have to make up "
    "for) is refused, and so is one declaring more pixels than its bytes can hold or than the entry can use (64 "
    "times its width and height). Exit status 0 on success, 1 on failure.";

// One or two digits are read as a number; stoi cannot throw on them. A number that is not an entry
// becomes 0, which the Check in ImportCommand treats as no entry. Any other text, "011" included,
// is looked up as a name.
int EntryOfArgument(const std::string& text) {
  if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int number = std::stoi(text);
    return volume::IsEntryNumber(number) ? number : 0;
  }
  return volume::EntryNumber(text);
}

// A picture of the folder as its PNG holds it, checked to be what its entry needs.
bool ReadMember(const fs::path& dir, const Manifest& manifest, int entry, ShownPicture& picture, std::string& error) {
  // Manifest entries are indexed from 0 for entries numbered from 1.
  const ManifestEntry& item = *manifest.entries[static_cast<size_t>(entry - 1)];
  picture.entry = entry;
  picture.file = (dir / item.file).string();
  std::vector<uint8_t> unused;
  // Reading the PNG as its entry's sprite or picture checks that it suits the entry; the bytes it
  // returns are dropped, and only success matters before the indexed read fills `picture`.
  const bool fits = volume::KindOf(entry) == volume::EntryKind::Sprite
                        ? ReadSprite(dir / item.file, entry, unused, error)
                        : ReadPicture(dir / item.file, entry, item, unused, error);
  return fits && platform::ReadPngIndexed(picture.file, picture.image, error);
}

// The size the sprite is made at: that of its PNG in the folder (whatever its colours:
// import is what makes a true-colour sprite into a paletted one), or, where that
// PNG is missing or does not hold as many pixels as the sprite, the pair of sides
// nearest a square (the wider first) that does.
void SpriteSize(const fs::path& path, int entry, int& width, int& height) {
  // The sprite's pixel count is its entry size less its head.
  const int64_t pixels = volume::Entry(entry).size - volume::kSpriteHeadBytes;
  platform::IndexedImage unused;
  std::string ignored;
  int found_w = 0;
  int found_h = 0;
  // The size callback returns a reason to stop, so the read ends as soon as the size is known. Its
  // failure and error are ignored; only the captured width and height are used.
  platform::ReadPngIndexed(path.string(), unused, ignored, [&](int w, int h) {
    found_w = w;
    found_h = h;
    return std::string("only the size was wanted");
  });
  if (found_w > 0 && static_cast<int64_t>(found_w) * found_h == pixels && found_w <= INT16_MAX &&
      found_h <= INT16_MAX) {
    width = found_w;
    height = found_h;
    return;
  }
  // Keeps the last divisor whose square fits, which gives the pair nearest a square with the
  // height as the smaller side. For 1200 pixels, no side from 31 to 34 divides, so the height is
  // 30 and the width 40.
  for (int64_t side = 1; side * side <= pixels; ++side) {
    if (pixels % side == 0) {
      height = static_cast<int>(side);
      width = static_cast<int>(pixels / side);
    }
  }
}

std::vector<uint8_t> HeaderOf(const ManifestEntry& item) {
  // A manifest entry without its own header uses the default picture header.
  const auto header = item.header.value_or(volume::kDefaultPictureHeader);
  return {header.begin(), header.end()};
}

// What import writes, by file name, before any of it is put in place.
struct Outputs {
  // Every file written to staging, in order; PutInPlace replaces exactly these in DIR.
  std::vector<std::string> names;
  Staging staging;

  bool Png(const fs::path& dir, const std::string& name, int width, int height, const std::vector<uint8_t>& indices,
           const std::vector<uint8_t>& rgb, std::string& error) {
    std::string why;
    names.push_back(name);
    if (platform::WritePngIndexed((staging.Path() / name).string(), width, height, indices.data(), rgb.data(), why)) {
      return true;
    }
    error = "cannot write " + (dir / name).string() + ": " + why;
    return false;
  }

  bool Swatch(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& palette, std::string& error) {
    // A palette is written as a square swatch PNG: the fixed swatch indices in the palette's
    // screen colours, with no colour cycling.
    return Png(dir, name, kSwatchSide, kSwatchSide, SwatchPixels(), ScreenColours(palette, false), error);
  }
};

// Describes the fit for the summary, for example "320 x 200, the whole image in 320 x 150 with
// black bars".
std::string FitText(const FitPlacement& placed, int width, int height, Fit fit, bool own_size) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (own_size) return size + ", the entry's own size: pixel for pixel";
  if (fit == Fit::Fill) {
    return size + ", filled by " + std::to_string(placed.source_width) + " x " + std::to_string(placed.source_height) +
           " of the image";
  }
  if (placed.shown_width == width && placed.shown_height == height) return size + ", the whole image";
  return size + ", the whole image in " + std::to_string(placed.shown_width) + " x " +
         std::to_string(placed.shown_height) + " with black bars";
}

}  // namespace

int ImportCommand(const Args& args) {
  std::string image_arg;
  std::string entry_arg;
  std::string dir_arg;
  bool crop = false;
  bool help = false;
  app::CommandLine line("tusk-vol import", "IMAGE ENTRY DIR [--crop]", kImportAbout);
  line.Positional("IMAGE", "an image file", "the image to import: PNG, JPEG, BMP or PCX", image_arg);
  line.Positional("ENTRY", "an entry", "the picture it becomes: 1..17 or a name such as still, cycle, sprite",
                  entry_arg);
  line.Positional("DIR", "a directory", "a folder tusk-vol extract wrote", dir_arg);
  line.Flag("--crop", crop, "fill the whole entry, cutting off what reaches past it (default: the whole image)");
  line.Flag("-h,--help", help, "show this help and exit");
  // Runs during parsing, so a bad ENTRY or a palette entry is refused before any file is touched.
  line.Check([&entry_arg]() -> std::string {
    const int entry = EntryOfArgument(entry_arg);
    if (entry == 0) return "ENTRY \"" + entry_arg + "\" is not an entry: give 1..17 or a name, such as cycle";
    if (volume::KindOf(entry) == volume::EntryKind::Palette) {
      return "ENTRY " + std::to_string(entry) + " (" + volume::EntryName(entry) +
             ") is a palette: import into a picture shown in it";
    }
    return "";
  });
  if (int status = 0; !ParseCommand(line, "import", args, help, status, {{"IMAGE", &image_arg}, {"DIR", &dir_arg}}))
    return status;
  const int entry = EntryOfArgument(entry_arg);
  const fs::path dir = dir_arg;
  const Fit fit = crop ? Fit::Fill : Fit::Whole;
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "tusk-vol import: %s\n", why.c_str());
    return 1;
  };

  // The folder as extract left it: the manifest, the palette and its pictures.
  std::string error;
  // What a killed run left in DIR first: one stopped half way is undone before DIR is read.
  RemoveLeftovers(dir);
  std::string manifest_text;
  Manifest manifest;
  if (!volume_folder::ReadFolderManifest(dir, manifest, error, &manifest_text)) return fail(error);
  // The manifest's file name for an entry numbered from 1.
  auto file_of = [&](int e) -> const std::string& { return manifest.entries[static_cast<size_t>(e - 1)]->file; };
  const int palette_entry = volume::ShownInPalette(entry);
  std::vector<uint8_t> palette;
  if (!ReadSwatch(dir / file_of(palette_entry), palette_entry, palette, error)) return fail(error);

  FitRequest request;
  request.palette_entry = palette_entry;
  request.palette = palette;
  request.entry = entry;
  request.header = HeaderOf(*manifest.entries[static_cast<size_t>(entry - 1)]);
  std::vector<int> members;  // the other pictures shown in the palette
  // Every other picture shown in the same palette is read and checked, so that it can be remapped
  // to whatever palette the import produces.
  for (int other = 1; other <= volume::kEntryCount; ++other) {
    if (other == entry || volume::ShownInPalette(other) != palette_entry) continue;
    ShownPicture picture;
    if (!ReadMember(dir, manifest, other, picture, error)) return fail(error);
    // Their colours now are the palette's: a picture that says otherwise is settled first.
    error = CheckPictureColours(picture, palette, (dir / file_of(palette_entry)).string());
    if (!error.empty()) return fail(error + " (before importing into " + EntryWhere(entry) + ")");
    members.push_back(other);
    // The indices are moved into the request. request.others stays in step with `members`, one to
    // one, and the loops below rely on that when they pair fitted.others[m] with members[m].
    request.others.push_back({other, picture.image.width, picture.image.height, std::move(picture.image.indices),
                              HeaderOf(*manifest.entries[static_cast<size_t>(other - 1)])});
  }
  // Pictures are 320 x 200; only the sprite takes its size from its folder PNG.
  int width = 320;
  int height = 200;
  if (volume::KindOf(entry) == volume::EntryKind::Sprite) SpriteSize(dir / file_of(entry), entry, width, height);

  // The image, fitted, and its colours reduced.
  RgbaImage source;
  if (!DecodeImage(image_arg, width, height, source, error)) return fail(error);
  // The sprite is drawn whole, every pixel of its rectangle: what is transparent in
  // the image would be a black box on the screen, so it is refused, said why.
  if (volume::KindOf(entry) == volume::EntryKind::Sprite && source.transparent_pixels > 0) {
    return fail(EntryWhere(entry) + ": " + image_arg + " has " + std::to_string(source.transparent_pixels) +
                " of its " + std::to_string(int64_t{source.width} * source.height) +
                " pixels transparent, but the show draws the sprite whole, every pixel of its rectangle (it has no "
                "colour that is left out), so they would be a black box over the picture; give them the colours "
                "they should show first");
  }
  // An image of the entry's own size was made for this screen (a 320 x 200 picture
  // from elsewhere, or the sprite as extracted): its pixels are taken as they are.
  const bool own_size = source.width == width && source.height == height;
  // Giving the image the screen's own pixel shape makes FitImage see equal shapes and scale 1:1.
  // Without it, a 320 x 200 image read as square-pixelled has shape 1.6 against 1.333 and would be
  // shrunk to 320 x 167 with bars.
  if (own_size) source.pixel_aspect = kScreenPixelAspect;
  FitPlacement placed;
  request.image = FitImage(source, width, height, kScreenPixelAspect, fit, placed);
  FitResult fitted;
  if (!FitToPalette(request, fitted, error)) return fail(EntryWhere(entry) + ": " + error);

  // Every file that changes, written in a staging folder inside DIR first.
  Outputs out;
  if (!out.staging.Make(dir, "import", error)) return fail(error);
  // Whether the picture is shown under colour cycling changes the colours written into its PNG,
  // for the entry and for each member below.
  const bool cycle = volume::ShownUnderColourCycle(entry);
  if (!out.Png(dir, file_of(entry), width, height, fitted.indices, ScreenColours(fitted.palette, cycle), error) ||
      !out.Swatch(dir, file_of(palette_entry), fitted.palette, error)) {
    return fail(error);
  }
  std::string remapped;
  std::string manifest_out = manifest_text;
  // The imported run-length picture has changed, so WithoutStream is applied to the manifest text
  // for its entry.
  if (volume::KindOf(entry) == volume::EntryKind::RlePicture) manifest_out = WithoutStream(manifest_out, entry);
  for (size_t m = 0; m < members.size(); ++m) {
    const PaletteMember& member = request.others[m];
    const std::vector<uint8_t> rgb = ScreenColours(fitted.palette, volume::ShownUnderColourCycle(member.entry));
    if (!out.Png(dir, file_of(member.entry), member.width, member.height, fitted.others[m], rgb, error)) {
      return fail(error);
    }
    remapped += (remapped.empty() ? "" : ", ") + (dir / file_of(member.entry)).string();
    // A member's stream is dropped only when its indices actually changed; a picture the new
    // palette leaves as it was keeps its stream.
    if (volume::KindOf(member.entry) == volume::EntryKind::RlePicture && fitted.others[m] != member.indices) {
      manifest_out = WithoutStream(manifest_out, member.entry);
    }
  }

  // Picture 2 is also the rocket scene's background, in palette 9: at the indices it
  // now uses, palette 9 takes the imported colours, or (picture 2 remapped) the colour
  // it gave the old index that most of those pixels had. Its shading ramp stays.
  std::string night;
  if (palette_entry == volume::entries::kPanoramaPalette) {
    const int right = volume::entries::kPanoramaRight;
    const int rocket = volume::entries::kRocketPalette;
    // When the import itself is picture 2, `was` stays null and palette 9 copies the new colours
    // at the same indices. Otherwise picture 2 is a member, and each new index is traced back to
    // its old one.
    const std::vector<uint8_t>* now = &fitted.indices;
    const std::vector<uint8_t>* was = nullptr;
    for (size_t m = 0; m < members.size(); ++m) {
      if (members[m] != right) continue;
      now = &fitted.others[m];
      was = &request.others[m].indices;
    }
    std::vector<uint8_t> rocket_palette;
    if (!ReadSwatch(dir / file_of(rocket), rocket, rocket_palette, error)) return fail(error);
    const std::vector<uint8_t> before = rocket_palette;
    // Counts, for each pair of new and old index, how many pixels of picture 2 moved from the old
    // index to the new one.
    std::array<std::array<int, 256>, 256> from{};  // [new index][old index]: pixels
    std::array<bool, 256> used{};
    for (size_t p = 0; p < now->size(); ++p) {
      used[(*now)[p]] = true;
      if (was != nullptr) ++from[(*now)[p]][(*was)[p]];
    }
    const PaletteLayout layout = LayoutOf(palette_entry);
    int taken = 0;
    // Only indices picture 2 now uses, and that are not kept slots of palette 5's layout, are
    // overwritten. If new index 70 covers 500 pixels, 400 of them formerly 12 and 100 formerly 80,
    // index 70 takes the old palette 9 colour at 12. max_element picks the lowest old index on a
    // tie.
    for (int j = 0; j < 256; ++j) {
      if (!used[static_cast<size_t>(j)] || layout.use[static_cast<size_t>(j)] == SlotUse::Kept) continue;
      ++taken;
      const auto& counts = from[static_cast<size_t>(j)];
      const size_t source_index =
          was == nullptr ? static_cast<size_t>(j)
                         : static_cast<size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
      const std::vector<uint8_t>& colours = was == nullptr ? fitted.palette : before;
      std::copy_n(colours.begin() + static_cast<std::ptrdiff_t>(source_index * 3), 3,
                  rocket_palette.begin() + static_cast<std::ptrdiff_t>(j * 3));
    }
    // Palette 9's swatch is rewritten, and the change reported, only when a colour actually
    // differs.
    if (rocket_palette != before) {
      if (!out.Swatch(dir, file_of(rocket), rocket_palette, error)) return fail(error);
      night = "palette " + std::to_string(rocket) + " (" + volume::EntryName(rocket) + "), in which the rocket scene " +
              "shows picture 2, " +
              (was == nullptr ? "takes its new colours" : "keeps its colours for picture 2 remapped") + " at the " +
              std::to_string(taken) + " indices picture 2 uses (3..63, the shading, kept)";
    }
  }

  // The manifest is staged only when some stream was dropped from it.
  if (manifest_out != manifest_text) {
    out.names.push_back(kManifestName);
    if (!out.staging.Write(kManifestName, std::vector<uint8_t>(manifest_out.begin(), manifest_out.end()), dir, error)) {
      return fail(error);
    }
  }
  // One file for two entries would change the other entry too.
  std::map<std::string, int> named;
  for (int e = 1; e <= volume::kEntryCount; ++e) ++named[file_of(e)];
  for (const std::string& name : out.names) {
    if (named[name] > 1) {
      return fail((dir / name).string() + " is the file of more than one entry; import would change them all");
    }
  }
  // All the staged files replace their originals together; replace_links false keeps anything that
  // is not a regular file from being replaced.
  if (!out.staging.PutInPlace(dir, out.names, /*replace=*/true, /*replace_links=*/false, error)) return fail(error);

  const std::string palette_name =
      "palette " + std::to_string(palette_entry) + " (" + volume::EntryName(palette_entry) + ")";
  std::printf("%s (%d x %d) imported into %s, %s\n", image_arg.c_str(), source.width, source.height,
              EntryWhere(entry).c_str(), (dir / file_of(entry)).string().c_str());
  std::printf("  fitted to %s\n", FitText(placed, width, height, fit, own_size).c_str());
  // Dithering counts as used whenever its level is above zero.
  std::printf("  %d colours used of the %d %s offers, %s\n", fitted.colours_used, fitted.colours_available,
              palette_name.c_str(), fitted.dithering > 0 ? "dithered" : "undithered");
  if (volume::KindOf(entry) == volume::EntryKind::RlePicture) {
    const uint32_t size = volume::Entry(entry).size;
    if (!fitted.gave_up) {
      std::printf("  fits its %u-byte run-length stream as it is (%u bytes at the shortest)\n", size,
                  fitted.stream_bytes);
    } else {
      std::string given = "dithering";
      // A budget the image stays under (a drawing of few colours) gave nothing up.
      if (fitted.colour_budget < fitted.colours_available && fitted.colours_used >= fitted.colour_budget) {
        given += ", colours beyond " + std::to_string(fitted.colour_budget);
      }
      if (fitted.shortest_run > 1) {
        given += ", runs shorter than " + std::to_string(fitted.shortest_run) + " pixels (merged into a neighbour)";
      }
      std::printf("  given up to fit its %u-byte run-length stream: %s; %u bytes at the shortest\n", size,
                  given.c_str(), fitted.stream_bytes);
    }
  }
  // Only pictures get here with transparency, since a sprite with any transparent pixel was
  // refused above.
  if (source.transparent_pixels > 0) {
    std::printf("  %lld transparent pixels of the image shown over black\n",
                static_cast<long long>(source.transparent_pixels));
  }
  if (!remapped.empty()) std::printf("  remapped to the new %s: %s\n", palette_name.c_str(), remapped.c_str());
  if (!night.empty()) std::printf("  %s\n", night.c_str());
  std::string changed;
  // Lists every file replaced, the manifest included when it changed, in the order they were
  // staged.
  for (const std::string& name : out.names) changed += (changed.empty() ? "" : ", ") + (dir / name).string();
  std::printf("  files replaced: %s\n", changed.c_str());
  return 0;
}

}  // namespace tusk::tools

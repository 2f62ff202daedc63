// make-volume: draws the show's default artwork and packs it into tusk.vol, at exactly
// the offsets and sizes of the compiled-in directory. The same bytes on every run.
//
//   make-volume OUTPUT [--fonts DIR] [--preview DIR]
//
// --fonts names the folder of the DejaVu TrueType fonts (by default the one found when
// the build was configured).
// --preview also writes PNG views of every picture as its scene shows it, and of the
// harder cases: the panorama whole, picture 2 under the rocket's palette and the
// duck's, a shaded ball in both object ramps, the colour cycle at several phases.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "artwork.h"
#include "machine/vga_palette.h"
#include "platform/record/png_file.h"
#include "volume/entry_format.h"
#include "volume/rle_encoder.h"
#include "volume/volume_check.h"

namespace fs = std::filesystem;

namespace tusk::art {

// Each font records its own load failure; nothing is reported until Ok() is called.
Fonts::Fonts(const std::string& dir)
    : sans_bold(dir + "/DejaVuSans-Bold.ttf"),
      sans_condensed_bold(dir + "/DejaVuSansCondensed-Bold.ttf"),
      serif_bold(dir + "/DejaVuSerif-Bold.ttf"),
      serif_italic(dir + "/DejaVuSerif-Italic.ttf"),
      sans(dir + "/DejaVuSans.ttf") {}

// Reports only the first failed font in member order; error is left untouched when all loaded.
bool Fonts::Ok(std::string& error) const {
  for (const Font* f : {&sans_bold, &sans_condensed_bold, &serif_bold, &serif_italic, &sans}) {
    if (!f->Ok()) {
      error = f->Error();
      return false;
    }
  }
  return true;
}

// Encodes the whole picture entry with the marker the encoder would choose and returns only the
// size of its smallest stream.
uint32_t RleBytes(const Canvas& canvas) {
  const std::vector<uint8_t> entry = canvas.PictureEntry();
  return volume::SmallestRleSize(entry, volume::ChooseRleMarker(entry));
}

}  // namespace tusk::art

namespace {

using tusk::art::Artwork;

// Expands each 6-bit component to 8 bits for PNG; six must hold at least kPaletteBytes values.
std::vector<uint8_t> Rgb8(std::span<const uint8_t> six) {
  std::vector<uint8_t> rgb(tusk::machine::kPaletteBytes);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = tusk::machine::Expand6To8(six[i]);
  return rgb;
}

bool WritePreview(const fs::path& path, int width, int height, const uint8_t* pixels, std::span<const uint8_t> six) {
  std::string error;
  if (!tusk::platform::WritePngIndexed(path.string(), width, height, pixels, Rgb8(six).data(), error)) {
    std::fprintf(stderr, "make-volume: %s\n", error.c_str());
    return false;
  }
  return true;
}

// A picture entry is a header followed by the 320×200 indices; this skips the header.
std::span<const uint8_t> Pixels(const std::vector<uint8_t>& picture) {
  return std::span<const uint8_t>(picture).subspan(tusk::volume::kPictureHeaderBytes);
}

// The views an artist needs to judge the pictures as the show presents them.
bool WritePreviews(const Artwork& art, const fs::path& dir) {
  namespace volume = tusk::volume;
  // The overload without an error code throws if the folder cannot be made.
  fs::create_directories(dir);
  // Run-length entries are read from pictures because previews are written before encoding, when
  // their entries slots are not yet filled.
  auto entry = [&](int n) -> const std::vector<uint8_t>& {
    const auto i = static_cast<size_t>(n - 1);
    return volume::KindOf(n) == volume::EntryKind::RlePicture ? art.pictures[i] : art.entries[i];
  };
  bool ok = true;
  namespace entries = volume::entries;
  // Colours 0 and 1 of the cycle palette are pinned to black and to 60 of 63 in each component.
  std::vector<uint8_t> cycle_palette = entry(entries::kCyclePalette);
  for (size_t i = 0; i < 3; ++i) {
    cycle_palette[i] = 0;
    cycle_palette[3 + i] = 60;
  }
  for (int n = 1; n <= volume::kEntryCount; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s.png", n, volume::EntryName(n));
    const int palette = volume::ShownInPalette(n);
    const std::vector<uint8_t>& six = volume::ShownUnderColourCycle(n) ? cycle_palette : entry(palette);
    switch (volume::KindOf(n)) {
      case volume::EntryKind::Palette: {
        // A 16×16 grid of 8-pixel cells showing every index: pixel (40, 20) lies in row 2, column
        // 5, index 2 × 16 + 5 = 37.
        std::vector<uint8_t> cells(128 * 128);
        for (int y = 0; y < 128; ++y) {
          for (int x = 0; x < 128; ++x)
            cells[static_cast<size_t>(y) * 128 + x] = static_cast<uint8_t>(y / 8 * 16 + x / 8);
        }
        // The && short-circuits, so after the first failed write no further previews are
        // attempted.
        ok = ok && WritePreview(dir / name, 128, 128, cells.data(), entry(n));
        break;
      }
      case volume::EntryKind::Picture:
      case volume::EntryKind::RlePicture:
        ok = ok && WritePreview(dir / name, 320, 200, Pixels(entry(n)).data(), six);
        break;
      case volume::EntryKind::Sprite: {
        const std::vector<uint8_t>& s = entry(n);
        const volume::SpriteHead head = volume::ReadSpriteHead(s.data());
        // The sprite's indices follow its head directly, row by row, width × height bytes.
        ok = ok && WritePreview(dir / name, head.width, head.height, s.data() + volume::kSpriteHeadBytes, six);
        break;
      }
    }
  }
  // The panorama strip whole, then picture 2 as the object scenes show it.
  std::vector<uint8_t> strip(640 * 200);
  // The left picture fills columns 0 to 319 and the right one 320 to 639.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      strip[static_cast<size_t>(y) * 640 + x] = Pixels(entry(entries::kPanoramaLeft))[static_cast<size_t>(y) * 320 + x];
      strip[static_cast<size_t>(y) * 640 + 320 + x] =
          Pixels(entry(entries::kPanoramaRight))[static_cast<size_t>(y) * 320 + x];
    }
  }
  ok = ok && WritePreview(dir / "panorama.png", 640, 200, strip.data(), entry(entries::kPanoramaPalette));
  std::vector<uint8_t> duck_palette = entry(entries::kPanoramaPalette);
  // Every component is lowered by one step, stopping at 0.
  for (uint8_t& v : duck_palette) v = v > 0 ? static_cast<uint8_t>(v - 1) : 0;
  // A ball lit as the object scenes light their meshes, over picture 2.
  std::vector<uint8_t> ball(Pixels(entry(entries::kPanoramaRight)).begin(),
                            Pixels(entry(entries::kPanoramaRight)).end());
  // The vector is nearly unit length: 38² + 57² + 247² = 65702, whose root is about 256.3.
  const double light[3] = {38 / 256.3, 57 / 256.3, 247 / 256.3};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // A sphere of radius 70 centred at (160, 100), with nx and ny the surface normal's
      // components and nz derived from them.
      const double nx = (x - 160) / 70.0;
      const double ny = (y - 100) / 70.0;
      const double r2 = nx * nx + ny * ny;
      if (r2 >= 1) continue;
      const double nz = std::sqrt(1 - r2);
      // The absolute value lights both faces alike; a dot of 1 gives index 3 and a dot of 0 gives
      // index 63.
      const double dot = std::fabs(nx * light[0] + ny * light[1] + nz * light[2]);
      ball[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(63 - static_cast<int>(dot * 60));
    }
  }
  ok = ok && WritePreview(dir / "duck-scene.png", 320, 200, ball.data(), duck_palette);
  ok = ok && WritePreview(dir / "rocket-scene.png", 320, 200, ball.data(), entry(entries::kRocketPalette));
  // The colour cycle: the sprite slid in to rest, at several phases.
  std::vector<uint8_t> frame(Pixels(entry(entries::kCycle)).begin(), Pixels(entry(entries::kCycle)).end());
  const std::vector<uint8_t>& sprite = entry(entries::kSprite);
  const volume::SpriteHead head = volume::ReadSpriteHead(sprite.data());
  const int sw = head.width;
  const int sh = head.height;
  // Copies every sprite index, with no transparent value, with its top row at screen row 100,
  // clipped to the screen.
  auto blit = [&](int sx) {
    for (int r = 0; r < sh; ++r) {
      for (int c = 0; c < sw; ++c) {
        const int x = sx + c;
        const int y = 100 + r;
        if (x >= 0 && x < 320 && y >= 0 && y < 200) {
          frame[static_cast<size_t>(y) * 320 + x] = sprite[volume::kSpriteHeadBytes + static_cast<size_t>(r) * sw + c];
        }
      }
    }
  };
  // Each step moves left by one and overwrites the previous copy except its rightmost column. The
  // frame ends with the sprite at x 180 and that column repeated out to the screen edge.
  for (int x = 320; x >= 180; --x) blit(x);
  for (const int phase : {0, 64, 128, 192}) {
    std::vector<uint8_t> shown(tusk::machine::kPaletteBytes);
    constexpr size_t kColours = tusk::machine::kPaletteColours;
    for (size_t c = 0; c < kColours; ++c) {
      for (size_t k = 0; k < 3; ++k) {
        // Rotates the palette: shown colour c takes stored colour c + phase, wrapping past the
        // last colour.
        shown[c * 3 + k] = entry(entries::kCyclePalette)[((c + static_cast<size_t>(phase)) % kColours) * 3 + k];
      }
    }
    // Colours 0 and 1 are pinned after the rotation, as in cycle_palette.
    for (size_t k = 0; k < 3; ++k) {
      shown[k] = 0;
      shown[3 + k] = 60;
    }
    ok = ok && WritePreview(dir / ("cycle-" + std::to_string(phase) + ".png"), 320, 200, frame.data(), shown);
  }
  // Then slides it right one column at a time to x 319, shown under the unrotated palette.
  for (int x = 181; x <= 319; ++x) blit(x);
  ok = ok && WritePreview(dir / "cycle-end.png", 320, 200, frame.data(), cycle_palette);
  return ok;
}

// Usage errors exit with 2; every other failure exits with 1.
int Usage() {
  std::fputs("usage: make-volume OUTPUT [--fonts DIR] [--preview DIR]\n", stderr);
  return 2;
}

}  // namespace

// Parses the arguments, loads the fonts and draws every scene. It then checks the alternating
// pictures' brightness, writes the previews, encodes the run-length pictures and assembles the
// volume. The volume is checked and written through a temporary file. Any failure stops the run
// before the output is touched.
int main(int argc, char** argv) {
  namespace volume = tusk::volume;
  std::string output;
  std::string font_dir = TUSK_DEFAULT_FONT_DIR;
  std::string preview_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without a value, a second positional argument or any unknown dash
    // argument all fall through to Usage.
    if ((a == "--fonts" || a == "--preview") && i + 1 < argc) {
      (a == "--fonts" ? font_dir : preview_dir) = argv[++i];
    } else if (!a.empty() && a[0] != '-' && output.empty()) {
      output = a;
    } else {
      return Usage();
    }
  }
  // font_dir is empty only if the configured default is empty and no --fonts was given.
  if (output.empty() || font_dir.empty()) return Usage();

  const tusk::art::Fonts fonts(font_dir);
  std::string error;
  if (!fonts.Ok(error)) {
    std::fprintf(stderr, "make-volume: %s\n", error.c_str());
    return 1;
  }
  Artwork art;
  tusk::art::DrawPanorama(fonts, art);
  tusk::art::DrawLaunch(fonts, art);
  tusk::art::DrawStorm(fonts, art);
  tusk::art::DrawDreamSea(fonts, art);
  tusk::art::DrawCredits(fonts, art);
  tusk::art::DrawClosing(fonts, art);

  // The alternating pictures flip about nine times a second over the whole screen: a
  // large swing of brightness between them would flash. Keep them within 10 % of each
  // other.
  {
    namespace entries = volume::entries;
    // Mean luma with Rec. 601 weights on 6-bit components divided by 63, so 0 to 1, averaged over
    // the 64000 pixels.
    double mean[2] = {0, 0};
    const std::vector<uint8_t>& palette = art.entries[entries::kFlashPalette - 1];
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint8_t>& picture =
          art.pictures[static_cast<size_t>((k == 0 ? entries::kAlternateA : entries::kAlternateB) - 1)];
      for (size_t i = volume::kPictureHeaderBytes; i < picture.size(); ++i) {
        const size_t c = static_cast<size_t>(picture[i]) * 3;
        mean[k] += (0.299 * palette[c] + 0.587 * palette[c + 1] + 0.114 * palette[c + 2]) / 63.0;
      }
      mean[k] /= 64000.0;
    }
    // A relative test: means of 0.40 and 0.35 differ by 0.05, above 0.1 × 0.40 = 0.04, and fail.
    if (std::fabs(mean[0] - mean[1]) > 0.1 * std::max(mean[0], mean[1])) {
      std::fprintf(stderr, "make-volume: the alternating pictures differ too much in brightness (%.3f and %.3f)\n",
                   mean[0], mean[1]);
      return 1;
    }
  }
  // Previews first: they help most when a picture does not fit.
  if (!preview_dir.empty() && !WritePreviews(art, preview_dir)) return 1;
  bool fits = true;
  // Every run-length picture is tried before giving up, so all pictures that do not fit are
  // reported in one run.
  for (int n = 1; n <= volume::kEntryCount; ++n) {
    if (volume::KindOf(n) != volume::EntryKind::RlePicture) continue;
    const auto i = static_cast<size_t>(n - 1);
    // Encodes to exactly the size the directory gives the entry.
    const volume::RleEncoding encoded = volume::EncodeRle(art.pictures[i], volume::Entry(n).size);
    if (!encoded.ok) {
      std::fprintf(stderr, "make-volume: entry %d (%s): the picture %s\n", n, volume::EntryName(n),
                   encoded.error.c_str());
      fits = false;
      continue;
    }
    if (std::getenv("MAKE_VOLUME_VERBOSE") != nullptr) {
      std::fprintf(stderr, "entry %d: %u of %u bytes\n", n, encoded.smallest_bytes, volume::Entry(n).size);
    }
    // The stream fills the entries slot, so assembly sees final bytes for every entry.
    art.entries[i] = encoded.stream;
  }
  if (!fits) return 1;
  std::vector<uint8_t> bytes;
  if (!volume::AssembleVolume(art.entries, bytes, error)) {
    std::fprintf(stderr, "make-volume: %s\n", error.c_str());
    return 1;
  }
  // Re-reads the assembled bytes; only the first fault is printed.
  const std::vector<std::string> faults = volume::CheckVolume(bytes, bytes.size());
  if (!faults.empty()) {
    std::fprintf(stderr, "make-volume: %s\n", faults.front().c_str());
    return 1;
  }

  // Through a temporary file, so an interrupted build leaves no half-written volume.
  const std::string temp = output + ".tmp";
  {
    // A failure to open or to write both leave the stream in a failed state, caught below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make-volume: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  // Replaces any existing output; on failure the temporary file is removed, reusing ec.
  fs::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "make-volume: cannot write %s: %s\n", output.c_str(), ec.message().c_str());
    fs::remove(temp, ec);
    return 1;
  }
  return 0;
}

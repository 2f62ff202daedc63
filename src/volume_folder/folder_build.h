#pragma once
// A volume built from a folder as tusk-vol extract writes it: the manifest volume.txt
// and the PNG files it names. The one build, for tusk-vol build (which writes it to a
// file) and for tusk --data DIR (which plays it from memory): the same refusals, in
// the same words, and the same bytes.
//
// Pictures are 8-bit paletted 320 x 200 PNGs whose colour indices are the pixels; the
// sprite a paletted PNG of as many pixels as it holds; palettes are swatches. A
// run-length picture still equal to its stream file keeps that stream; any other is
// encoded to exactly its entry's size. Each picture's own colours must be those of
// the palette it is shown in, or (Palettes::FromPictures) each palette is taken from
// the pictures shown in it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "volume_folder/manifest.h"

namespace tusk::volume_folder {

// Reads `dir`/volume.txt (its text in `text` when given). A folder without one is said
// as such, with what it should hold and how to get one.
bool ReadFolderManifest(const std::filesystem::path& dir, Manifest& manifest, std::string& error,
                        std::string* text = nullptr);

// True when `dir` holds a manifest (anything called volume.txt).
bool HoldsManifest(const std::filesystem::path& dir);

// Every file of `dir` a build from `manifest` reads: the manifest, each entry's PNG
// and each stream file, each once, in that order.
std::vector<std::filesystem::path> FolderInputs(const std::filesystem::path& dir, const Manifest& manifest);

// Where each palette's colours come from.
enum class Palettes : uint8_t { FromSwatches, FromPictures };

// A palette taken from the pictures shown in it.
struct TakenPalette {
  int palette = 0;                    // its entry
  std::string swatch;                 // its swatch's path, as messages name it
  int swatch_width = 0;               // and the swatch's size
  int swatch_height = 0;              //
  std::vector<std::string> pictures;  // the pictures' paths
  int changed = 0;                    // colours other than the swatch's
  std::vector<uint8_t> colours;       // the palette: 768 bytes of 6-bit colours
};

struct FolderVolume {
  std::vector<uint8_t> bytes;       // the volume, volume::kVolumeSize bytes
  std::vector<TakenPalette> taken;  // with Palettes::FromPictures, each palette that has pictures
};

// Builds the volume from the files of `dir` that `manifest` names. False with the
// reason in `error` (as tusk-vol build says it, after its own name) when a file cannot
// be read or does not fit its entry, or a picture's colours are not its palette's.
bool BuildFolderVolume(const std::filesystem::path& dir, const Manifest& manifest, Palettes palettes,
                       FolderVolume& volume, std::string& error);

}  // namespace tusk::volume_folder

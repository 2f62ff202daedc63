#pragma once
// The manifest that `tusk-vol extract` writes beside the PNG files and `tusk-vol build`
// reads: one line an entry, giving the file that holds it and the bytes no PNG keeps.
//
//   # comment
//   <entry> <file> [header=<8 hex digits>] [stream=<file>] [palette=<entry>]
//
// header: the 4 bytes before a picture's pixels; stream: the run-length stream as it
// was found, used again while the picture is unchanged; palette: the palette the
// picture is shown in (for the reader; build does not need it). Files are named in
// the manifest's own directory: a name with a '/' (or "." or "..") is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "volume/volume_directory.h"

namespace tusk::volume_folder {

// The manifest's name in its folder, and the most of it that is read.
inline constexpr char kManifestName[] = "volume.txt";
inline constexpr uint64_t kLargestManifest = uint64_t{1} << 20;

struct ManifestEntry {
  std::string file;
  std::optional<std::array<uint8_t, volume::kPictureHeaderBytes>> header;
  std::string stream;  // empty: none
  int palette = 0;     // 0: not given
};

struct Manifest {
  std::array<std::optional<ManifestEntry>, volume::kEntryCount> entries;
};

std::string FormatManifest(const Manifest& manifest);

// `text` with the stream= of entry `entry`'s line taken out, the rest as it was: the
// picture has changed, and build encodes it afresh.
std::string WithoutStream(const std::string& text, int entry);

// Reads a manifest; every entry must be named exactly once. Errors give the line.
bool ParseManifest(const std::string& text, Manifest& manifest, std::string& error);

}  // namespace tusk::volume_folder

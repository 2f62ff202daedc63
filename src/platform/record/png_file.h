#pragma once
// PNG files through libpng: 24-bit RGB and 8-bit paletted images written, paletted
// images read.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tusk::platform {

// Writes `pixels` (0xAARRGGBB, row by row) as an RGB PNG. False on failure, with the
// reason (such as "No space left on device") in `error`; the caller names the file.
bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels, std::string& error);

// Writes colour indices with a 256-entry palette of 8-bit RGB triples (768 bytes).
bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* indices,
                     const uint8_t* palette_rgb8, std::string& error);

// A paletted image as read: one index per pixel, row by row, and the file's palette
// (3 bytes an entry, as many entries as the file has, at most 256).
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette_rgb8;
};

// The largest width or height ReadPngIndexed accepts.
inline constexpr int kLargestPngSide = 16384;

// Says whether a picture of the size a file declares is wanted: empty when it is,
// else why not, as the caller says it (naming the file and both sizes).
using SizeCheck = std::function<std::string(int width, int height)>;

// Why a PNG was not read: the kinds of refusal a caller may have more to say about.
enum class PngRefusal : uint8_t {
  None,
  NotPaletted,  // a PNG of another colour type (RGB, greyscale...)
  SizeRefused,  // a size `wanted` refused
  Other,        // not there, not a PNG, damaged...
};

// Reads a paletted PNG (1, 2, 4 or 8 bits an index). Any other colour type, a damaged
// file, an index past the palette or a side above kLargestPngSide is an error; so is
// a size `wanted` refuses, found from the file's head before any room is made for its
// pixels. Running out of memory throws std::bad_alloc, never taken for a damaged file.
// `refusal`, when given, says which kind of error it was.
bool ReadPngIndexed(const std::string& path, IndexedImage& image, std::string& error, const SizeCheck& wanted = {},
                    PngRefusal* refusal = nullptr);

}  // namespace tusk::platform

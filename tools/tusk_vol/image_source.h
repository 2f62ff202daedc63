#pragma once
// Images from outside the show (PNG, JPEG, BMP or PCX, paletted or true colour, any
// size) read with FFmpeg's libraries as 8-bit RGB, and fitted to a picture's pixels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tusk::tools {

// Pixels as R, G, B, A bytes, row by row; A is 255 everywhere once decoded (what was
// transparent lies over black).
struct RgbaImage {
  int width = 0;
  int height = 0;
  double pixel_aspect = 1.0;  // a pixel's width over its height, as the file means it shown
  std::vector<uint8_t> rgba;
  int64_t transparent_pixels = 0;  // how many were not wholly opaque in the file (now over black)
};

// The largest image file and picture read: beyond them an image is refused.
inline constexpr uint64_t kLargestImageFile = uint64_t{256} << 20;
inline constexpr int64_t kLargestImagePixels = int64_t{64} << 20;
// The most an entry can use of an image: one that is this many times its width and
// its height (in pixels all told) holds far more than it ever shows.
inline constexpr int64_t kMostImageScale = 64;

// The most pixels an image for an entry of `width` x `height` may have.
int64_t MostImagePixels(int width, int height);

// Reads `path` (a regular file) as a PNG, JPEG, BMP or PCX image for an entry of
// `width` x `height` pixels. The file's structure is walked whole and the size it
// declares read from its head before anything is decoded: an empty file, one of
// another kind, a damaged one (cut short, rows or picture data missing, a checksum
// wrong, a paletted image without its palette: anything a decoder would conceal or
// guess for), or one larger than MostImagePixels or than its bytes can hold, is
// refused with the reason in `error`, before any room is made for its pixels.
// Running out of memory throws std::bad_alloc, in every decoder, and is never taken
// for a damaged file.
bool DecodeImage(const std::filesystem::path& path, int width, int height, RgbaImage& image, std::string& error);

// How an image of another shape than its target is fitted into it.
enum class Fit : uint8_t {
  Whole,  // the whole image, as large as it goes; bars of black where it does not reach
  Fill,   // the target filled; what reaches past it is cut off, equally on both sides
};

// Where a fitted image went: the part of the target it covers, and the part of the
// source it shows.
struct FitPlacement {
  int shown_width = 0;
  int shown_height = 0;
  int source_width = 0;
  int source_height = 0;
};

// `source` scaled to `width` x `height` pixels that are shown `pixel_aspect` times as
// wide as tall (the screen's 320 x 200 fill a 4:3 picture: 5/6), keeping its shape.
RgbaImage FitImage(const RgbaImage& source, int width, int height, double pixel_aspect, Fit fit,
                   FitPlacement& placement);

// The shape of one of the screen's pixels: 320 x 200 of them make a 4:3 picture.
inline constexpr double kScreenPixelAspect = (4.0 / 320.0) / (3.0 / 200.0);

}  // namespace tusk::tools

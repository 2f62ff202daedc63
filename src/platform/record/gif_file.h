#pragma once
// The pieces of a GIF89a file, appended to a byte buffer: the header with its global
// colour table, each frame's timing (a graphic control extension) and image (a
// rectangle of colour indices, LZW-coded, with a local colour table or the global
// one), and the trailer. Colours are 0xAARRGGBB; alpha is ignored.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tusk::platform {

// The most colours a GIF colour table holds.
inline constexpr size_t kGifMostColours = 256;
// The longest a frame can be shown, in hundredths of a second.
inline constexpr int kGifLongestDelay = 65535;

// A frame's rectangle within the logical screen, as colour indices row by row.
struct GifImage {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // width x height
  // The frame's own colours (at most 256); empty: the global table's.
  std::vector<uint32_t> local_colours;
};

// "GIF89a", the logical screen of `width` x `height` with `global_colours` (1 to 256)
// as its global colour table, and the application extension that makes players loop.
void AppendGifHeader(std::vector<uint8_t>& out, int width, int height, const std::vector<uint32_t>& global_colours);

// How the next image is shown: for `delay` hundredths of a second (at most
// kGifLongestDelay), left in place when the next is drawn. With `transparent`, colour
// index 0 of that image leaves the pixel under it as it was.
void AppendGifTiming(std::vector<uint8_t>& out, int delay, bool transparent = false);

// The image descriptor, its local colour table if any, and its LZW-coded indices.
// Every index must be below the size of the table it uses.
void AppendGifImage(std::vector<uint8_t>& out, const GifImage& image);

void AppendGifTrailer(std::vector<uint8_t>& out);

// The GIF variant of LZW over `count` indices with codes starting at `min_code_size`
// bits (2 to 8), cut into sub-blocks of at most 255 bytes and ended by an empty one.
void AppendGifLzw(std::vector<uint8_t>& out, const uint8_t* indices, size_t count, int min_code_size);

}  // namespace tusk::platform

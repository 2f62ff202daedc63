#pragma once
// The images import reads (PNG, JPEG, BMP, PCX), checked whole from their bytes before
// any decoder sees them: the size each declares, read from its head, and the structure
// of the rest, walked without making room for a single pixel. A decoder conceals what
// is missing or broken (a JPEG cut short becomes flat colour, a PNG short of rows
// repeats its last, a paletted image without its palette is black); these checks find
// every such file first, so that what is decoded is what the file holds.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::tools {

enum class ImageKind : uint8_t { Png, Jpeg, Bmp, Pcx };

struct ImageHead {
  ImageKind kind = ImageKind::Png;
  int64_t width = 0;
  int64_t height = 0;
};

// Which kind the bytes are, by their signature; false for any other.
bool ImageKindOf(const std::vector<uint8_t>& bytes, ImageKind& kind);

// Reads the head of `bytes` (an image of `kind`): empty, with the size the file
// declares in `head`, or what is wrong with it, in words that follow the file's name
// ("is damaged: ...").
std::string ReadImageHead(const std::vector<uint8_t>& bytes, ImageKind kind, ImageHead& head);

// Walks the whole file, its head again and the rest, making room for no pixel: empty
// when it is whole and sound as far as its structure tells (every chunk and checksum,
// every segment and marker to the end, every row and run, the palette it needs), else
// what is wrong with it, as ReadImageHead says it.
std::string CheckImageBody(const std::vector<uint8_t>& bytes, ImageKind kind);

}  // namespace tusk::tools

// Fuzz target: any bytes as the image tusk-vol import reads (DecodeImage), for a
// picture entry and for the sprite.
//
// Each read either succeeds with an image of the size the file's head declares (1 to
// the most the entry can use), every pixel opaque, or fails with a reason naming the
// file; nothing else ever comes out of it (no exception: running out of memory is the
// only one it may throw, and a fuzz input never needs that much, since a file declaring
// more pixels than its bytes can hold is refused before any room is made for them).
#include <cstdint>
#include <string>

#include "image_source.h"
#include "memory_file.h"

namespace {

using tusk::fuzz::Check;

void ReadAs(const std::string& path, int width, int height) {
  tusk::tools::RgbaImage image;
  std::string error;
  if (!tusk::tools::DecodeImage(path, width, height, image, error)) {
    Check(!error.empty() && error.rfind(path + " ", 0) == 0);
    return;
  }
  Check(error.empty());
  Check(image.width >= 1 && image.height >= 1);
  Check(int64_t{image.width} * image.height <= tusk::tools::MostImagePixels(width, height));
  Check(image.rgba.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  for (size_t i = 3; i < image.rgba.size(); i += 4) Check(image.rgba[i] == 255);
  Check(image.pixel_aspect > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tusk::fuzz::MemoryFile input(data, size);
  ReadAs(input.Path(), 320, 200);
  ReadAs(input.Path(), 85, 77);
  return 0;
}

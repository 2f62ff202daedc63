/*
 * Writes PNG files through libpng. WritePng opens the file, writes the header and an optional
 * 256-entry palette, then writes the image one row at a time, each row filled into a reused buffer
 * by a callback, and finally flushes. WritePngRgb unpacks 0xAARRGGBB pixels into RGB triples.
 * WritePngIndexed copies rows of indices and builds the palette from 768 bytes.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tusk::platform {

namespace {

struct FileCloser {
  // Closing happens when the pointer goes out of scope, so the file is closed on every return,
  // including one after libpng's longjmp.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Runs the libpng write of one image; `rows` gives each row's bytes.
template <typename RowFn>
bool WritePng(const std::string& path, int width, int height, int colour_type, const png_color* palette,
              RowFn&& row_bytes, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, since info is only made once png exists.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_byte> row;
  // libpng's default error handling longjmps here from any failed call below; the structures are
  // freed before returning false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row_bytes(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fflush pushes out stdio's buffer, so a write that fails only at that point is still reported.
  if (std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels, std::string& error) {
  return WritePng(
      path, width, height, PNG_COLOR_TYPE_RGB, nullptr,
      [&](int y, std::vector<png_byte>& row) {
        row.resize(static_cast<size_t>(width) * 3);
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
          // Red is bits 16 to 23, green 8 to 15 and blue 0 to 7; alpha is dropped. 0xFF102030
          // gives 0x10, 0x20, 0x30.
          row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(src[x] >> 16);
          row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
          row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x]);
        }
      },
      error);
}

bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* indices,
                     const uint8_t* palette_rgb8, std::string& error) {
  png_color palette[256];
  for (size_t i = 0; i < 256; ++i) palette[i] = {palette_rgb8[i * 3], palette_rgb8[i * 3 + 1], palette_rgb8[i * 3 + 2]};
  return WritePng(
      path, width, height, PNG_COLOR_TYPE_PALETTE, palette,
      [&](int y, std::vector<png_byte>& row) {
        const uint8_t* src = indices + static_cast<size_t>(y) * static_cast<size_t>(width);
        row.assign(src, src + width);
      },
      error);
}

}  // namespace tusk::platform

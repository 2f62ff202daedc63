#include "platform/record/png_file.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "machine/file_read.h"
#include "platform/os/posix_files.h"

namespace tusk::platform {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's memory when it reads, through these so that a refused block is known as
// such: libpng reports it as one more error ("Out of memory", "insufficient memory").
// (A write that runs out fails as any write does, and its temporary file goes.)
struct MemoryWatch {
  bool refused = false;
};

png_voidp Allocate(png_structp png, png_alloc_size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) {
    auto* watch = static_cast<MemoryWatch*>(png_get_mem_ptr(png));
    if (watch != nullptr) watch->refused = true;
  }
  return block;
}

void Release(png_structp, png_voidp block) { std::free(block); }

// What went wrong in a libpng write: its message, and the errno of the system call
// that failed under it (a full disk, say), which says more.
struct WriteFailure {
  std::string message;
  int system_error = 0;
};

void WriteError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
  if (failure != nullptr) {
    failure->system_error = errno;
    failure->message = message != nullptr ? message : "write error";
  }
  png_longjmp(png, 1);
}

void WriteWarning(png_structp, png_const_charp) {}

std::string WriteReason(const WriteFailure& failure) {
  if (failure.system_error != 0) return std::strerror(failure.system_error);
  return failure.message.empty() ? std::string("write error") : failure.message;
}

// Runs the libpng write of one image; `rows` gives each row's bytes. The error is the
// reason alone: the caller names the file it was writing.
template <typename RowFn>
bool WritePng(const std::string& path, int width, int height, int colour_type, const png_color* palette,
              RowFn&& row_bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> closer(file);
  WriteFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, WriteError, WriteWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = WriteReason(failure);
    return false;
  }
  errno = 0;
  png_init_io(png, file);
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
  // The last bytes reach the disk at the flush and the close; either can fail.
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(closer.release()) == 0;
  if (!flushed || !closed) {
    error = std::strerror(flush_error != 0 ? flush_error : (errno != 0 ? errno : EIO));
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

namespace {

// libpng reports errors through longjmp; keep its message for the caller.
void ReadError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message != nullptr ? message : "damaged file";
  png_longjmp(png, 1);
}

void ReadWarning(png_structp, png_const_charp) {}

// The most that deflate expands: 258 bytes from each 2-bit code, ~1032 to 1.
constexpr uint64_t kLargestDeflateRatio = 1032;

const char* ColourTypeName(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "unknown";
  }
}

}  // namespace

namespace {

bool ReadIndexed(const std::string& path, IndexedImage& image, std::string& error, const SizeCheck& wanted,
                 PngRefusal& why) {
  image = IndexedImage{};
  // Only a regular file: a named pipe or a device in its place would never end.
  int open_error = 0;
  const int fd = OpenRegularFile(path, open_error);
  if (fd < 0) {
    error = "cannot open " + path + ": " + machine::FileErrorText(open_error);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    error = path + " is not a PNG file";
    return false;
  }
  std::string libpng_message;
  MemoryWatch memory;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &libpng_message, ReadError, ReadWarning, &memory,
                                             Allocate, Release);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (memory.refused) throw std::bad_alloc();
    error = "libpng cannot be used";
    return false;
  }
  // Everything that must survive a longjmp lives outside this frame's registers.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    image = IndexedImage{};
    if (memory.refused) throw std::bad_alloc();
    error = path + ": " + (libpng_message.empty() ? std::string("damaged file") : libpng_message);
    return false;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, sizeof signature);
  png_set_user_limits(png, kLargestPngSide, kLargestPngSide);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  // The size the caller wants is known from the head alone: any other is refused
  // before the pixels are made room for (or even decompressed).
  if (wanted) {
    error = wanted(static_cast<int>(width), static_cast<int>(height));
    if (!error.empty()) {
      why = PngRefusal::SizeRefused;
      png_destroy_read_struct(&png, &info, nullptr);
      return false;
    }
  }
  // Compressed data holds at most ~1032 times its size: a file too small for the
  // pixels it declares is refused before they are made room for.
  struct stat file_info {};
  if (::fstat(::fileno(file.get()), &file_info) == 0 && file_info.st_size >= 0) {
    const uint64_t packed_bytes = (static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bit_depth) + 7) / 8;
    if (packed_bytes > kLargestDeflateRatio * static_cast<uint64_t>(file_info.st_size)) {
      png_destroy_read_struct(&png, &info, nullptr);
      error = path + " declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
              std::to_string(file_info.st_size) + " bytes can hold";
      return false;
    }
  }
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    why = PngRefusal::NotPaletted;
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + " is not a paletted PNG (it is " + ColourTypeName(colour_type) + ")";
    return false;
  }
  png_colorp palette = nullptr;
  int palette_entries = 0;
  if (png_get_PLTE(png, info, &palette, &palette_entries) == 0 || palette_entries < 1) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + " has no palette";
    return false;
  }
  if (bit_depth < 8) png_set_packing(png);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.indices.assign(static_cast<size_t>(width) * height, 0);
  image.palette_rgb8.resize(static_cast<size_t>(palette_entries) * 3);
  for (int i = 0; i < palette_entries; ++i) {
    image.palette_rgb8[static_cast<size_t>(i) * 3] = palette[i].red;
    image.palette_rgb8[static_cast<size_t>(i) * 3 + 1] = palette[i].green;
    image.palette_rgb8[static_cast<size_t>(i) * 3 + 2] = palette[i].blue;
  }
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.indices.data() + static_cast<size_t>(y) * width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  for (const uint8_t index : image.indices) {
    if (index >= palette_entries) {
      error = path + " uses colour " + std::to_string(index) + " past its " + std::to_string(palette_entries) +
              "-entry palette";
      image = IndexedImage{};
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadPngIndexed(const std::string& path, IndexedImage& image, std::string& error, const SizeCheck& wanted,
                    PngRefusal* refusal) {
  PngRefusal why = PngRefusal::Other;
  const bool read = ReadIndexed(path, image, error, wanted, why);
  if (refusal != nullptr) *refusal = read ? PngRefusal::None : why;
  return read;
}

}  // namespace tusk::platform

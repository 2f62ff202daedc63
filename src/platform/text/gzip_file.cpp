#include "platform/text/gzip_file.h"

#include <zlib.h>

namespace tusk::platform {

namespace {

std::string ZlibReason(gzFile file) {
  int code = Z_OK;
  const char* what = gzerror(file, &code);
  return what != nullptr && *what != '\0' ? what : "read error";
}

}  // namespace

bool ReadMaybeGzipFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t max_bytes) {
  bytes.clear();
  // gzopen reads plain files as they stand, so one path serves both kinds.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot open";
    return false;
  }
  constexpr unsigned kChunkBytes = 1u << 16;
  bool ok = true;
  while (true) {
    const size_t at = bytes.size();
    bytes.resize(at + kChunkBytes);
    const int got = gzread(file, bytes.data() + at, kChunkBytes);
    if (got < 0) {
      error = path + ": cannot read (" + ZlibReason(file) + ")";
      ok = false;
      break;
    }
    bytes.resize(at + static_cast<size_t>(got));
    if (bytes.size() > max_bytes) {
      error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
      ok = false;
      break;
    }
    if (got == 0) {
      // A cut-off compressed file ends like a complete one but leaves an error behind.
      int code = Z_OK;
      gzerror(file, &code);
      if (code != Z_OK && code != Z_STREAM_END) {
        error = path + ": cannot read (" + ZlibReason(file) + ")";
        ok = false;
      }
      break;
    }
  }
  gzclose(file);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace tusk::platform

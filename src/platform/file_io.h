#pragma once
// The file services behind the data volume: open, seek, read in chunks, close.

#include <cstdint>
#include <span>
#include <string>

namespace tusk::platform {

// The largest single read service: 0xFFF paragraphs.
inline constexpr uint32_t kReadChunk = 0xFFF0;

struct FileHandle {
  int fd = -1;
  bool Valid() const { return fd >= 0; }
};

// Why an opening failed: an errno value, or kNotRegularFile.
inline constexpr int kNotRegularFile = -1;

// Opens an existing regular file for reading; a missing file, a directory, a device,
// a pipe or one without read permission gives an invalid handle, and `error` (when
// given) says why. Never waits: a pipe with no writer is refused at once.
FileHandle OpenFileForReading(const char* path, int* error = nullptr);
// Words for an `error` of OpenFileForReading, or for an errno value.
std::string FileErrorText(int error);
// The file's length in bytes; false if it cannot be had.
bool FileSize(FileHandle handle, uint64_t& bytes);
bool CloseFile(FileHandle& handle);
// Positions the next read at offset bytes from the start of the file.
bool SeekFile(FileHandle handle, uint32_t offset);

struct ReadResult {
  uint32_t bytes = 0;
  bool ok = true;
  int error = 0;  // errno of a failed read
};

// One read service: up to count bytes, fewer only at the end of the file.
ReadResult ReadService(FileHandle handle, uint8_t* destination, uint32_t count);

// Reads count bytes in chunks of at most kReadChunk through `service`, a callable
// (uint8_t* destination, uint32_t count) -> ReadResult. The destination moves on by a
// whole chunk after each read and a read of 0 bytes ends the loop; no read ever
// reaches past destination + count.
template <typename Service>
ReadResult FileRead(Service&& service, uint8_t* destination, uint32_t count) {
  uint32_t total = 0;
  uint32_t remaining = count;
  uint32_t offset = 0;  // how far the destination has moved on
  while (true) {
    // After a short read the destination may already stand past its end; the read
    // there is then asked for no bytes, returns 0 and ends the loop.
    const uint32_t room = offset < count ? count - offset : 0;
    uint32_t chunk = remaining < kReadChunk ? remaining : kReadChunk;
    if (chunk > room) chunk = room;
    const ReadResult got = service(destination + (offset < count ? offset : count), chunk);
    if (!got.ok) return {total, false, got.error};
    total += got.bytes;
    if (got.bytes >= remaining) return {total, true};
    remaining -= got.bytes;
    if (got.bytes == 0) return {total, true};
    offset += kReadChunk;
  }
}

inline ReadResult FileRead(FileHandle handle, uint8_t* destination, uint32_t count) {
  return FileRead([handle](uint8_t* to, uint32_t n) { return ReadService(handle, to, n); }, destination, count);
}

}  // namespace tusk::platform

#pragma once
// The file services behind the data volume: files opened by name through a file
// service, positioned, read in chunks, closed. The machine names what it needs; where
// the bytes come from (the operating system's files, memory) is the service's.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tusk::machine {

// The largest single read service: 0xFFF paragraphs.
inline constexpr uint32_t kReadChunk = 0xFFF0;

// Why an opening failed: an errno value, or kNotRegularFile.
inline constexpr int kNotRegularFile = -1;
// Words for an opening's or a read's error.
std::string FileErrorText(int error);

struct ReadResult {
  uint32_t bytes = 0;
  bool ok = true;
  int error = 0;  // errno of a failed read
};

// A file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // The file's length in bytes; false if it cannot be had.
  virtual bool Size(uint64_t& bytes) = 0;
  // Positions the next read at `offset` bytes from the start of the file.
  virtual bool Seek(uint32_t offset) = 0;
  // One read service: up to count bytes, fewer only at the end of the file.
  virtual ReadResult Read(uint8_t* destination, uint32_t count) = 0;
  // False when closing fails (or the file was closed already).
  virtual bool Close() = 0;
};

class FileService {
 public:
  virtual ~FileService() = default;
  // Opens an existing regular file for reading, or gives nullptr and says why in
  // `error`. Never waits.
  virtual std::unique_ptr<ReadableFile> OpenForReading(const std::string& path, int& error) = 0;
};

// A file whose bytes are held in memory, shared with whoever holds them. Size() says
// `file_size`: the length of the file the bytes came from, which may be more than the
// bytes held (only the start of a file is held; reads past the bytes find the end).
std::unique_ptr<ReadableFile> OpenHeldBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t file_size);

// Files held in memory by name: for tests, and where there is no file system.
class MemoryFiles final : public FileService {
 public:
  void Put(const std::string& path, std::vector<uint8_t> bytes) {
    files_[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string& path, int& error) override;

 private:
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
};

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

inline ReadResult FileRead(ReadableFile& file, uint8_t* destination, uint32_t count) {
  return FileRead([&file](uint8_t* to, uint32_t n) { return file.Read(to, n); }, destination, count);
}

}  // namespace tusk::machine

/*
 * Serves files from bytes held in memory: MemoryFiles maps paths to shared byte vectors and opens
 * each as a MemoryFile that reads from its own position.
 */
#include "machine/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tusk::machine {

std::string FileErrorText(int error) {
  // kNotRegularFile is not an errno value, so strerror cannot name it.
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

namespace {

class MemoryFile final : public ReadableFile {
 public:
  MemoryFile(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t file_size)
      : bytes_(std::move(bytes)), file_size_(file_size) {}
  bool Size(uint64_t& bytes) override {
    if (closed_) return false;
    bytes = file_size_;
    return true;
  }
  bool Seek(uint32_t offset) override {
    if (closed_) return false;
    at_ = offset;
    return true;
  }
  // Reading at or past the held bytes gives 0 bytes with ok set (the end of the file), even while
  // Size reports more; a seek past them is accepted.
  ReadResult Read(uint8_t* destination, uint32_t count) override {
    if (closed_) return {0, false, EBADF};
    const size_t left = at_ < bytes_->size() ? bytes_->size() - at_ : 0;
    const auto got = static_cast<uint32_t>(std::min<size_t>(count, left));
    if (got > 0) std::memcpy(destination, bytes_->data() + at_, got);
    at_ += got;
    return {got, true};
  }
  // Only the first Close returns true; afterwards every call fails, a Read with EBADF.
  bool Close() override {
    const bool was_open = !closed_;
    closed_ = true;
    return was_open;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  uint64_t file_size_;
  size_t at_ = 0;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenHeldBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t file_size) {
  return std::make_unique<MemoryFile>(std::move(bytes), file_size);
}

std::unique_ptr<ReadableFile> MemoryFiles::OpenForReading(const std::string& path, int& error) {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    error = ENOENT;
    return nullptr;
  }
  error = 0;
  // The open file shares the held vector, so a later Put on this path replaces the map entry
  // without changing files already open.
  return OpenHeldBytes(found->second, found->second->size());
}

}  // namespace tusk::machine

#include "music/module_remarks.h"

#include <algorithm>
#include <cstring>

namespace tusk::music {

namespace {

constexpr size_t kLongestRemark = 200;

// The XM layout as libopenmpt walks it: a 60-byte head, the song header (its size at
// 60, counted from there), the patterns (each a header of its own size, then its
// packed data), then the instruments (a header of its own size, 40 bytes for each of
// its samples, then their data).
constexpr char kXmSignature[] = "Extended Module: ";
constexpr uint16_t kXmVersion = 0x0104;
constexpr uint64_t kXmSampleHeaderBytes = 40;
constexpr uint64_t kXmFullInstrumentHeaderBytes = 263;  // what a header size of 0 stands for
constexpr uint16_t kXmMostInstruments = 255;

// Little-endian reads that say when the bytes are not there.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Has(uint64_t at, uint64_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
  uint32_t U16(uint64_t at) const { return bytes_[at] | (uint32_t{bytes_[at + 1]} << 8); }
  uint32_t U32(uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
  uint8_t U8(uint64_t at) const { return bytes_[at]; }

 private:
  std::span<const uint8_t> bytes_;
};

// Where an XM module's file ends, if before what its headers describe: in its
// patterns, its instruments' headers or its samples' data; nullptr for a whole file.
const char* XmEndsInside(const Reader& file, uint64_t size) {
  uint64_t at = 60 + uint64_t{file.U32(60)};
  const uint32_t patterns = file.U16(70);
  const uint32_t instruments = std::min<uint32_t>(file.U16(72), kXmMostInstruments);
  for (uint32_t pattern = 0; pattern < patterns; ++pattern) {
    if (!file.Has(at, 9)) return "its patterns";
    at += uint64_t{file.U32(at)} + file.U16(at + 7);  // header, then packed data
    if (at > size) return "its patterns";
  }
  for (uint32_t instrument = 0; instrument < instruments; ++instrument) {
    if (!file.Has(at, 4)) return "its instruments";
    uint64_t header = file.U32(at);
    if (header == 0) header = kXmFullInstrumentHeaderBytes;
    // A header too short to hold the count of samples holds none.
    if (!file.Has(at, std::min<uint64_t>(header, 29))) return "its instruments";
    const uint32_t samples = header >= 29 ? file.U16(at + 27) : 0;
    at += header;
    if (at > size) return "its instruments";
    uint64_t data = 0;
    for (uint32_t sample = 0; sample < samples; ++sample) {
      if (!file.Has(at, kXmSampleHeaderBytes)) return "its instruments";
      const uint64_t length = file.U32(at);
      const uint8_t flags = file.U8(at + 14);
      const uint8_t reserved = file.U8(at + 17);
      // ModPlug's ADPCM samples: a 16-byte table, then 4 bits a sample.
      const bool adpcm = reserved == 0xAD && (flags & 0x30) == 0;
      data += adpcm ? 16 + (length + 1) / 2 : length;
      at += kXmSampleHeaderBytes;
    }
    at += data;
    if (at > size) return "its samples";
  }
  return nullptr;
}

}  // namespace

std::string XmCutShort(std::span<const uint8_t> bytes) {
  const Reader file(bytes);
  const size_t signature = sizeof kXmSignature - 1;
  if (!file.Has(0, 80) || std::memcmp(bytes.data(), kXmSignature, signature) != 0 || file.U16(58) != kXmVersion) {
    return {};
  }
  const char* inside = XmEndsInside(file, bytes.size());
  if (inside == nullptr) return {};
  return "the file ends after " + std::to_string(bytes.size()) + " bytes, inside " + inside +
         "; what is missing plays silent";
}

std::vector<std::string> LoaderWarnings(const std::string& log) {
  std::vector<std::string> warnings;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    size_t text = 0;
    if (line.rfind("warning: ", 0) == 0) {
      text = 9;
    } else if (line.rfind("error: ", 0) == 0) {
      text = 7;
    } else {
      continue;  // information and notifications are no warning
    }
    line = line.substr(text, kLongestRemark);
    // Words from the file itself (sample names, paths) may be in a message: no byte of
    // them may reach a terminal as a control.
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (!line.empty()) warnings.push_back(line);
  }
  return warnings;
}

std::string SummariseRemarks(const std::vector<std::string>& remarks) {
  if (remarks.empty()) return {};
  if (remarks.size() == 1) return remarks.front();
  const size_t more = remarks.size() - 1;
  return remarks.front() + " (and " + std::to_string(more) + " more)";
}

}  // namespace tusk::music

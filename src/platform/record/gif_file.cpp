#include "platform/record/gif_file.h"

#include <algorithm>
#include <array>

namespace tusk::platform {

namespace {

void Put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The size field of a colour table of `count` colours: the table holds 2^(field + 1).
int TableSizeField(size_t count) {
  int field = 0;
  while ((size_t{2} << field) < count) ++field;
  return field;
}

// A colour table padded with black to its power of two.
void PutColours(std::vector<uint8_t>& out, const std::vector<uint32_t>& colours) {
  const size_t size = size_t{2} << TableSizeField(colours.size());
  for (size_t i = 0; i < size; ++i) {
    const uint32_t c = i < colours.size() ? colours[i] : 0;
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
}

// Codes packed least significant bit first into sub-blocks of up to 255 bytes.
class CodeStream {
 public:
  explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t code, int bits) {
    buffer_ |= code << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      Byte(static_cast<uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void End() {
    if (filled_ > 0) Byte(static_cast<uint8_t>(buffer_ & 0xFF));
    buffer_ = 0;
    filled_ = 0;
    if (count_ > 0) Flush();
    out_.push_back(0);  // the empty sub-block that ends the data
  }

 private:
  void Byte(uint8_t b) {
    block_[count_++] = b;
    if (count_ == block_.size()) Flush();
  }
  void Flush() {
    out_.push_back(static_cast<uint8_t>(count_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ = 0;
  }

  std::vector<uint8_t>& out_;
  uint32_t buffer_ = 0;
  int filled_ = 0;
  std::array<uint8_t, 255> block_{};
  size_t count_ = 0;
};

// The string table: (prefix code, next index) to code, open addressing.
class CodeTable {
 public:
  CodeTable() : keys_(kSlots, kEmpty), codes_(kSlots, 0) {}
  void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }
  // The slot of `key`: holding it, or empty where it would go.
  size_t Find(uint32_t key) const {
    size_t slot = (key * 2654435761u) >> (32 - kSlotBits);
    while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  bool Holds(size_t slot) const { return keys_[slot] != kEmpty; }
  uint16_t Code(size_t slot) const { return codes_[slot]; }
  void Add(size_t slot, uint32_t key, uint16_t code) {
    keys_[slot] = key;
    codes_[slot] = code;
  }

 private:
  static constexpr int kSlotBits = 13;  // twice the 4096 codes at most
  static constexpr size_t kSlots = size_t{1} << kSlotBits;
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
};

constexpr int kLongestCode = 12;
constexpr uint32_t kCodeLimit = 1u << kLongestCode;

}  // namespace

void AppendGifHeader(std::vector<uint8_t>& out, int width, int height, const std::vector<uint32_t>& global_colours) {
  static constexpr uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  Put16(out, width);
  Put16(out, height);
  const int field = TableSizeField(global_colours.size());
  // A global table; 8 bits a primary colour; unsorted.
  out.push_back(static_cast<uint8_t>(0x80 | (7 << 4) | field));
  out.push_back(0);  // background colour index
  out.push_back(0);  // no pixel aspect ratio given
  PutColours(out, global_colours);
  // NETSCAPE2.0: loop forever.
  static constexpr uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), std::begin(kLoop), std::end(kLoop));
}

void AppendGifTiming(std::vector<uint8_t>& out, int delay, bool transparent) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(0x04);
  // Disposal 1: the image stays where it is drawn.
  out.push_back(static_cast<uint8_t>((1 << 2) | (transparent ? 1 : 0)));
  Put16(out, std::clamp(delay, 0, kGifLongestDelay));
  out.push_back(0);  // the transparent colour index
  out.push_back(0);
}

void AppendGifImage(std::vector<uint8_t>& out, const GifImage& image) {
  out.push_back(0x2C);
  Put16(out, image.x);
  Put16(out, image.y);
  Put16(out, image.width);
  Put16(out, image.height);
  int bits = 0;
  if (image.local_colours.empty()) {
    out.push_back(0);
    uint8_t highest = 0;
    for (const uint8_t i : image.indices) highest = std::max(highest, i);
    bits = TableSizeField(size_t{highest} + 1) + 1;
  } else {
    const int field = TableSizeField(image.local_colours.size());
    out.push_back(static_cast<uint8_t>(0x80 | field));
    PutColours(out, image.local_colours);
    bits = field + 1;
  }
  const int min_code_size = std::max(2, bits);
  out.push_back(static_cast<uint8_t>(min_code_size));
  AppendGifLzw(out, image.indices.data(), image.indices.size(), min_code_size);
}

void AppendGifTrailer(std::vector<uint8_t>& out) { out.push_back(0x3B); }

void AppendGifLzw(std::vector<uint8_t>& out, const uint8_t* indices, size_t count, int min_code_size) {
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  CodeStream codes(out);
  CodeTable table;
  int bits = min_code_size + 1;
  uint32_t next = clear + 2;
  codes.Put(clear, bits);
  if (count > 0) {
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
      const uint32_t key = (prefix << 8) | indices[i];
      const size_t slot = table.Find(key);
      if (table.Holds(slot)) {
        prefix = table.Code(slot);
        continue;
      }
      codes.Put(prefix, bits);
      if (next < kCodeLimit) {
        // The new code needs one more bit once it no longer fits.
        if (next == (1u << bits)) ++bits;
        table.Add(slot, key, static_cast<uint16_t>(next++));
      } else {
        // The table is full: start it again.
        codes.Put(clear, bits);
        table.Clear();
        bits = min_code_size + 1;
        next = clear + 2;
      }
      prefix = indices[i];
    }
    codes.Put(prefix, bits);
  }
  codes.Put(end, bits);
  codes.End();
}

}  // namespace tusk::platform

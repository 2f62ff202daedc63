#pragma once
// The numbers the entries' own bytes carry, read in one place: a sprite's head (its
// signed 16-bit width and height) and a run-length stream's header (its marker and
// its u16 length). All little-endian.

#include <cstdint>

namespace tusk::volume {

constexpr uint16_t ReadU16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | static_cast<uint16_t>(bytes[1] << 8));
}
// The same bits as a signed number, as the 16-bit registers that read them took them.
constexpr int16_t ReadI16(const uint8_t* bytes) { return static_cast<int16_t>(ReadU16(bytes)); }

struct SpriteHead {
  int16_t width = 0;
  int16_t height = 0;
};
// From the sprite entry's first 4 bytes.
constexpr SpriteHead ReadSpriteHead(const uint8_t* bytes) { return {ReadI16(bytes), ReadI16(bytes + 2)}; }

struct RleHeader {
  uint8_t marker = 0;
  uint16_t length = 0;  // of the whole stream, these 3 bytes included
};
inline constexpr uint32_t kRleHeaderBytes = 3;
// From a stream's first 3 bytes.
constexpr RleHeader ReadRleHeader(const uint8_t* bytes) { return {bytes[0], ReadU16(bytes + 1)}; }

}  // namespace tusk::volume

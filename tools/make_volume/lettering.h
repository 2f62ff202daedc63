#pragma once
// Lettering for the artwork: text set in a TrueType font through FreeType, as an 8-bit
// coverage mask that the pictures paint with their own colours.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::art {

struct TextMask {
  int width = 0;
  int height = 0;
  int baseline = 0;               // row of the baseline within the mask
  std::vector<uint8_t> coverage;  // 0..255, row by row
  uint8_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : coverage[static_cast<size_t>(y) * width + x];
  }
};

class Font {
 public:
  // Loads a font file; a failure is reported by Ok() and Error().
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool Ok() const { return face_ != nullptr; }
  const std::string& Error() const { return error_; }

  // `text` (ASCII) at `pixel_size` pixels per em, kerned, with `tracking` extra pixels
  // between letters. Antialiased coverage, or 0/255 only when `mono`.
  TextMask Render(const std::string& text, int pixel_size, bool mono, int tracking = 0) const;

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
  std::string error_;
};

}  // namespace tusk::art

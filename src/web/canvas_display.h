#pragma once
// The page's display: the show presents each retrace's picture here, and the page,
// at each of its animation frames, draws the latest one on its canvas at the screen's
// own size (320 x 200, or 720 x 400 for the text screen), as every other display
// draws it (machine/screen_image.h). Presenting only keeps the picture, so a show
// never waits for the page, and pictures the page had no frame for are dropped.

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/display.h"
#include "machine/screen_image.h"

namespace tusk::web {

// The page's canvas is never made larger than this a side, however large the screen
// it fills: the picture is drawn at a whole multiple of the screen's size up to it.
inline constexpr int kLargestCanvasSide = 8192;

class CanvasDisplay final : public machine::Display {
 public:
  explicit CanvasDisplay(const machine::GlyphTable& glyphs) : glyphs_(glyphs) {}

  bool WantsFrames() const override { return taking_; }
  void Present(const machine::DisplayFrame& frame) override;

  // A new show begins: pictures are taken again. Holding, only its first is kept.
  void Begin(bool hold);
  // Pictures are no longer taken (the show runs out unseen); the last one stays.
  void Stop() { taking_ = false; }

  // The page's animation frame: hands the latest picture to the page when it has not
  // been drawn yet (only its retrace when it looks as the one drawn before). True when
  // there was a new one.
  bool DrawLatest();
  // The retrace of the picture last drawn.
  uint64_t DrawnRetrace() const { return drawn_retrace_; }

 private:
  const machine::GlyphTable& glyphs_;
  std::unique_ptr<machine::DisplayFrame> latest_ = std::make_unique<machine::DisplayFrame>();
  std::unique_ptr<machine::DisplayFrame> drawn_ = std::make_unique<machine::DisplayFrame>();
  bool drawn_any_ = false;
  bool taking_ = false;
  bool hold_ = false;
  bool have_latest_ = false;  // a picture was presented since the page last drew one
  uint64_t drawn_retrace_ = 0;
  machine::ScreenImage image_;
  std::vector<uint8_t> rgba_;
};

}  // namespace tusk::web

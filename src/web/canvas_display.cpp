#include "web/canvas_display.h"

#include <emscripten.h>

// The page puts the picture (RGBA, row by row) on its canvas.
EM_JS(void, tusk_page_picture, (const uint8_t* rgba, int width, int height, double retrace),
      { Module.page.picture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, retrace); });
// The picture on the canvas stands for a later retrace as well.
EM_JS(void, tusk_page_retrace, (double retrace), { Module.page.retrace(retrace); });

namespace tusk::web {

void CanvasDisplay::Begin(bool hold) {
  taking_ = true;
  hold_ = hold;
  have_latest_ = false;
  drawn_any_ = false;  // a new show's first picture is always drawn
}

void CanvasDisplay::Present(const machine::DisplayFrame& frame) {
  if (!taking_) return;
  *latest_ = frame;
  have_latest_ = true;
  // Held: this picture stays on the canvas, whatever the show does next.
  if (hold_) taking_ = false;
}

bool CanvasDisplay::DrawLatest() {
  if (!have_latest_) return false;
  have_latest_ = false;
  drawn_retrace_ = latest_->retrace;
  if (drawn_any_ && machine::SamePicture(*latest_, *drawn_)) {
    tusk_page_retrace(static_cast<double>(drawn_retrace_));
    return true;
  }
  std::swap(latest_, drawn_);
  drawn_any_ = true;
  machine::RenderScreenImage(*drawn_, glyphs_, image_);
  rgba_.resize(image_.pixels.size() * 4);
  for (size_t i = 0; i < image_.pixels.size(); ++i) {
    const uint32_t p = image_.pixels[i];
    rgba_[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
    rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
    rgba_[i * 4 + 3] = 0xFF;
  }
  tusk_page_picture(rgba_.data(), image_.width, image_.height, static_cast<double>(drawn_retrace_));
  return true;
}

}  // namespace tusk::web

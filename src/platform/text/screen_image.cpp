/*
 * Renders a displayed frame through the machine renderer, using the code page 437 font's glyphs.
 */
#include "platform/text/screen_image.h"

#include "platform/text/text_font.h"

namespace tusk::platform {

void RenderScreenImage(const machine::DisplayFrame& frame, ScreenImage& image) {
  machine::RenderScreenImage(frame, Cp437Font().glyphs, image);
}

}  // namespace tusk::platform

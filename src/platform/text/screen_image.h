#pragma once
// A displayed frame as the viewer sees it (machine/screen_image.h), with the text
// screen drawn in the system's code page 437 font (text_font.h).

#include "machine/screen_image.h"

namespace tusk::platform {

using machine::kCharacterBlinkRetraces;
using machine::kCursorBlinkRetraces;
using machine::kCursorFirstScanLine;
using machine::kCursorLastScanLine;
using machine::kTextCellHeight;
using machine::kTextCellWidth;
using machine::kTextImageHeight;
using machine::kTextImageWidth;
using machine::SamePicture;
using machine::ScreenImage;

void RenderScreenImage(const machine::DisplayFrame& frame, ScreenImage& image);

}  // namespace tusk::platform

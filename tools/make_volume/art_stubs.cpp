/*
 * Minimal drawing routines for four scenes: each fills its palette entry with a black-to-white
 * ramp across all 256 indices and its picture entries with canvases built from a single integer
 * argument.
 */
#include "artwork.h"
namespace tusk::art {
void DrawLaunch(const Fonts&, Artwork& art) {
  Palette p; p.Ramp(0, 256, {{0, Hex(0)}, {1, Hex(0xFFFFFF)}});
  art.SetPalette(12, p);
  Canvas c(10);
  art.SetPicture(13, c); art.SetPicture(14, c); art.SetPicture(17, c);
}
void DrawStorm(const Fonts&, Artwork& art) {
  Palette p; p.Ramp(0, 256, {{0, Hex(0)}, {1, Hex(0xFFFFFF)}});
  art.SetPalette(16, p); art.SetPicture(15, Canvas(20));
}
void DrawCredits(const Fonts&, Artwork& art) {
  Palette p; p.Ramp(0, 256, {{0, Hex(0)}, {1, Hex(0xFFFFFF)}});
  art.SetPalette(6, p); art.SetPicture(7, Canvas(40));
}
void DrawClosing(const Fonts&, Artwork& art) {
  Palette p; p.Ramp(0, 256, {{0, Hex(0)}, {1, Hex(0xFFFFFF)}});
  art.SetPalette(3, p); art.SetPicture(4, Canvas(50));
}
}

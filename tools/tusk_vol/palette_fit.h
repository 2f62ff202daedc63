#pragma once
// A true-colour image made into a picture of the show: its colours reduced (with
// libimagequant) to what the palette it is shown in allows, together with the other
// pictures shown in that palette, which are remapped to the new palette.
//
// What a palette allows follows from the scenes that show it: palette 5 keeps indices
// 3..63 for the shading ramps of the objects drawn over picture 2; under the colour
// cycle (palette 10) indices 0 and 1 are always black and grey (60, 60, 60), and every
// other colour flows through all 256 slots, so the slots are ordered to flow smoothly.
// Run-length pictures must fit their entry's fixed stream size: colours and short runs
// are given up, step by step, until they do.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "image_source.h"

namespace tusk::tools {

enum class SlotUse : uint8_t {
  Free,   // the new colours go here
  Fixed,  // usable only as the colour the show holds it at
  Kept,   // left as the palette has it
};

struct PaletteLayout {
  std::array<SlotUse, 256> use{};
  std::array<Rgb6, 256> fixed{};  // the colour of each Fixed slot
  bool flows = false;             // the palette turns: every slot's colour flows through the picture
};

PaletteLayout LayoutOf(int palette_entry);

// A picture shown in the palette, as it is now.
struct PaletteMember {
  int entry = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> header;  // a picture's 4 head bytes (what a run-length stream holds before the pixels)
};

struct FitRequest {
  int palette_entry = 0;
  std::vector<uint8_t> palette;       // 768 bytes of 6-bit colours, as the palette is now
  int entry = 0;                      // where the image goes
  RgbaImage image;                    // already fitted to the entry's size
  std::vector<uint8_t> header;        // the entry's head bytes, for a picture
  std::vector<PaletteMember> others;  // the other pictures shown in the palette
};

struct FitResult {
  std::vector<uint8_t> palette;              // the new palette, 6-bit
  std::vector<uint8_t> indices;              // the image as the entry's pixels
  std::vector<std::vector<uint8_t>> others;  // each other picture remapped, in the request's order
  int colours_used = 0;                      // distinct colours the image's pixels use
  int colours_available = 0;                 // what the palette offered it
  int colour_budget = 0;                     // the most colours the quantiser was allowed
  float dithering = 0;                       // 0 (none) to 1
  bool gave_up = false;       // a run-length picture was made to fit: dithering, colours or short runs given up
  int shortest_run = 1;       // runs shorter than this were merged into a neighbour
  uint32_t stream_bytes = 0;  // a run-length entry's shortest stream
};

// Fails only when a run-length picture cannot be made to fit (a shared picture that no
// longer fits its stream), saying why.
bool FitToPalette(const FitRequest& request, FitResult& result, std::string& error);

// Runs shorter than `shortest` pixels within each row merged into the neighbour of the
// nearest colour in `palette` (6-bit), until every run is at least that long (or the
// whole row).
void MergeShortRuns(std::vector<uint8_t>& indices, int width, int shortest, const std::vector<uint8_t>& palette);

// The colours in an order that flows smoothly when the palette turns: a loop through
// all of them, from the darkest, whose steps from one colour to the next are short.
std::vector<Rgb6> FlowOrder(std::vector<Rgb6> colours);

}  // namespace tusk::tools

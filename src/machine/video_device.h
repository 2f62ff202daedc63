#pragma once
// The layer between the show and the display: the graphics frame, the off-screen
// frame, the palette, the text screen, the mode switches, and the retrace clock.
//
// The display shows what stands at each retrace: every retrace hands one finished
// picture to the display backend. Polling loops are paced by one rule, so they neither
// spin a core in real time nor hang in virtual time: a clock read or a flip that
// follows another of its kind with no retrace in between first waits for the next one.

#include <array>
#include <cstdint>

#include "machine/display.h"
#include "machine/frame_clock.h"
#include "machine/memory_arena.h"
#include "machine/text_console.h"
#include "machine/vga_palette.h"

namespace tusk::machine {

// The off-screen frame: a whole graphics screen.
inline constexpr uint32_t kBackBufferBytes = kScreenBytes;

enum class Poll : uint8_t { ClockRead, Flip };

class VideoDevice {
 public:
  VideoDevice(FrameClock& clock, Display& display);

  // Graphics.
  uint8_t* FrameBuffer() { return frame_.pixels.data(); }
  const uint8_t* FrameBuffer() const { return frame_.pixels.data(); }
  uint8_t* BackBuffer() const { return back_buffer_; }
  void AllocateBackBuffer(MemoryArena& arena);
  void FlipBackBuffer();
  const PaletteBytes& Palette() const { return frame_.palette; }

  // Retraces.
  void WaitRetrace();
  void WaitFrames(int count);
  // first + count must not pass 256 colours (else nothing changes); the source holds
  // 3 x count bytes.
  void UploadPalette(int first, int count, const uint8_t* source);
  // The whole palette, all 256 colours.
  void UploadPalette(const PaletteBytes& palette) { UploadPalette(0, kPaletteColours, palette.data()); }

  // Modes.
  void SetGraphicsMode();
  void SetTextMode();
  VideoMode Mode() const { return frame_.mode; }
  TextConsole& Text() { return frame_.text; }
  const TextConsole& Text() const { return frame_.text; }
  // The text screen while the show has the display in text mode; nullptr otherwise
  // (before the show takes the display, console output is standard output).
  TextConsole* ConsoleScreen() { return owns_display_ && frame_.mode == VideoMode::Text ? &frame_.text : nullptr; }

  // True once the show has switched modes: the display is the show's from then on.
  bool OwnsDisplay() const { return owns_display_; }

  // Paces polling loops (see the file comment).
  void PacePoll(Poll kind);

  FrameClock& Clock() { return clock_; }
  uint64_t Retrace() const { return clock_.Retrace(); }
  // What the display would show right now.
  const DisplayFrame& CurrentFrame() const { return frame_; }

 private:
  void Present(uint64_t retrace);

  FrameClock& clock_;
  Display& display_;
  DisplayFrame frame_;
  uint8_t* back_buffer_ = nullptr;
  bool owns_display_ = false;
  uint64_t last_presented_ = 0;
  std::array<uint64_t, 2> last_poll_{};
  std::array<bool, 2> polled_{};
};

}  // namespace tusk::machine

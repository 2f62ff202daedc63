#include "machine/video_device.h"

#include <cstring>

namespace tusk::machine {

VideoDevice::VideoDevice(FrameClock& clock, Display& display) : clock_(clock), display_(display) {
  frame_.mode = VideoMode::Text;
  frame_.palette = DefaultVgaPalette();
  frame_.text.Clear();
}

void VideoDevice::AllocateBackBuffer(MemoryArena& arena) { back_buffer_ = arena.AllocHigh(kBackBufferBytes); }

void VideoDevice::FlipBackBuffer() {
  PacePoll(Poll::Flip);
  if (back_buffer_ != nullptr) std::memcpy(frame_.pixels.data(), back_buffer_, kScreenBytes);
}

void VideoDevice::Present(uint64_t retrace) {
  last_presented_ = retrace;
  // Before a late start nothing is shown: the show runs unseen up to it.
  if (clock_.Seeking() || clock_.RunningOut() || !display_.WantsFrames()) return;
  frame_.retrace = retrace;
  frame_.show_owns_display = owns_display_;
  display_.Present(frame_);
}

void VideoDevice::WaitRetrace() { Present(clock_.WaitNextRetrace()); }

void VideoDevice::WaitFrames(int count) {
  for (int i = 0; i < count; ++i) WaitRetrace();
}

void VideoDevice::UploadPalette(int first, int count, const uint8_t* source) {
  // Written so that no sum of two ints can overflow.
  if (first < 0 || count < 0 || first > kPaletteColours || count > kPaletteColours - first) return;
  WaitRetrace();
  std::memcpy(frame_.palette.data() + first * 3, source, static_cast<size_t>(count) * 3);
}

void VideoDevice::SetGraphicsMode() {
  owns_display_ = true;
  frame_.mode = VideoMode::Graphics;
  frame_.pixels.fill(0);
  frame_.palette = DefaultVgaPalette();
}

void VideoDevice::SetTextMode() {
  owns_display_ = true;
  frame_.mode = VideoMode::Text;
  frame_.text.Clear();
  frame_.palette = DefaultVgaPalette();
}

void VideoDevice::PacePoll(Poll kind) {
  const auto k = static_cast<size_t>(kind);
  const uint64_t now = clock_.Retrace();
  if (polled_[k] && now == last_poll_[k]) {
    WaitRetrace();
  } else if (now != last_presented_) {
    // Real time moved past a retrace while the show was busy: show what stands now.
    Present(now);
  }
  polled_[k] = true;
  last_poll_[k] = clock_.Retrace();
}

}  // namespace tusk::machine

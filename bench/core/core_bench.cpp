// The core per-frame work of the show, each beside copying 64000 bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fx/palette_fader.h"
#include "fx/scene_buffers.h"
#include "machine/video_device.h"
#include "volume/rle.h"

namespace {

using namespace tusk;

// A 64000-byte copy; DoNotOptimize and ClobberMemory keep the compiler from dropping the copy as
// unused.
void BM_Yardstick_Memcpy64000(benchmark::State& state) {
  std::vector<uint8_t> from(64000, 1), to(64000);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Yardstick_Memcpy64000);

void BM_FaderStep(benchmark::State& state) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::NullDisplay display;
  machine::VideoDevice video(clock, display);
  fx::PaletteFader fader;
  fx::Palette ramp{};
  // Entries cycle through 0..63, so entry 70 holds 6.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i % 64);
  int left = 0;
  for (auto _ : state) {
    // The fade is begun again every 256 iterations, so the time includes one Begin per 256 Steps.
    if (left == 0) {
      fader.Begin(fx::kBlackPalette.data(), ramp.data(), 256);
      left = 256;
    }
    fader.Step(video);
    --left;
    benchmark::DoNotOptimize(video.Palette().data());
  }
}
BENCHMARK(BM_FaderStep);

// A picture of soft gradients and flat areas, encoded with runs where they pay.
std::vector<uint8_t> PictureStream() {
  // Four leading bytes stay zero, then 320 x 200 pixels: the top 100 rows change value every
  // fourth row, the bottom rows every 16 columns, in steps of 3.
  std::vector<uint8_t> pixels(64004);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      pixels[static_cast<size_t>(4 + y * 320 + x)] = static_cast<uint8_t>(y < 100 ? y / 4 : (x / 16) * 3);
  }
  // The stream opens with 0xFF and two size bytes, filled in once the stream is complete.
  std::vector<uint8_t> s{0xFF, 0, 0};
  for (size_t i = 0; i < pixels.size();) {
    size_t run = 1;
    while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 255) ++run;
    // Runs of 4 to 255 equal bytes become 0xFF, value, count, so 255 zeros take three bytes;
    // shorter runs are written out byte by byte. Pixel values here stay at or below 57, never
    // 0xFF.
    if (run > 3) {
      s.insert(s.end(), {0xFF, pixels[i], static_cast<uint8_t>(run)});
    } else {
      s.insert(s.end(), run, pixels[i]);
    }
    i += run;
  }
  // The total length, these three head bytes included, stored low byte first.
  s[1] = static_cast<uint8_t>(s.size() & 0xFF);
  s[2] = static_cast<uint8_t>(s.size() >> 8);
  return s;
}

void BM_DecodeRlePicture(benchmark::State& state) {
  const std::vector<uint8_t> stream = PictureStream();
  std::vector<uint8_t> picture(64004);
  for (auto _ : state) {
    const volume::RleResult r = volume::DecodeRle(stream, picture);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_DecodeRlePicture);

void BM_FlipBackBuffer(benchmark::State& state) {
  machine::FrameClock clock(machine::ClockMode::Virtual);
  machine::NullDisplay display;
  machine::VideoDevice video(clock, display);
  machine::MemoryArena arena;
  video.SetGraphicsMode();
  // Set up once, outside the loop, so each iteration times only the retrace wait and the flip.
  video.AllocateBackBuffer(arena);
  for (auto _ : state) {
    video.WaitRetrace();  // a flip per retrace, as the object scenes do
    video.FlipBackBuffer();
    benchmark::DoNotOptimize(video.FrameBuffer());
  }
}
BENCHMARK(BM_FlipBackBuffer);

}  // namespace

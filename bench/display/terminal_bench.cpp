// What the terminal display asks of a terminal: the time to encode one frame and the
// bytes per second of show, over sequences like the show's (a scrolling picture, a
// palette fade, a still picture, the firmware scene run in virtual time), beside the
// yardstick of drawing a whole screen anew once. All at 160 x 50 cells.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fx/firmware_boot_scene.h"
#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "machine/console.h"
#include "machine/frame_clock.h"
#include "machine/player.h"
#include "machine/video_device.h"
#include "platform/terminal/terminal_screen.h"
#include "support/test_support.h"

namespace {

using namespace tusk::platform;
namespace machine = tusk::machine;

constexpr TerminalSize kSize{160, 50};
constexpr double kRetracesPerSecond =
    static_cast<double>(machine::kDotClockHz) / static_cast<double>(machine::kDotsPerFrame);

void ReportBytes(benchmark::State& state, uint64_t bytes, uint64_t frames) {
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["bytes_per_show_second"] =
      static_cast<double>(bytes) / static_cast<double>(frames) * kRetracesPerSecond;
}

// The yardstick: a whole screen drawn anew, as after a resize.
void BM_TerminalFullRedraw(benchmark::State& state) {
  const auto frame = tusk::testing::DetailedPicture();
  TerminalScreen screen;
  screen.Resize(kSize);
  std::string out;
  uint64_t bytes = 0, frames = 0;
  for (auto _ : state) {
    out.clear();
    screen.Invalidate();
    screen.Encode(*frame, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frames;
  }
  ReportBytes(state, bytes, frames);
}
BENCHMARK(BM_TerminalFullRedraw);

enum class Motion { Scroll, Fade, Still };

// One retrace of a sequence: the picture moved a pixel, or its palette a step darker.
void Step(Motion motion, const machine::DisplayFrame& base, machine::DisplayFrame& frame, uint64_t retrace) {
  frame.retrace = retrace;
  if (motion == Motion::Scroll) {
    const auto shift = static_cast<size_t>(retrace % machine::kScreenWidth);
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      const uint8_t* from = base.pixels.data() + y * machine::kScreenWidth;
      uint8_t* to = frame.pixels.data() + y * machine::kScreenWidth;
      for (size_t x = 0; x < static_cast<size_t>(machine::kScreenWidth); ++x)
        to[x] = from[(x + shift) % machine::kScreenWidth];
    }
  } else if (motion == Motion::Fade) {
    const auto level = static_cast<unsigned>(63 - retrace % 64);
    for (size_t i = 0; i < frame.palette.size(); ++i) {
      frame.palette[i] = static_cast<uint8_t>(base.palette[i] * level / 63);
    }
  }
}

void BM_TerminalSequence(benchmark::State& state) {
  const auto motion = static_cast<Motion>(state.range(0));
  const auto base = tusk::testing::DetailedPicture();
  auto frame = std::make_unique<machine::DisplayFrame>(*base);
  TerminalScreen screen;
  screen.Resize(kSize);
  std::string out;
  screen.Encode(*frame, out);
  uint64_t bytes = 0, frames = 0, retrace = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Step(motion, *base, *frame, ++retrace);
    out.clear();
    state.ResumeTiming();
    screen.Encode(*frame, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frames;
  }
  ReportBytes(state, bytes, frames);
}
BENCHMARK(BM_TerminalSequence)->Arg(static_cast<int>(Motion::Scroll))->ArgName("scroll");
BENCHMARK(BM_TerminalSequence)->Arg(static_cast<int>(Motion::Fade))->ArgName("fade");
BENCHMARK(BM_TerminalSequence)->Arg(static_cast<int>(Motion::Still))->ArgName("still");

// Encodes every frame it is shown, as the terminal would if it always kept up.
class EncodingDisplay final : public machine::Display {
 public:
  EncodingDisplay() { screen_.Resize(kSize); }
  void Present(const machine::DisplayFrame& frame) override {
    out_.clear();
    screen_.Encode(frame, out_);
    bytes += out_.size();
    ++frames;
  }
  uint64_t bytes = 0;
  uint64_t frames = 0;

 private:
  TerminalScreen screen_;
  std::string out_;
};

class StoppedPlayer final : public tusk::machine::Player {
 public:
  void Call(uint16_t) override {}
  uint32_t Ticks() override { return tusk::fx::kFirmwareBootClock; }
  void SetTicks(uint32_t) override {}
};

// The firmware scene, run in virtual time, every one of its retraces encoded.
void BM_TerminalFirmwareScene(benchmark::State& state) {
  uint64_t bytes = 0, frames = 0;
  for (auto _ : state) {
    EncodingDisplay display;
    machine::FrameClock clock(machine::ClockMode::Virtual);
    machine::VideoDevice video(clock, display);
    machine::MemoryArena arena;
    machine::NullSink nowhere;
    machine::Diagnostics notes(nowhere);
    machine::Console console(&video, nowhere, notes);
    tusk::volume::DataVolume volume;
    StoppedPlayer player;
    tusk::machine::MusicClock music(video, &player);
    auto buffers = std::make_unique<tusk::fx::SceneBuffers>();
    tusk::fx::Stage stage{video, arena, console, volume, music, *buffers};
    video.SetGraphicsMode();
    tusk::fx::FirmwareBootScene(stage);
    bytes += display.bytes;
    frames += display.frames;
  }
  ReportBytes(state, bytes, frames);
}
BENCHMARK(BM_TerminalFirmwareScene)->Unit(benchmark::kMillisecond);

}  // namespace

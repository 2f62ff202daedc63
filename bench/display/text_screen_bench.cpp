// The text screen's picture and its UTF-8 form, beside the graphics picture (the
// yardstick: what every graphics frame costs the window) in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/text/screen_image.h"
#include "platform/text/text_font.h"
#include "platform/text/text_screen_utf8.h"

namespace {

using namespace tusk::platform;
namespace machine = tusk::machine;

std::unique_ptr<machine::DisplayFrame> FullTextFrame() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Text;
  frame->palette = machine::DefaultVgaPalette();
  frame->text.Clear();
  // Every cell written, box bytes among the letters.
  for (int i = 0; i < machine::kTextColumns * (machine::kTextRows - 1); ++i) {
    frame->text.Write(static_cast<uint8_t>(i % 3 == 0 ? 0xC4 : 'A' + i % 26));
  }
  return frame;
}

void BM_GraphicsScreenImage(benchmark::State& state) {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Graphics;
  frame->palette = machine::DefaultVgaPalette();
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>(i * 7);
  ScreenImage image;
  for (auto _ : state) {
    RenderScreenImage(*frame, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_GraphicsScreenImage);

void BM_TextScreenImage(benchmark::State& state) {
  const auto frame = FullTextFrame();
  ScreenImage image;
  Cp437Font();  // loaded once, outside the measurement
  for (auto _ : state) {
    RenderScreenImage(*frame, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_TextScreenImage);

void BM_TextScreenUtf8(benchmark::State& state) {
  const auto frame = FullTextFrame();
  std::string out;
  for (auto _ : state) {
    RenderTextScreenUtf8(frame->text, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TextScreenUtf8);

// The one-time font load the first text frame pays (console-data's font, gzip).
void BM_LoadConsoleDataFont(benchmark::State& state) {
  for (auto _ : state) {
    TextFont font;
    std::string errors;
    benchmark::DoNotOptimize(LoadTextFont({kConsoleDataFont}, Cp437(), font, errors));
  }
}
BENCHMARK(BM_LoadConsoleDataFont);

void BM_LoadUnifontHex(benchmark::State& state) {
  for (auto _ : state) {
    TextFont font;
    std::string errors;
    benchmark::DoNotOptimize(LoadTextFont({kUnifontHex}, Cp437(), font, errors));
  }
}
BENCHMARK(BM_LoadUnifontHex)->Unit(benchmark::kMillisecond);

}  // namespace

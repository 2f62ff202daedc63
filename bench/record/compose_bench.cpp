// What a recording pays for each picture before the encoder sees it: the displayed
// frame in RGB, and that picture as 4:2:0 video at 1600 x 1200 (colours converted,
// scaled with sharp pixels), beside the yardstick of copying one 4:2:0 frame of that
// size. Graphics with detail everywhere, and the text screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/record/video_recorder.h"
#include "platform/record/yuv_picture.h"
#include "platform/text/screen_image.h"
#include "support/test_support.h"

namespace {

namespace machine = tusk::machine;
using tusk::platform::kDefaultRecordHeight;
using tusk::platform::kDefaultRecordWidth;

// A full text screen in several colours.
std::unique_ptr<machine::DisplayFrame> Text() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Text;
  frame->palette = machine::DefaultVgaPalette();
  frame->text.Clear();
  for (int i = 0; i < machine::kTextRows * machine::kTextColumns - 1; ++i) {
    frame->text.Write(static_cast<uint8_t>('!' + i % 90));
  }
  return frame;
}

// A 4:2:0 frame of the default recording size.
struct Planes {
  Planes() : bytes(static_cast<size_t>(kDefaultRecordWidth) * kDefaultRecordHeight * 3 / 2) {
    const size_t luma = static_cast<size_t>(kDefaultRecordWidth) * kDefaultRecordHeight;
    planes.data[0] = bytes.data();
    planes.data[1] = bytes.data() + luma;
    planes.data[2] = bytes.data() + luma + luma / 4;
    planes.stride[0] = kDefaultRecordWidth;
    planes.stride[1] = planes.stride[2] = kDefaultRecordWidth / 2;
    planes.width = kDefaultRecordWidth;
    planes.height = kDefaultRecordHeight;
  }
  std::vector<uint8_t> bytes;
  tusk::platform::YuvPlanes planes;
};

void Compose(benchmark::State& state, const machine::DisplayFrame& frame) {
  Planes out;
  tusk::platform::ScreenImage image;
  tusk::platform::YuvComposer composer;
  for (auto _ : state) {
    tusk::platform::RenderScreenImage(frame, image);
    composer.Compose(image, out.planes);
    benchmark::DoNotOptimize(out.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.bytes.size()));
}

void BM_ComposeGraphicsAt1600x1200(benchmark::State& state) { Compose(state, *tusk::testing::DetailedPicture()); }
BENCHMARK(BM_ComposeGraphicsAt1600x1200)->Unit(benchmark::kMicrosecond);

void BM_ComposeTextAt1600x1200(benchmark::State& state) { Compose(state, *Text()); }
BENCHMARK(BM_ComposeTextAt1600x1200)->Unit(benchmark::kMicrosecond);

void BM_Yardstick_CopyA1600x1200Frame(benchmark::State& state) {
  Planes from;
  Planes to;
  for (auto _ : state) {
    std::memcpy(to.bytes.data(), from.bytes.data(), to.bytes.size());
    benchmark::DoNotOptimize(to.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.bytes.size()));
}
BENCHMARK(BM_Yardstick_CopyA1600x1200Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

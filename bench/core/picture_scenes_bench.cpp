// The sprite blit of the colour-cycling scene, beside a plain copy of the sprite's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fx/colour_cycle_scene.h"

namespace {

using namespace tusk;

void BM_Yardstick_Memcpy6545(benchmark::State& state) {
  std::vector<uint8_t> from(6545, 1), to(64000);
  for (auto _ : state) {
    std::memcpy(to.data() + 32000, from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Yardstick_Memcpy6545);

// The 85 x 77 sprite, wholly on screen and half off the right edge.
void BM_BlitSprite(benchmark::State& state) {
  std::vector<uint8_t> image(4 + 85 * 77, 5), frame(64000);
  image[0] = 85;
  image[1] = 0;
  image[2] = 77;
  image[3] = 0;
  const auto x = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    fx::BlitSprite(image, frame.data(), x, 100);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitSprite)->Arg(180)->Arg(277);

}  // namespace

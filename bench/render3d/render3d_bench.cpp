// One whole object frame (rotation to flip) for each mesh, and the triangle filler alone
// on the duck's faces, each beside the yardstick of copying 2 x 64000 bytes with memcpy
// (a frame copies the background in and the finished frame out).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "machine/music_clock.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/frame_clock.h"
#include "machine/memory_arena.h"
#include "machine/video_device.h"
#include "render3d/object_scenes.h"
#include "render3d/renderer.h"
#include "volume/data_volume.h"

namespace {

using namespace tusk;

void BM_Yardstick_Memcpy2x64000(benchmark::State& state) {
  std::vector<uint8_t> from(64000, 1), middle(64000), to(64000);
  for (auto _ : state) {
    std::memcpy(middle.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    std::memcpy(to.data(), middle.data(), middle.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Yardstick_Memcpy2x64000);

// A stage as the object scenes find it, in virtual time with nothing shown.
struct Bench {
  Bench() {
    video.SetGraphicsMode();
    video.AllocateBackBuffer(arena);
    renderer->sorter.prepare(arena, render3d::kMaxFaces);
    renderer->shade_settings = {render3d::kObjectShadeScale, render3d::kObjectShadeBase};
    for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint8_t>(64 + i % 100);
    buffers->picture_slot_b = background.data();
  }
  machine::FrameClock clock{machine::ClockMode::Virtual};
  machine::NullDisplay display;
  machine::VideoDevice video{clock, display};
  machine::MemoryArena arena;
  machine::NullSink nowhere;
  machine::Diagnostics notes{nowhere};
  machine::Console console{nullptr, nowhere, notes};
  volume::DataVolume volume;
  machine::MusicClock music_clock{video};
  std::unique_ptr<fx::SceneBuffers> buffers = std::make_unique<fx::SceneBuffers>();
  fx::Stage stage{video, arena, console, volume, music_clock, *buffers};
  std::unique_ptr<render3d::Renderer> renderer = std::make_unique<render3d::Renderer>();
  std::vector<uint8_t> background = std::vector<uint8_t>(volume::kPictureBytes);
};

// Offset 0: the object in the middle of the screen, turning a step every frame.
void ObjectFrame(benchmark::State& state, const render3d::ObjectSceneParameters& scene) {
  Bench bench;
  for (auto _ : state) {
    render3d::renderObjectFrame(bench.stage, *bench.renderer, scene, 0);
    benchmark::DoNotOptimize(bench.video.FrameBuffer());
  }
}
void BM_DuckFrame(benchmark::State& state) { ObjectFrame(state, render3d::kDuckScene); }
void BM_RocketFrame(benchmark::State& state) { ObjectFrame(state, render3d::kRocketScene); }
BENCHMARK(BM_DuckFrame);
BENCHMARK(BM_RocketFrame);

// The duck's faces of one frame at angles (30, 60, 30), filled far to near.
void BM_FillDuckFaces(benchmark::State& state) {
  Bench bench;
  bench.renderer->angles = {29, 58, 29};
  render3d::renderObjectFrame(bench.stage, *bench.renderer, render3d::kDuckScene, 0);
  const render3d::Renderer& r = *bench.renderer;
  const render3d::Mesh& duck = render3d::DuckMesh;
  std::vector<render3d::ShadedTriangle> triangles;
  for (uint32_t i = 0; i < duck.faceCount; ++i) {
    const render3d::Face& f = duck.faces[render3d::sortFaceIndex(r.sorter.sortedRecords()[i])];
    const render3d::ScreenPoint& a = r.screen_points[f.index0];
    const render3d::ScreenPoint& b = r.screen_points[f.index1];
    const render3d::ScreenPoint& c = r.screen_points[f.index2];
    triangles.push_back({a.x, a.y, b.x, b.y, c.x, c.y, r.vertex_shades[f.index0], r.vertex_shades[f.index1],
                         r.vertex_shades[f.index2]});
  }
  std::vector<uint8_t> frame(64000);
  render3d::TriangleFiller filler;
  for (auto _ : state) {
    for (const render3d::ShadedTriangle& t : triangles) filler.fillTriangle(t, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_FillDuckFaces);

}  // namespace

// One whole object frame (rotation to flip) for each mesh, and the triangle filler alone
// on the duck's faces, each beside the yardstick of copying 2 x 64000 bytes with memcpy
// (a frame copies the background in and the finished frame out). The scene benchmarks
// go through the very frames each scene draws (its angles and offsets, frame by frame,
// as the scene runs in virtual time), so they cover the object partly and wholly off the
// screen as often as the show does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "machine/playback_player.h"
#include "render3d/object_scenes.h"
#include "render3d/renderer.h"
#include "support/stage_rig.h"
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
struct Bench : testing::StageRig {
  Bench() : testing::StageRig(testing::BuildTestVolume(), testing::Keep::Nothing) {
    for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint8_t>(64 + i % 100);
    PrepareObjectScenes(background.data());
  }
  std::vector<uint8_t> background = std::vector<uint8_t>(volume::kPictureBytes);
};

// Offset 0: the object in the middle of the screen, turning a step every frame.
void ObjectFrame(benchmark::State& state, const render3d::ObjectSceneParameters& scene) {
  Bench bench;
  for (auto _ : state) {
    render3d::RenderObjectFrame(bench.stage, *bench.renderer, scene, 0);
    benchmark::DoNotOptimize(bench.video.FrameBuffer());
  }
}
void BM_DuckFrame(benchmark::State& state) { ObjectFrame(state, render3d::kDuckScene); }
void BM_RocketFrame(benchmark::State& state) { ObjectFrame(state, render3d::kRocketScene); }
BENCHMARK(BM_DuckFrame);
BENCHMARK(BM_RocketFrame);

// One run of a scene: its angles before the first frame and the offset of every frame.
struct SceneRun {
  render3d::RotationAngles start_angles;
  std::vector<int16_t> offsets;
};

// Plays the scene once on the bench's stage and notes what it drew. The scene reads the
// clock once before its first frame and once for every frame.
SceneRun RecordScene(Bench& bench, void (*scene)(fx::Stage&, render3d::Renderer&),
                     render3d::RotationAngles start_angles) {
  // The music clock as the show runs it: 50 ticks a second of virtual time.
  machine::PlaybackPlayer clock(bench.clock, nullptr);
  clock.Call(machine::kPlayerStart);
  testing::ScriptedPlayer ticks(bench.clock, [&clock](size_t, uint64_t) { return clock.Ticks(); });
  bench.UsePlayer(&ticks);
  bench.renderer->angles = start_angles;
  scene(bench.stage, *bench.renderer);
  bench.UsePlayer(nullptr);
  SceneRun run{start_angles, {}};
  const std::vector<uint32_t>& reads = ticks.Reads();
  for (size_t i = 1; i < reads.size(); ++i) run.offsets.push_back(render3d::HorizontalOffset(reads[i], reads[0]));
  return run;
}

// The duck scene starts at the angles the show starts with; the rocket scene sets its own.
SceneRun RecordDuck(Bench& bench) { return RecordScene(bench, render3d::DuckScene, {0, 0, 0}); }
SceneRun RecordRocket(Bench& bench) { return RecordScene(bench, render3d::RocketScene, {0, 90, 0}); }

// Whole frames (rotation to flip), one per iteration, in the order the scene draws them;
// after the last frame the run starts again from the scene's first.
void SceneFrames(benchmark::State& state, const render3d::ObjectSceneParameters& scene, SceneRun (*record)(Bench&)) {
  Bench bench;
  const SceneRun run = record(bench);
  size_t next = 0;
  for (auto _ : state) {
    if (next == 0) bench.renderer->angles = run.start_angles;
    render3d::RenderObjectFrame(bench.stage, *bench.renderer, scene, run.offsets[next]);
    benchmark::DoNotOptimize(bench.video.FrameBuffer());
    next = next + 1 == run.offsets.size() ? 0 : next + 1;
  }
  state.counters["frames"] = static_cast<double>(run.offsets.size());
}
void BM_DuckSceneFrames(benchmark::State& state) { SceneFrames(state, render3d::kDuckScene, RecordDuck); }
void BM_RocketSceneFrames(benchmark::State& state) { SceneFrames(state, render3d::kRocketScene, RecordRocket); }
BENCHMARK(BM_DuckSceneFrames);
BENCHMARK(BM_RocketSceneFrames);

// The triangles of the current frame as DrawObjectFrame hands them to the filler.
void CollectTriangles(const render3d::Renderer& r, const render3d::Mesh& mesh, int32_t offset,
                      std::vector<render3d::ShadedTriangle>& triangles) {
  for (uint32_t i = 0; i < mesh.face_count; ++i) {
    const render3d::Face& f = mesh.faces[render3d::SortFaceIndex(r.sorter.SortedRecords()[i])];
    const render3d::ScreenPoint& a = r.screen_points[f.index0];
    const render3d::ScreenPoint& b = r.screen_points[f.index1];
    const render3d::ScreenPoint& c = r.screen_points[f.index2];
    triangles.push_back({a.x + offset, a.y, b.x + offset, b.y, c.x + offset, c.y, r.vertex_shades[f.index0],
                         r.vertex_shades[f.index1], r.vertex_shades[f.index2]});
  }
}

// The filler alone on every 7th frame of the scene (about a hundred frames), one frame's
// faces per iteration, far to near.
void FillSceneFaces(benchmark::State& state, const render3d::ObjectSceneParameters& scene, SceneRun (*record)(Bench&)) {
  constexpr size_t kEvery = 7;
  Bench bench;
  const SceneRun run = record(bench);
  const render3d::Mesh& mesh = *scene.mesh;
  std::vector<render3d::ShadedTriangle> triangles;
  bench.renderer->angles = run.start_angles;
  for (size_t i = 0; i < run.offsets.size(); ++i) {
    render3d::RenderObjectFrame(bench.stage, *bench.renderer, scene, run.offsets[i]);
    if (i % kEvery == 0) CollectTriangles(*bench.renderer, mesh, run.offsets[i], triangles);
  }
  const size_t frames = triangles.size() / mesh.face_count;
  std::vector<uint8_t> frame(64000);
  render3d::TriangleFiller filler;
  size_t next = 0;
  for (auto _ : state) {
    const render3d::ShadedTriangle* first = triangles.data() + next * mesh.face_count;
    for (const render3d::ShadedTriangle* t = first; t != first + mesh.face_count; ++t)
      filler.FillTriangle(*t, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    next = next + 1 == frames ? 0 : next + 1;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["faces"] = static_cast<double>(mesh.face_count);
}
void BM_FillDuckSceneFaces(benchmark::State& state) { FillSceneFaces(state, render3d::kDuckScene, RecordDuck); }
void BM_FillRocketSceneFaces(benchmark::State& state) { FillSceneFaces(state, render3d::kRocketScene, RecordRocket); }
BENCHMARK(BM_FillDuckSceneFaces);
BENCHMARK(BM_FillRocketSceneFaces);

// The duck's faces of one frame at angles (30, 60, 30), filled far to near.
void BM_FillDuckFaces(benchmark::State& state) {
  Bench bench;
  bench.renderer->angles = {29, 58, 29};
  render3d::RenderObjectFrame(bench.stage, *bench.renderer, render3d::kDuckScene, 0);
  const render3d::Renderer& r = *bench.renderer;
  const render3d::Mesh& duck = render3d::kDuckMesh;
  std::vector<render3d::ShadedTriangle> triangles;
  for (uint32_t i = 0; i < duck.face_count; ++i) {
    const render3d::Face& f = duck.faces[render3d::SortFaceIndex(r.sorter.SortedRecords()[i])];
    const render3d::ScreenPoint& a = r.screen_points[f.index0];
    const render3d::ScreenPoint& b = r.screen_points[f.index1];
    const render3d::ScreenPoint& c = r.screen_points[f.index2];
    triangles.push_back({a.x, a.y, b.x, b.y, c.x, c.y, r.vertex_shades[f.index0], r.vertex_shades[f.index1],
                         r.vertex_shades[f.index2]});
  }
  std::vector<uint8_t> frame(64000);
  render3d::TriangleFiller filler;
  for (auto _ : state) {
    for (const render3d::ShadedTriangle& t : triangles) filler.FillTriangle(t, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_FillDuckFaces);

}  // namespace

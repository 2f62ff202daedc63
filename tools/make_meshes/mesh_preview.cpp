// Draws the compiled duck and rocket through the renderer's own frame pipeline at a
// dozen angles each and writes one PNG contact sheet per mesh:
//
//   mesh_preview <output directory>
//     duck.png, rocket.png: a dozen poses; duck_half.png, rocket_half.png: the same at
//     half size; duck_scene.png, rocket_scene.png: every 64th frame of the scenes.
//
// The background is colour 0; the shades 3..63 are shown as a grey ramp, bright where
// a surface faces the light (low indices) and dark where it turns edge-on to it.

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fx/scene_buffers.h"
#include "fx/stage.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/frame_clock.h"
#include "machine/memory_arena.h"
#include "machine/music_clock.h"
#include "machine/video_device.h"
#include "platform/record/png_file.h"
#include "render3d/object_scenes.h"
#include "render3d/renderer.h"
#include "volume/data_volume.h"

namespace {

using namespace tusk;

constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kTileWidth = 320;
constexpr int kTileHeight = 200;

machine::PaletteBytes PreviewPalette() {
  machine::PaletteBytes rgb{};
  rgb[0] = 24;
  rgb[1] = 40;
  rgb[2] = 72;
  for (int i = 1; i < 256; ++i) {
    const int level = i >= 3 && i <= 63 ? 20 + (63 - i) * 235 / 60 : 255;
    const auto v = static_cast<uint8_t>(level);
    rgb[static_cast<size_t>(i) * 3] = v;
    rgb[static_cast<size_t>(i) * 3 + 1] = i >= 3 && i <= 63 ? v : 0;  // anything else shows magenta
    rgb[static_cast<size_t>(i) * 3 + 2] = v;
  }
  return rgb;
}

// A stage of the preview's own, as the object scenes find it when they begin: graphics
// mode, the back buffer taken, the depth sorter prepared, the objects' shading, and
// `background` (a whole picture) in picture slot B. Nothing is shown; no volume is read.
struct PreviewStage {
  explicit PreviewStage(uint8_t* background) {
    video.SetGraphicsMode();
    video.AllocateBackBuffer(arena);
    renderer->sorter.Prepare(arena, render3d::kMaxFaces);
    renderer->shade_settings = {render3d::kObjectShadeScale, render3d::kObjectShadeBase};
    buffers->picture_slot_b = background;
  }

  machine::FrameClock clock{machine::ClockMode::Virtual};
  machine::NullDisplay display;
  machine::VideoDevice video{clock, display};
  machine::MemoryArena arena;
  machine::NullSink nowhere;
  machine::Diagnostics notes{nowhere};
  machine::Console console{&video, nowhere, notes};
  volume::DataVolume volume;
  machine::MusicClock music_clock{video};
  std::unique_ptr<fx::SceneBuffers> buffers = std::make_unique<fx::SceneBuffers>();
  std::unique_ptr<render3d::Renderer> renderer = std::make_unique<render3d::Renderer>();
  fx::Stage stage{video, arena, console, volume, music_clock, *buffers};
};

struct Pose {
  render3d::RotationAngles angles;
  int16_t offset = 0;  // the scene's horizontal offset
};

// `halve` draws the mesh at half its size, to see it whole.
bool Sheet(const std::string& path, const render3d::Mesh& compiled, bool halve, const std::vector<Pose>& poses) {
  std::vector<render3d::Vertex3> halved(compiled.vertices, compiled.vertices + compiled.vertex_count);
  for (render3d::Vertex3& v : halved)
    v = {static_cast<int16_t>(v.x / 2), static_cast<int16_t>(v.y / 2), static_cast<int16_t>(v.z / 2)};
  render3d::Mesh mesh = compiled;
  if (halve) mesh.vertices = halved.data();
  std::vector<uint8_t> background(volume::kPictureBytes, 0);
  PreviewStage preview(background.data());
  render3d::Renderer* renderer = preview.renderer.get();
  machine::VideoDevice& video = preview.video;
  fx::Stage& stage = preview.stage;

  const render3d::ObjectSceneParameters still{&mesh, 0, 0, 0, 0};
  std::vector<uint8_t> sheet(static_cast<size_t>(kColumns * kTileWidth * kRows * kTileHeight), 255);
  for (size_t i = 0; i < poses.size() && i < kColumns * kRows; ++i) {
    renderer->angles = poses[i].angles;
    render3d::RenderObjectFrame(stage, *renderer, still, poses[i].offset);
    const int left = static_cast<int>(i % kColumns) * kTileWidth;
    const int top = static_cast<int>(i / kColumns) * kTileHeight;
    for (int y = 0; y < kTileHeight; ++y) {
      for (int x = 0; x < kTileWidth; ++x) {
        sheet[static_cast<size_t>((top + y) * kColumns * kTileWidth + left + x)] =
            video.FrameBuffer()[y * kTileWidth + x];
      }
    }
  }
  const machine::PaletteBytes palette = PreviewPalette();
  std::string error;
  if (!platform::WritePngIndexed(path, kColumns * kTileWidth, kRows * kTileHeight, sheet.data(), palette.data(),
                                 error)) {
    std::fprintf(stderr, "mesh_preview: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mesh_preview <output directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Still views from the main directions, then poses of the scenes' own turning.
  const std::vector<Pose> duck_poses{{{90, 90, 0}},   {{90, 270, 0}},    {{90, 0, 0}},      {{90, 180, 0}},
                                     {{0, 0, 0}},     {{60, 60, 0}},     {{30, 60, 30}},    {{60, 120, 60}},
                                     {{90, 180, 90}}, {{120, 240, 120}}, {{150, 300, 150}}, {{200, 40, 200}}};
  const std::vector<Pose> rocket_poses{{{0, 92, 0}},  {{0, 130, 0}}, {{0, 180, 0}}, {{0, 230, 0}},
                                       {{0, 270, 0}}, {{0, 320, 0}}, {{0, 0, 0}},   {{0, 30, 0}},
                                       {{0, 60, 0}},  {{90, 0, 0}},  {{270, 0, 0}}, {{40, 60, 20}}};
  // What the scenes show: frame k at one frame a retrace, 50 ticks a second against
  // 70.086 retraces, so about 0.713 ticks a frame.
  std::vector<Pose> duck_scene;
  std::vector<Pose> rocket_scene;
  for (int i = 0; i < kColumns * kRows; ++i) {
    const int k = 1 + i * 64;
    const auto ticks = static_cast<int16_t>(k * 50 / 70);
    duck_scene.push_back(
        {{static_cast<int16_t>(k % 360), static_cast<int16_t>(2 * k % 360), static_cast<int16_t>(k % 360)},
         static_cast<int16_t>(250 - ticks)});
    rocket_scene.push_back({{0, static_cast<int16_t>((90 + 2 * k) % 360), 0}, static_cast<int16_t>(250 - ticks)});
  }
  const bool ok = Sheet(dir + "/duck.png", render3d::kDuckMesh, false, duck_poses) &&
                  Sheet(dir + "/duck_half.png", render3d::kDuckMesh, true, duck_poses) &&
                  Sheet(dir + "/duck_scene.png", render3d::kDuckMesh, false, duck_scene) &&
                  Sheet(dir + "/rocket.png", render3d::kRocketMesh, false, rocket_poses) &&
                  Sheet(dir + "/rocket_half.png", render3d::kRocketMesh, true, rocket_poses) &&
                  Sheet(dir + "/rocket_scene.png", render3d::kRocketMesh, false, rocket_scene);
  return ok ? 0 : 1;
}

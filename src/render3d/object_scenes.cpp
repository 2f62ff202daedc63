#include "render3d/object_scenes.h"

#include <cstring>

#include "fx/scene_buffers.h"
#include "render3d/fixed_point.h"
#include "render3d/projection.h"
#include "render3d/trig_rotation.h"
#include "render3d/vertex_shading.h"
#include "volume/data_volume.h"

namespace tusk::render3d {

namespace {

void StartShading(Renderer& renderer) { renderer.shade_settings = {kObjectShadeScale, kObjectShadeBase}; }

// Frames until the first one whose offset is below the scene's limit has been shown.
void RunFrames(fx::Stage& stage, Renderer& renderer, const ObjectSceneParameters& scene) {
  const uint32_t scene_start = stage.clock.Read();
  for (;;) {
    const int16_t offset = horizontalOffset(stage.clock.Read(), scene_start);
    renderObjectFrame(stage, renderer, scene, offset);
    if (offset < scene.lowest_offset) break;
  }
}

}  // namespace

int16_t horizontalOffset(uint32_t now, uint32_t sceneStart) {
  return low16(static_cast<int32_t>(static_cast<uint32_t>(kStartOffset) - (now - sceneStart)));
}

void renderObjectFrame(fx::Stage& stage, Renderer& renderer, const ObjectSceneParameters& scene, int16_t offset) {
  const Mesh& mesh = *scene.mesh;
  copyVertices(mesh.vertices, renderer.rotated_vertices.data(), mesh.vertexCount);
  stepAngles(renderer.angles, scene.step_x, scene.step_y, scene.step_z);
  rotateVertices(renderer.angles, renderer.rotated_vertices.data(), mesh.vertexCount);
  copyVertices(mesh.normals, renderer.rotated_normals.data(), mesh.vertexCount);
  rotateVerticesReversed(renderer.angles, renderer.rotated_normals.data(), mesh.vertexCount);
  projectVertices(renderer.rotated_vertices.data(), renderer.screen_points.data(), mesh.vertexCount);
  renderer.sorter.sortFaces(renderer.rotated_vertices.data(), mesh.faces, mesh.faceCount);
  shadeVertices(renderer.shade_settings, LightVector, renderer.rotated_normals.data(),
                renderer.vertex_shades.data(), mesh.vertexCount);
  drawObjectFrame(stage, renderer, mesh.faces, mesh.faceCount, offset);
}

void drawObjectFrame(fx::Stage& stage, Renderer& renderer, const Face* faces, uint16_t faceCount, int16_t offset) {
  uint8_t* back = stage.video.BackBuffer();
  // The panorama leaves picture 2 in the slot; a run that starts later has none yet.
  if (stage.buffers.picture_slot_b != nullptr) {
    std::memcpy(back, fx::PicturePixels(stage.buffers.picture_slot_b), machine::kBackBufferBytes);
  }
  const SortRecord* records = renderer.sorter.sortedRecords();
  const ScreenPoint* points = renderer.screen_points.data();
  const VertexShade* shades = renderer.vertex_shades.data();
  const int32_t shift_x = offset;
  for (uint32_t i = 0; i < faceCount; ++i) {
    const Face& face = faces[sortFaceIndex(records[i])];
    const ScreenPoint& p0 = points[face.index0];
    const ScreenPoint& p1 = points[face.index1];
    const ScreenPoint& p2 = points[face.index2];
    const ShadedTriangle triangle{p0.x + shift_x, p0.y, p1.x + shift_x, p1.y, p2.x + shift_x, p2.y,
                                  shades[face.index0], shades[face.index1], shades[face.index2]};
    renderer.filler.fillTriangle(triangle, back);
  }
  stage.video.WaitRetrace();
  stage.video.FlipBackBuffer();
}

void DuckScene(fx::Stage& stage, Renderer& renderer) {
  // The palette of the panorama's fade stays in force, and the angles are taken as found.
  StartShading(renderer);
  RunFrames(stage, renderer, kDuckScene);
}

void RocketScene(fx::Stage& stage, Renderer& renderer) {
  StartShading(renderer);
  volume::LoadEntry(stage.volume, kRocketPaletteEntry, stage.buffers.scene_palette);
  stage.video.UploadPalette(stage.buffers.scene_palette);
  renderer.angles = {0, 90, 0};
  RunFrames(stage, renderer, kRocketScene);
}

}  // namespace tusk::render3d

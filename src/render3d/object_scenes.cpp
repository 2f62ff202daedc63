/*
 * Runs the duck and rocket scenes, each a loop of frames whose horizontal offset falls by one per
 * clock unit from 250 until it drops below the scene's limit. Each frame copies the mesh into the
 * Renderer's work arrays, turns the angles one step, rotates vertices and normals, projects, sorts
 * faces far to near and shades them. DrawObjectFrame then paints the faces over the background
 * picture and flips. The angles live in the Renderer, so the duck starts from whatever angles it
 * finds there, while the rocket sets its own.
 */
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
    const int16_t offset = HorizontalOffset(stage.clock.Read(), scene_start);
    RenderObjectFrame(stage, renderer, scene, offset);
    // The test comes after the frame is drawn, so the first frame below the limit is still shown:
    // for the duck (limit -250), offset -251 is drawn and then the loop ends.
    if (offset < scene.lowest_offset) break;
  }
}

}  // namespace

int16_t HorizontalOffset(uint32_t now, uint32_t scene_start) {
  // The subtraction is unsigned and only the low 16 bits are kept, so a long run wraps rather than
  // overflowing; for example, 300 units after the start gives 250 - 300 = -50.
  return Low16(static_cast<int32_t>(static_cast<uint32_t>(kStartOffset) - (now - scene_start)));
}

void RenderObjectFrame(fx::Stage& stage, Renderer& renderer, const ObjectSceneParameters& scene, int16_t offset) {
  const Mesh& mesh = *scene.mesh;
  // The mesh tables are const and the rotation works in place, so each frame rotates a fresh copy
  // of the model by the accumulated angles.
  CopyVertices(mesh.vertices, renderer.rotated_vertices.data(), mesh.vertex_count);
  StepAngles(renderer.angles, scene.step_x, scene.step_y, scene.step_z);
  RotateVertices(renderer.angles, renderer.rotated_vertices.data(), mesh.vertex_count);
  CopyVertices(mesh.normals, renderer.rotated_normals.data(), mesh.vertex_count);
  RotateVerticesReversed(renderer.angles, renderer.rotated_normals.data(), mesh.vertex_count);
  ProjectVertices(renderer.rotated_vertices.data(), renderer.screen_points.data(), mesh.vertex_count);
  // Sorting reads the rotated z values, so it must come after RotateVertices.
  renderer.sorter.SortFaces(renderer.rotated_vertices.data(), mesh.faces, mesh.face_count);
  ShadeVertices(renderer.shade_settings, kLightVector, renderer.rotated_normals.data(), renderer.vertex_shades.data(),
                mesh.vertex_count);
  DrawObjectFrame(stage, renderer, mesh.faces, mesh.face_count, offset);
}

void DrawObjectFrame(fx::Stage& stage, Renderer& renderer, const Face* faces, uint16_t face_count, int16_t offset) {
  uint8_t* back = stage.video.BackBuffer();
  // The panorama leaves picture 2 in the slot; a run that starts later has none yet.
  if (stage.buffers.picture_slot_b != nullptr) {
    std::memcpy(back, fx::PicturePixels(stage.buffers.picture_slot_b), machine::kBackBufferBytes);
  }
  const SortRecord* records = renderer.sorter.SortedRecords();
  const ScreenPoint* points = renderer.screen_points.data();
  const VertexShade* shades = renderer.vertex_shades.data();
  const int32_t shift_x = offset;
  for (uint32_t i = 0; i < face_count; ++i) {
    const Face& face = faces[SortFaceIndex(records[i])];
    const ScreenPoint& p0 = points[face.index0];
    const ScreenPoint& p1 = points[face.index1];
    const ScreenPoint& p2 = points[face.index2];
    const ShadedTriangle triangle{p0.x + shift_x,     p0.y, p1.x + shift_x,      p1.y,
                                  p2.x + shift_x,     p2.y, shades[face.index0], shades[face.index1],
                                  shades[face.index2]};
    renderer.filler.FillTriangle(triangle, back);
  }
  // Waiting for the retrace before the flip keeps the swap from landing mid-picture.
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
  // Unlike the duck, the rocket always starts from fixed angles.
  renderer.angles = {0, 90, 0};
  RunFrames(stage, renderer, kRocketScene);
}

}  // namespace tusk::render3d

#pragma once
// The two rotating object scenes: a duck tumbling about all three axes, then a rocket
// spinning about the vertical axis, each sliding from right to left across the
// panorama's right picture (PictureSlotB), one pixel per music tick.

#include <cstdint>

#include "fx/stage.h"
#include "render3d/geometry.h"
#include "render3d/meshes.h"
#include "render3d/renderer.h"
#include "volume/volume_directory.h"

namespace tusk::render3d {

inline constexpr Vertex3 kLightVector{38, 57, 247};
inline constexpr int32_t kObjectShadeScale = 60;
inline constexpr uint8_t kObjectShadeBase = 63;
inline constexpr int16_t kStartOffset = 250;
inline constexpr int kRocketPaletteEntry = volume::entries::kRocketPalette;

// What sets the two scenes apart.
struct ObjectSceneParameters {
  const Mesh* mesh = nullptr;
  int16_t step_x = 0;  // StepAngles per frame
  int16_t step_y = 0;
  int16_t step_z = 0;
  int16_t lowest_offset = 0;  // the lowest horizontal offset that goes on to another frame
};

inline constexpr ObjectSceneParameters kDuckScene{&kDuckMesh, 1, 2, 1, -250};
inline constexpr ObjectSceneParameters kRocketScene{&kRocketMesh, 0, 2, 0, -320};

void DuckScene(fx::Stage& stage, Renderer& renderer);
void RocketScene(fx::Stage& stage, Renderer& renderer);

// 250 - (now - clock at scene start), formed in 32 bits, kept as its low 16 bits.
int16_t HorizontalOffset(uint32_t now, uint32_t scene_start);

// One frame after its clock read: rotates the mesh's vertices and normals one step
// further, projects, sorts, shades, draws at `offset` and presents.
void RenderObjectFrame(fx::Stage& stage, Renderer& renderer, const ObjectSceneParameters& scene, int16_t offset);

// Copies the background into the BackBuffer, fills the faces in the order of the
// sorter's records from the work arrays with `offset` added to every x, then waits
// for the retrace and flips.
void DrawObjectFrame(fx::Stage& stage, Renderer& renderer, const Face* faces, uint16_t face_count, int16_t offset);

}  // namespace tusk::render3d

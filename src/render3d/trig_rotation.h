#pragma once
// Sine and cosine of whole degrees in 16.16 fixed point, the renderer's one set of
// rotation angles, and the copies and rotations of Vertex3 arrays.

#include <array>
#include <cstdint>

#include "render3d/geometry.h"

namespace tusk::render3d {

inline constexpr uint16_t kDegreesPerTurn = 360;

// Entry d is the integer nearest to 65536 * sin(d degrees) (cos for kCosTable).
extern const std::array<int32_t, kDegreesPerTurn> kSinTable;
extern const std::array<int32_t, kDegreesPerTurn> kCosTable;

// angle: 0..359.
inline int32_t SinFixed(uint16_t angle) { return kSinTable[angle]; }
inline int32_t CosFixed(uint16_t angle) { return kCosTable[angle]; }

// Whole degrees about the X, Y and Z axis, each kept in 0..359.
struct RotationAngles {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  friend bool operator==(const RotationAngles&, const RotationAngles&) = default;
};

// Copies count records (count >= 1).
void CopyVertices(const Vertex3* source, Vertex3* destination, uint32_t count);

// Adds each delta (-360..360) in 16-bit arithmetic and brings the angle back into 0..359
// with at most one correction each way.
void StepAngles(RotationAngles& angles, int16_t delta_x, int16_t delta_y, int16_t delta_z);

// Rotates about X, then Y, then Z by the given angles; every step floors its results.
void RotateVertex(const RotationAngles& angles, Vertex3& vertex);
void RotateVertices(const RotationAngles& angles, Vertex3* vertices, uint32_t count);

// Rotates with every non-zero angle a replaced by 360 - a, still X, then Y, then Z (so
// not the inverse of RotateVertices when several angles are set). The angles are
// changed for the duration of the call and read as before afterwards.
void RotateVerticesReversed(RotationAngles& angles, Vertex3* vertices, uint32_t count);

}  // namespace tusk::render3d

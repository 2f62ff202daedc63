#include "render3d/trig_rotation.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "render3d/fixed_point.h"

namespace tusk::render3d {

namespace {

// Computed once at start-up in double precision: no exact value lies within 0.004 of
// a half, so rounding to nearest is unambiguous.
std::array<int32_t, kDegreesPerTurn> BuildTable(bool cosine) {
  std::array<int32_t, kDegreesPerTurn> table{};
  for (uint16_t d = 0; d < kDegreesPerTurn; ++d) {
    const double radians = static_cast<double>(d) * std::numbers::pi / 180.0;
    const double value = cosine ? std::cos(radians) : std::sin(radians);
    table[d] = static_cast<int32_t>(std::lround(value * kFixedOne));
  }
  return table;
}

// sin and cos of the three angles, looked up once per call.
struct AxisTrig {
  int32_t sx, cx, sy, cy, sz, cz;
};

AxisTrig TrigOf(const RotationAngles& angles) {
  const auto ax = static_cast<uint16_t>(angles.x);
  const auto ay = static_cast<uint16_t>(angles.y);
  const auto az = static_cast<uint16_t>(angles.z);
  return {SinFixed(ax), CosFixed(ax), SinFixed(ay), CosFixed(ay), SinFixed(az), CosFixed(az)};
}

// (a*c - b*s) >> 16 and (a*s + b*c) >> 16, low 16 bits stored.
inline void Turn(int16_t& a, int16_t& b, int32_t s, int32_t c) {
  const int32_t a32 = a;
  const int32_t b32 = b;
  const int32_t new_a = FloorShift16(WrapSub(WrapMul(a32, c), WrapMul(b32, s)));
  const int32_t new_b = FloorShift16(WrapAdd(WrapMul(a32, s), WrapMul(b32, c)));
  a = Low16(new_a);
  b = Low16(new_b);
}

inline void Rotate(const AxisTrig& t, Vertex3& v) {
  Turn(v.y, v.z, t.sx, t.cx);  // about X: y' = y c - z s, z' = y s + z c
  Turn(v.z, v.x, t.sy, t.cy);  // about Y: z' = z c - x s, x' = z s + x c
  Turn(v.x, v.y, t.sz, t.cz);  // about Z: x' = x c - y s, y' = x s + y c
}

int16_t StepAngle(int16_t angle, int16_t delta) {
  int16_t a = Low16(static_cast<int32_t>(angle) + delta);
  if (a >= 360) a = static_cast<int16_t>(a - 360);
  if (a <= -1) a = static_cast<int16_t>(a + 360);
  return a;
}

int16_t Reversed(int16_t angle) { return angle != 0 ? static_cast<int16_t>(360 - angle) : int16_t{0}; }

}  // namespace

const std::array<int32_t, kDegreesPerTurn> kSinTable = BuildTable(false);
const std::array<int32_t, kDegreesPerTurn> kCosTable = BuildTable(true);

void CopyVertices(const Vertex3* source, Vertex3* destination, uint32_t count) {
  std::memcpy(destination, source, static_cast<size_t>(count) * sizeof(Vertex3));
}

void StepAngles(RotationAngles& angles, int16_t delta_x, int16_t delta_y, int16_t delta_z) {
  angles.x = StepAngle(angles.x, delta_x);
  angles.y = StepAngle(angles.y, delta_y);
  angles.z = StepAngle(angles.z, delta_z);
}

void RotateVertex(const RotationAngles& angles, Vertex3& vertex) { Rotate(TrigOf(angles), vertex); }

void RotateVertices(const RotationAngles& angles, Vertex3* vertices, uint32_t count) {
  const AxisTrig trig = TrigOf(angles);
  for (uint32_t i = 0; i < count; ++i) Rotate(trig, vertices[i]);
}

void RotateVerticesReversed(RotationAngles& angles, Vertex3* vertices, uint32_t count) {
  const RotationAngles saved = angles;
  angles = {Reversed(saved.x), Reversed(saved.y), Reversed(saved.z)};
  RotateVertices(angles, vertices, count);
  angles = saved;
}

}  // namespace tusk::render3d

/*
 * Projects each vertex with factor = (600 << 16) / (600 - z), then scales x and y by it, keeps the
 * whole part and adds the screen centre. For example, at z = 0 the factor is 65536 and x = 10
 * lands at 170; at z = 300 the factor doubles, so x = 10 lands at 180.
 */
#include "render3d/projection.h"

#include "render3d/fixed_point.h"

namespace tusk::render3d {

namespace {

constexpr uint32_t kScaledViewerDistance = static_cast<uint32_t>(kViewerDistance) << 16;

inline int16_t Place(int16_t coordinate, int32_t factor, int16_t centre) {
  // The product wraps modulo 2^32 and the result keeps only 16 bits, as the screen point's fields
  // do.
  const int32_t scaled = FloorShift16(WrapMul(coordinate, factor));
  return Low16(static_cast<int32_t>(Low16(scaled)) + centre);
}

}  // namespace

void ProjectVertices(const Vertex3* source, ScreenPoint* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const Vertex3& v = source[i];
    // 600 - z in 16 bits, read unsigned: 1..33368 for every z up to 599.
    const auto distance = static_cast<uint16_t>(static_cast<uint16_t>(kViewerDistance) - static_cast<uint16_t>(v.z));
    const auto factor = static_cast<int32_t>(kScaledViewerDistance / distance);
    destination[i] = {Place(v.x, factor, kScreenCentreX), Place(v.y, factor, kScreenCentreY)};
  }
}

}  // namespace tusk::render3d

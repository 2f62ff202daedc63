/*
 * Each normal's dot product with the light is taken as a magnitude, scaled, and its bits 16..23
 * are subtracted from the base colour, so the shade darkens from base as the normal lines up with
 * the light or against it.
 */
#include "render3d/vertex_shading.h"

#include "render3d/fixed_point.h"

namespace tusk::render3d {

void ShadeVertices(const ShadeSettings& settings, const Vertex3& light, const Vertex3* normals, VertexShade* shades,
                   uint32_t count) {
  const int32_t lx = light.x;
  const int32_t ly = light.y;
  const int32_t lz = light.z;
  for (uint32_t i = 0; i < count; ++i) {
    const Vertex3& n = normals[i];
    const int32_t dot = WrapAdd(WrapAdd(WrapMul(n.x, lx), WrapMul(n.y, ly)), WrapMul(n.z, lz));
    // Negated through unsigned arithmetic, so the most negative sum stays as it is.
    const uint32_t magnitude = dot < 0 ? 0u - static_cast<uint32_t>(dot) : static_cast<uint32_t>(dot);
    const int32_t product = WrapMul(settings.scale, static_cast<int32_t>(magnitude));
    // For example, scale 65536 and |dot| 3 give product 196608, so q is 3.
    const auto q = static_cast<uint8_t>(static_cast<uint32_t>(product) >> 16);
    // Wraps modulo 256: base 10 and q 12 give 254.
    shades[i] = static_cast<VertexShade>(settings.base - q);
  }
}

}  // namespace tusk::render3d

#pragma once
// A colour index per vertex from the size of its normal's dot product with the light,
// so faces turned away from the light are coloured like faces turned toward it.

#include <cstdint>

#include "render3d/geometry.h"

namespace tusk::render3d {

// A colour index for Gouraud filling.
using VertexShade = uint8_t;

struct ShadeSettings {
  int32_t scale = 0;  // multiplies |dot|; the product is divided by 65536
  uint8_t base = 0;   // the colour of a normal at right angles to the light
};

// shade i = (base - ((scale * |normal i . light|) >> 16 & 255)) mod 256, for i < count
// (count >= 1). Normals are used as they are: none is normalised here.
void ShadeVertices(const ShadeSettings& settings, const Vertex3& light, const Vertex3* normals, VertexShade* shades,
                   uint32_t count);

}  // namespace tusk::render3d

/*
 * Checks the built-in duck and rocket meshes against what the renderer and its scenes rely on. A
 * parameterised suite runs shared checks on both meshes: counts within the renderer's capacities,
 * valid and distinct face indices, vertices within a fixed radius, normals that match the surface,
 * and closed surfaces, with EdgeUse counting the faces on each edge. Separate tests then use
 * ExtentsOf and a few landmark vertices to pin down each shape's size and placement.
 */
#include "render3d/meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render3d/depth_sorter.h"
#include "render3d/renderer.h"

namespace tusk::render3d {
namespace {

// Per-axis minimum and maximum of a mesh's vertices, indexed x, y, z.
struct Extents {
  int low[3] = {0, 0, 0};
  int high[3] = {0, 0, 0};
};

// Seeds both bounds from vertex 0 and widens them from there, so a mesh with no vertices leaves
// every bound at 0.
Extents ExtentsOf(const Mesh& mesh) {
  Extents e;
  for (uint16_t i = 0; i < mesh.vertex_count; ++i) {
    const int c[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      e.low[k] = i == 0 ? c[k] : std::min(e.low[k], c[k]);
      e.high[k] = i == 0 ? c[k] : std::max(e.high[k], c[k]);
    }
  }
  return e;
}

// Undirected edge -> number of faces using it.
std::map<std::pair<uint16_t, uint16_t>, int> EdgeUse(const Mesh& mesh) {
  // Each face adds its three edges. The key puts the lower index first, so edge 5-9 and edge 9-5
  // count as the same edge.
  std::map<std::pair<uint16_t, uint16_t>, int> use;
  for (uint16_t f = 0; f < mesh.face_count; ++f) {
    const uint16_t v[3] = {mesh.faces[f].index0, mesh.faces[f].index1, mesh.faces[f].index2};
    for (int k = 0; k < 3; ++k) {
      const uint16_t a = v[k];
      const uint16_t b = v[(k + 1) % 3];
      ++use[{std::min(a, b), std::max(a, b)}];
    }
  }
  return use;
}

// A mesh with a name, so that the suite's test names and failure messages say "Duck" or "Rocket"
// rather than a pointer.
struct NamedMesh {
  const char* name;
  const Mesh* mesh;
};
void PrintTo(const NamedMesh& m, std::ostream* os) { *os << m.name; }

class BothMeshes : public ::testing::TestWithParam<NamedMesh> {};

// A mesh needs at least one triangle, and must fit the vertex, shade and face limits the renderer
// and depth sorter are sized for.
TEST_P(BothMeshes, FitTheRenderersCapacities) {
  const Mesh& mesh = *GetParam().mesh;
  EXPECT_GE(mesh.vertex_count, 3);
  EXPECT_LE(mesh.vertex_count, kMaxVertices);
  EXPECT_LE(mesh.vertex_count, kMaxShades);
  EXPECT_GE(mesh.face_count, 1);
  EXPECT_LE(mesh.face_count, kMaxFaces);
}

// A face that repeats a vertex would be a degenerate triangle with no area.
TEST_P(BothMeshes, FacesNameThreeDistinctVerticesOfTheMesh) {
  const Mesh& mesh = *GetParam().mesh;
  for (uint16_t f = 0; f < mesh.face_count; ++f) {
    const Face& face = mesh.faces[f];
    EXPECT_LT(face.index0, mesh.vertex_count) << f;
    EXPECT_LT(face.index1, mesh.vertex_count) << f;
    EXPECT_LT(face.index2, mesh.vertex_count) << f;
    EXPECT_TRUE(face.index0 != face.index1 && face.index1 != face.index2 && face.index0 != face.index2) << f;
  }
}

TEST_P(BothMeshes, EveryVertexLiesWithin166UnitsOfTheOrigin) {
  // So rotated z stays far below 600 and every depth key within 1500 +- 498.
  const Mesh& mesh = *GetParam().mesh;
  for (uint16_t i = 0; i < mesh.vertex_count; ++i) {
    const Vertex3& v = mesh.vertices[i];
    // The squared length is compared in integers: it must stay below 166 * 166 = 27556.
    EXPECT_LT(v.x * v.x + v.y * v.y + v.z * v.z, 166 * 166) << i;
  }
}

TEST_P(BothMeshes, NormalsAreTheAveragedSurfaceNormalsScaledTo256) {
  const Mesh& mesh = *GetParam().mesh;
  // The area-weighted normal of the faces around each vertex, from the compiled
  // coordinates (the generator works before rounding, so allow a few degrees).
  std::vector<std::array<double, 3>> sum(mesh.vertex_count, {0, 0, 0});
  std::vector<bool> used(mesh.vertex_count, false);
  for (uint16_t f = 0; f < mesh.face_count; ++f) {
    const uint16_t idx[3] = {mesh.faces[f].index0, mesh.faces[f].index1, mesh.faces[f].index2};
    const Vertex3& a = mesh.vertices[idx[0]];
    const Vertex3& b = mesh.vertices[idx[1]];
    const Vertex3& c = mesh.vertices[idx[2]];
    const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
    const double w[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
    // This is the cross product of the two edges from a. Its length is twice the face's area, so
    // larger faces weigh more in the sum, and its direction follows the face's winding.
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    for (uint16_t i : idx) {
      for (int k = 0; k < 3; ++k) sum[i][static_cast<size_t>(k)] += n[k];
      used[i] = true;
    }
  }
  int loosely_aligned = 0;
  for (uint16_t i = 0; i < mesh.vertex_count; ++i) {
    const Vertex3& n = mesh.normals[i];
    const int squared = n.x * n.x + n.y * n.y + n.z * n.z;
    // A vertex that no face uses must have a zero normal.
    if (!used[i]) {
      EXPECT_EQ(squared, 0) << i;
      continue;
    }
    // The squared length must lie in 65025..65536, so the stored normal is between 255 and 256
    // long.
    EXPECT_GE(squared, 255 * 255) << i;
    EXPECT_LE(squared, 256 * 256) << i;
    const double length = std::sqrt(sum[i][0] * sum[i][0] + sum[i][1] * sum[i][1] + sum[i][2] * sum[i][2]);
    const double cosine = (sum[i][0] * n.x + sum[i][1] * n.y + sum[i][2] * n.z) / (length * std::sqrt(double(squared)));
    // Every normal must lie within about 26 degrees of the summed face normal. Its sign therefore
    // has to agree with the faces' winding.
    EXPECT_GT(cosine, 0.9) << "vertex " << i;
    // A cosine under 0.995 means the normal is more than about 5.7 degrees off. Fewer than a tenth
    // of the vertices may be that far off; for 300 vertices, that is at most 29.
    if (cosine < 0.995) ++loosely_aligned;
  }
  EXPECT_LT(loosely_aligned, mesh.vertex_count / 10);
}

TEST_P(BothMeshes, AreClosedSurfaces) {
  // Every edge must border exactly two faces. An edge with one face is an open border, and an edge
  // with three or more is a fold.
  for (const auto& [edge, faces] : EdgeUse(*GetParam().mesh)) {
    EXPECT_EQ(faces, 2) << edge.first << "-" << edge.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, BothMeshes,
                         ::testing::Values(NamedMesh{"Duck", &kDuckMesh}, NamedMesh{"Rocket", &kRocketMesh}),
                         [](const ::testing::TestParamInfo<NamedMesh>& param) {
                           return std::string(param.param.name);
                         });

TEST(DuckMesh, IsASwimmingDuckWithinItsExtents) {
  const Mesh& duck = kDuckMesh;
  // The counts may vary by about 10% either way: 274..334 vertices and 508..620 faces.
  EXPECT_NEAR(duck.vertex_count, 304, 30);
  EXPECT_NEAR(duck.face_count, 564, 56);
  const Extents e = ExtentsOf(duck);
  EXPECT_GE(e.low[0], -76);
  EXPECT_LE(e.high[0], 44);
  EXPECT_EQ(e.low[1], -157);  // the tail
  EXPECT_EQ(e.high[1], 95);   // the beak
  EXPECT_EQ(e.low[2], -128);  // the belly
  EXPECT_EQ(e.high[2], 22);   // the top of the head
  // The beak tip is the one vertex furthest toward +y, the top of the head lies ahead of
  // the middle, the tail behind it, and the belly below the beak.
  int beak = 0;
  int tail = 0;
  int top = 0;
  for (uint16_t i = 0; i < duck.vertex_count; ++i) {
    // The strict comparisons keep the first vertex to reach each extreme when several share it.
    if (duck.vertices[i].y > duck.vertices[beak].y) beak = i;
    if (duck.vertices[i].y < duck.vertices[tail].y) tail = i;
    if (duck.vertices[i].z > duck.vertices[top].z) top = i;
  }
  EXPECT_GT(duck.vertices[beak].z, -30);
  EXPECT_GT(duck.vertices[top].y, 0);
  EXPECT_GT(duck.vertices[tail].z, -60);  // the tail is raised above the belly
}

TEST(RocketMesh, HasItsNoseFinsAndNozzlesWhereTheSceneExpectsThem) {
  const Mesh& rocket = kRocketMesh;
  EXPECT_NEAR(rocket.vertex_count, 301, 30);
  EXPECT_NEAR(rocket.face_count, 598, 60);
  const Extents e = ExtentsOf(rocket);
  EXPECT_EQ(e.low[0], -69);
  EXPECT_EQ(e.high[0], 39);
  EXPECT_EQ(e.low[1], -49);
  EXPECT_EQ(e.high[1], 61);
  EXPECT_EQ(e.low[2], -5);
  EXPECT_EQ(e.high[2], 161);
  int tips = 0;
  int on_base = 0;
  for (uint16_t i = 0; i < rocket.vertex_count; ++i) {
    const Vertex3& v = rocket.vertices[i];
    // Exactly one vertex sits at the nose height of 161, on the axis at (-15, 6), and its normal
    // points straight along +z.
    if (v.z == 161) {
      ++tips;
      EXPECT_EQ(v, (Vertex3{-15, 6, 161}));
      EXPECT_EQ(rocket.normals[i], (Vertex3{0, 0, 256}));
    }
    if (v.z == 0) ++on_base;
    // The fins' outermost points lie in the fins' side planes, 2 either side of the axis.
    if (v.x == -69 || v.x == 39) {
      EXPECT_TRUE(v.y == 4 || v.y == 8) << i;
      EXPECT_TRUE(v.z == 0 || v.z == 13) << i;
    }
    // In the same way, y values of -49 and 61 lie 55 from the axis y of 6, with x at -15 plus or
    // minus 2.
    if (v.y == -49 || v.y == 61) {
      EXPECT_TRUE(v.x == -17 || v.x == -13) << i;
      EXPECT_TRUE(v.z == 0 || v.z == 13) << i;
    }
  }
  EXPECT_EQ(tips, 1);
  EXPECT_GT(on_base, 20);
}

TEST(RocketMesh, BodyRingsHaveSixteenVerticesAboveTheFins) {
  // Every height above the fins' root holds one ring of 16 vertices round the axis.
  std::map<int16_t, std::vector<Vertex3>> rings;
  for (uint16_t i = 0; i < kRocketMesh.vertex_count; ++i) {
    const Vertex3& v = kRocketMesh.vertices[i];
    // Only heights strictly between 49 and 161 are gathered, which leaves out the fin region and
    // the nose tip.
    if (v.z > 49 && v.z < 161) rings[v.z].push_back(v);
  }
  ASSERT_GE(rings.size(), 5u);
  for (const auto& [z, ring] : rings) {
    EXPECT_EQ(ring.size(), 16u) << z;
    double lo = 1e9;
    double hi = 0;
    for (const Vertex3& v : ring) {
      // The radius is measured from the rocket's axis at (-15, 6), not from the origin. Each
      // ring's radii may spread by less than 1.5.
      const double r = std::hypot(v.x + 15.0, v.y - 6.0);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    EXPECT_LT(hi - lo, 1.5) << z;
    if (z == 61) {
      EXPECT_NEAR((lo + hi) / 2, 25, 1.5);
    }
  }
}

}  // namespace
}  // namespace tusk::render3d

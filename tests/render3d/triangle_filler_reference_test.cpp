// The renderer's triangle filler (four rows at a time, and row after row) against the
// reference filler (the filler as first written): whole frames of both meshes at random
// angles and offsets, random triangles of every shape and size, and single spans must
// come out byte for byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine/memory_arena.h"
#include "reference_triangle_filler.h"
#include "render3d/depth_sorter.h"
#include "render3d/meshes.h"
#include "render3d/object_scenes.h"
#include "render3d/projection.h"
#include "render3d/renderer.h"
#include "render3d/triangle_filler.h"
#include "render3d/trig_rotation.h"
#include "render3d/vertex_shading.h"

namespace tusk::render3d {
namespace {

// One byte per pixel of a 320 by 200 frame.
constexpr size_t kFrameBytes = 64000;

std::string Describe(const ShadedTriangle& t) {
  return "(" + std::to_string(t.x0) + ", " + std::to_string(t.y0) + ") colour " + std::to_string(t.colour0) + ", (" +
         std::to_string(t.x1) + ", " + std::to_string(t.y1) + ") colour " + std::to_string(t.colour1) + ", (" +
         std::to_string(t.x2) + ", " + std::to_string(t.y2) + ") colour " + std::to_string(t.colour2);
}

// Frames with the same background: one drawn by the reference, one by the filler, and
// one by the filler row after row (as builds without vector extensions draw).
class FramePair {
 public:
  // The background changes from pixel to pixel and from row to row, so a stray write or a skipped
  // pixel is unlikely to leave a byte unchanged.
  FramePair() : expected_(kFrameBytes), actual_(kFrameBytes), row_by_row_(kFrameBytes) {
    for (size_t i = 0; i < kFrameBytes; ++i) {
      expected_[i] = actual_[i] = row_by_row_[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
  }

  // The same triangle goes into all three frames; the fillers are members, so their working state
  // is reused from one triangle to the next, as in a real frame.
  void Fill(const ShadedTriangle& t) {
    reference_.FillTriangle(t, expected_.data());
    filler_.FillTriangle(t, actual_.data());
    TriangleFiller::FillTriangleRowByRow(t, row_by_row_.data());
  }
  // row must lie in 0..199 because it indexes kRowOffsetTable; the span's ends may lie anywhere.
  void Span(int32_t row, int32_t xa, int32_t xb, int32_t ca, int32_t cb) {
    const uint32_t start = kRowOffsetTable[static_cast<uint32_t>(row)];
    reference::ReferenceTriangleFiller::DrawSpan(expected_.data() + start, xa, xb, ca, cb);
    TriangleFiller::DrawSpan(actual_.data() + start, xa, xb, ca, cb);
    TriangleFiller::DrawSpan(row_by_row_.data() + start, xa, xb, ca, cb);
  }

  ::testing::AssertionResult Same() const {
    // The fast memcmp settles the usual case; only on a difference does mismatch find the first
    // differing byte, whose offset gives column at % 320 and row at / 320. The rewritten filler is
    // checked first, then the row-by-row one.
    for (const auto* frame : {&actual_, &row_by_row_}) {
      if (std::memcmp(expected_.data(), frame->data(), kFrameBytes) == 0) continue;
      const auto [e, a] = std::mismatch(expected_.begin(), expected_.end(), frame->begin());
      const auto at = e - expected_.begin();
      return ::testing::AssertionFailure() << (frame == &actual_ ? "" : "row by row: ") << "pixel (" << at % 320 << ", "
                                           << at / 320 << ") is " << int{*a} << ", the reference draws " << int{*e};
    }
    return ::testing::AssertionSuccess();
  }

 private:
  reference::ReferenceTriangleFiller reference_;
  TriangleFiller filler_;
  std::vector<uint8_t> expected_;
  std::vector<uint8_t> actual_;
  std::vector<uint8_t> row_by_row_;
};

// Both bounds are included.
int32_t Uniform(std::mt19937& random, int32_t low, int32_t high) {
  return std::uniform_int_distribution<int32_t>(low, high)(random);
}

// Which frame edges the triangles drawn so far have crossed.
struct EdgesCrossed {
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;

  // Works on the bounding box of the corners: an edge counts as crossed when the box straddles it
  // and also overlaps the frame along the other axis. For example, x from -5 to 10 on rows inside
  // the frame marks the left edge.
  void Note(const ShadedTriangle& t) {
    const int32_t min_x = std::min({t.x0, t.x1, t.x2});
    const int32_t max_x = std::max({t.x0, t.x1, t.x2});
    const int32_t min_y = std::min({t.y0, t.y1, t.y2});
    const int32_t max_y = std::max({t.y0, t.y1, t.y2});
    const bool rows_in_frame = max_y >= 0 && min_y < kFrameHeight;
    const bool columns_in_frame = max_x >= 0 && min_x < kFrameWidth;
    left |= rows_in_frame && min_x < 0 && max_x >= 0;
    right |= rows_in_frame && min_x < kFrameWidth && max_x >= kFrameWidth;
    top |= columns_in_frame && min_y < 0 && max_y >= 0;
    bottom |= columns_in_frame && min_y < kFrameHeight && max_y >= kFrameHeight;
  }
};

struct MeshCase {
  const char* name;
  const Mesh* mesh;
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class SceneFrames : public ::testing::TestWithParam<MeshCase> {};

// The scene's pipeline (rotation, projection, depth sort, shading) at random angles,
// the faces then filled far to near at random offsets, also across every frame edge.
TEST_P(SceneFrames, MatchTheReferenceAtRandomAnglesAndOffsets) {
  // The fixed seed makes every run draw the same angles, offsets and shadings, so a failing frame
  // can be repeated.
  const Mesh& mesh = *GetParam().mesh;
  machine::MemoryArena arena;
  DepthSorter sorter;
  // The sorter is prepared once, with room for kMaxFaces, and then reused for every frame.
  sorter.Prepare(arena, kMaxFaces);
  std::vector<Vertex3> vertices(mesh.vertex_count);
  std::vector<Vertex3> normals(mesh.vertex_count);
  std::vector<ScreenPoint> points(mesh.vertex_count);
  std::vector<VertexShade> shades(mesh.vertex_count);
  std::mt19937 random(20240611);
  // The object across each edge and each corner of the frame first, then anywhere.
  const std::vector<std::array<int32_t, 2>> fixed_offsets{{0, 0},       {-160, 0},   {160, 0},    {0, -100}, {0, 100},
                                                          {-160, -100}, {160, -100}, {-160, 100}, {160, 100}};
  // The first nine frames use the fixed offsets; the remaining 231 use random offsets.
  constexpr int kFrames = 240;
  EdgesCrossed crossed;
  for (int frame = 0; frame < kFrames; ++frame) {
    RotationAngles angles{static_cast<int16_t>(Uniform(random, 0, 359)), static_cast<int16_t>(Uniform(random, 0, 359)),
                          static_cast<int16_t>(Uniform(random, 0, 359))};
    const auto f = static_cast<size_t>(frame);
    // Offsets up to 420 by 260 can push the whole object off the frame, which checks that nothing
    // is drawn there.
    const int32_t dx = f < fixed_offsets.size() ? fixed_offsets[f][0] : Uniform(random, -420, 420);
    const int32_t dy = f < fixed_offsets.size() ? fixed_offsets[f][1] : Uniform(random, -260, 260);
    // Every other frame shades as the scenes do, the others with settings that spread
    // the colours over all 256 indices.
    const ShadeSettings shading =
        frame % 2 == 0 ? ShadeSettings{kObjectShadeScale, kObjectShadeBase}
                       : ShadeSettings{Uniform(random, 0, 700), static_cast<uint8_t>(Uniform(random, 0, 255))};
    // Each frame starts from a fresh copy of the mesh, so the rotations act on that frame's angles
    // alone. The order matters: projection and depth sorting read the rotated vertices, and
    // shading reads the rotated normals.
    CopyVertices(mesh.vertices, vertices.data(), mesh.vertex_count);
    RotateVertices(angles, vertices.data(), mesh.vertex_count);
    CopyVertices(mesh.normals, normals.data(), mesh.vertex_count);
    RotateVerticesReversed(angles, normals.data(), mesh.vertex_count);
    ProjectVertices(vertices.data(), points.data(), mesh.vertex_count);
    sorter.SortFaces(vertices.data(), mesh.faces, mesh.face_count);
    ShadeVertices(shading, kLightVector, normals.data(), shades.data(), mesh.vertex_count);

    FramePair frames;
    for (uint32_t i = 0; i < mesh.face_count; ++i) {
      // The faces come in the sorter's order, far to near, so nearer faces overwrite farther ones
      // in each frame.
      const Face& face = mesh.faces[SortFaceIndex(sorter.SortedRecords()[i])];
      const ScreenPoint& p0 = points[face.index0];
      const ScreenPoint& p1 = points[face.index1];
      const ScreenPoint& p2 = points[face.index2];
      // The offset is added after projection and moves every corner of the face alike; the vertex
      // shades become the corner colours.
      const ShadedTriangle t{p0.x + dx, p0.y + dy,           p1.x + dx,           p1.y + dy,          p2.x + dx,
                             p2.y + dy, shades[face.index0], shades[face.index1], shades[face.index2]};
      crossed.Note(t);
      frames.Fill(t);
    }
    // The check runs once per frame, after all of its faces, and stops the test at the first frame
    // that differs.
    ASSERT_TRUE(frames.Same()) << "angles (" << angles.x << ", " << angles.y << ", " << angles.z << "), offset (" << dx
                               << ", " << dy << ")";
  }
  // Checked over the whole run: at least one triangle must have reached across each frame edge, or
  // the clipping paths went untested.
  EXPECT_TRUE(crossed.left && crossed.right && crossed.top && crossed.bottom);
}

// The test names come from the mesh names; PrintTo shows the same name in messages.
INSTANTIATE_TEST_SUITE_P(BothMeshes, SceneFrames,
                         ::testing::Values(MeshCase{"Duck", &kDuckMesh}, MeshCase{"Rocket", &kRocketMesh}),
                         [](const ::testing::TestParamInfo<MeshCase>& param) { return std::string(param.param.name); });

// Corners near one point (base), each spread by up to `spread` from it; colours anywhere.
ShadedTriangle Around(std::mt19937& random, std::array<int32_t, 2> base, std::array<int32_t, 2> spread) {
  // Each corner gets its own independent offsets within the spread, both ends included.
  auto x = [&] { return base[0] + Uniform(random, -spread[0], spread[0]); };
  auto y = [&] { return base[1] + Uniform(random, -spread[1], spread[1]); };
  auto colour = [&] { return static_cast<uint8_t>(Uniform(random, 0, 255)); };
  return {x(), y(), x(), y(), x(), y(), colour(), colour(), colour()};
}

struct TriangleFamily {
  const char* name;
  ShadedTriangle (*make)(std::mt19937&);
};

const TriangleFamily kFamilies[] = {
    {"small, around the frame and across its edges",
     [](std::mt19937& r) {
       // Bases reach 30 pixels past every side of the frame, so many of these triangles straddle
       // an edge.
       return Around(r, {Uniform(r, -30, 350), Uniform(r, -30, 230)}, {24, 24});
     }},
    {"large, around the frame",
     [](std::mt19937& r) {
       return Around(r, {160, 100}, {300, 220});
     }},
    {"far off the frame on every side",
     [](std::mt19937& r) {
       // Corners can lie up to 16000 pixels away in any direction, so most of these triangles miss
       // the frame or only cross it.
       return Around(r, {0, 0}, {16000, 16000});
     }},
    {"two corners near the frame, one far off",
     [](std::mt19937& r) {
       // Corner 1 is replaced by a point that is usually far away, which gives long edges with
       // shallow slopes that still enter the frame.
       ShadedTriangle t = Around(r, {160, 100}, {200, 150});
       t.x1 = Uniform(r, -16000, 16000);
       t.y1 = Uniform(r, -16000, 16000);
       return t;
     }},
    {"tall and thin: steep edges",
     [](std::mt19937& r) {
       // A spread of 2 columns against 3000 rows makes the x slopes close to zero while the
       // triangle runs far past the top and bottom.
       return Around(r, {Uniform(r, -4, 324), 100}, {2, 3000});
     }},
    {"wide and flat: edges of extreme slope, and single rows",
     [](std::mt19937& r) {
       // With a y spread of 1, the corners span at most three rows, and x differences up to 32000
       // give very large slopes.
       return Around(r, {Uniform(r, -100, 420), Uniform(r, -2, 201)}, {16000, 1});
     }},
    {"one row per part, columns far apart",
     [](std::mt19937& r) {
       // Corner 0 sits on row y, corner 1 one row below, and corner 2 one or two rows below. With
       // y from -1 to 199, the top row can lie above the frame and the bottom row below it.
       const int32_t y = Uniform(r, -1, 199);
       ShadedTriangle t = Around(r, {160, y}, {16000, 0});
       t.y1 = y + 1;
       t.y2 = y + Uniform(r, 1, 2);
       return t;
     }},
    {"at the ends of the supported range of x",
     [](std::mt19937& r) {
       // All corners on one side of 0, so that their differences stay in range too.
       const bool low = Uniform(r, 0, 1) == 0;
       // Every corner falls in 1..32767 or in -32767..-1, so no difference of x goes beyond 32766
       // in size. Corner 0 is then moved to -32768 or 32767, the extremes of 16 bits.
       ShadedTriangle t = Around(r, {low ? -16384 : 16384, 100}, {16383, 20000});
       t.x0 = low ? -32768 : 32767;
       return t;
     }},
    {"differences of x beyond the supported range (the 16.16 values wrap)",
     [](std::mt19937& r) {
       // A spread of 1 << 20 lets differences of x reach about two million, whose 16.16 values go
       // beyond 32 bits.
       return Around(r, {160, 100}, {1 << 20, 300});
     }},
};

// Each family draws onto one frame, so its triangles overlap. The frames are compared after every
// triangle, so a failure names the first triangle that differs.
TEST(RandomTriangles, MatchTheReferenceInEveryFamily) {
  std::mt19937 random(77);
  for (const TriangleFamily& family : kFamilies) {
    FramePair frames;
    for (int i = 0; i < 3000; ++i) {
      const ShadedTriangle t = family.make(random);
      frames.Fill(t);
      ASSERT_TRUE(frames.Same()) << family.name << ": triangle " << i << ": " << Describe(t);
    }
  }
}

TEST(RandomSpans, MatchTheReferenceNearTheFrameAndFarBeyondIt) {
  std::mt19937 random(5);
  FramePair frames;
  for (int i = 0; i < 40000; ++i) {
    // Ends near the frame, or anywhere an edge can put them.
    const int32_t reach = i % 2 == 0 ? 400 : 32768;
    const int32_t xa = Uniform(random, -reach, reach);
    // i % 8 == 1 gives single-column spans, and i % 4 == 3 gives spans of one flat colour. Both
    // fall on odd iterations, so they only occur with the wide reach.
    const int32_t xb = i % 8 == 1 ? xa : Uniform(random, -reach, reach);
    const int32_t ca = Uniform(random, 0, 255);
    const int32_t cb = i % 4 == 3 ? ca : Uniform(random, 0, 255);
    frames.Span(Uniform(random, 0, 199), xa, xb, ca, cb);
    ASSERT_TRUE(frames.Same()) << "span " << xa << ".." << xb << ", colours " << ca << ", " << cb;
  }
}

}  // namespace
}  // namespace tusk::render3d

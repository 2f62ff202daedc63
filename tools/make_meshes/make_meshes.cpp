// Writes src/render3d/mesh_tables.cpp: the duck and rocket meshes of the object scenes,
// built here from procedural models (lofted rings, fans and zippers between loops),
// with every vertex normal the averaged surface normal scaled to length 256.
//
//   make_meshes <output file>      (no argument: the tables go to standard output)
//
// The output depends only on this program, so running it again reproduces the
// committed file byte for byte; a CTest check holds that.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

struct Vec {
  double x = 0;
  double y = 0;
  double z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

using Triangle = std::array<int, 3>;
using Loop = std::vector<int>;  // vertex indices in order around a closed loop

struct Model {
  std::vector<Vec> vertices;
  std::vector<Triangle> faces;

  int Add(Vec v) {
    vertices.push_back(v);
    return static_cast<int>(vertices.size()) - 1;
  }
  void Tri(int a, int b, int c) { faces.push_back({a, b, c}); }
  void Quad(int a, int b, int c, int d) {
    Tri(a, b, c);
    Tri(a, c, d);
  }
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "make_meshes: %s\n", why.c_str());
  std::exit(1);
}

// Faces between two loops of equal length, position k joined to position k; the
// pairs listed in `skip` (positions k whose step to k + 1 is left open) get none.
void Loft(Model& m, const Loop& a, const Loop& b, const std::vector<bool>& skip = {}) {
  if (a.size() != b.size()) Fail("loft between loops of different lengths");
  const size_t n = a.size();
  for (size_t k = 0; k < n; ++k) {
    if (!skip.empty() && skip[k]) continue;
    const size_t next = (k + 1) % n;
    m.Quad(a[k], a[next], b[next], b[k]);
  }
}

// Closes a loop with a fan to one apex.
void Fan(Model& m, const Loop& loop, int apex) {
  for (size_t k = 0; k < loop.size(); ++k) m.Tri(loop[k], loop[(k + 1) % loop.size()], apex);
}

// Angles of a loop's vertices around (cx, cy) in the xy plane, in [0, 2 pi), and the
// loop turned to start at the smallest. The loop must run counter-clockwise around
// the point and be star-shaped from it.
std::pair<Loop, std::vector<double>> AroundPoint(const Model& m, const Loop& loop, double cx, double cy) {
  std::vector<double> angles;
  for (int i : loop) {
    double a = std::atan2(m.vertices[static_cast<size_t>(i)].y - cy, m.vertices[static_cast<size_t>(i)].x - cx);
    if (a < 0) a += 2 * kPi;
    angles.push_back(a);
  }
  const auto first = static_cast<size_t>(std::min_element(angles.begin(), angles.end()) - angles.begin());
  Loop turned;
  std::vector<double> turned_angles;
  for (size_t k = 0; k < loop.size(); ++k) {
    const size_t at = (first + k) % loop.size();
    turned.push_back(loop[at]);
    turned_angles.push_back(angles[at]);
  }
  for (size_t k = 1; k < turned_angles.size(); ++k) {
    if (turned_angles[k] < turned_angles[k - 1]) Fail("loop is not ordered around its point");
  }
  turned_angles.push_back(turned_angles[0] + 2 * kPi);
  return {turned, turned_angles};
}

// Triangles between two loops around one point, by angle: joins loops of any lengths.
void Zipper(Model& m, const Loop& outer, const Loop& inner, double cx, double cy) {
  const auto [a, a_angle] = AroundPoint(m, outer, cx, cy);
  const auto [b, b_angle] = AroundPoint(m, inner, cx, cy);
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() || j < b.size()) {
    const bool step_a = j == b.size() || (i < a.size() && a_angle[i + 1] <= b_angle[j + 1]);
    if (step_a) {
      m.Tri(a[i], a[(i + 1) % a.size()], b[j % b.size()]);
      ++i;
    } else {
      m.Tri(a[i % a.size()], b[(j + 1) % b.size()], b[j]);
      ++j;
    }
  }
}

// Every edge must belong to exactly two faces, which then can be wound alike so that
// every face normal points outward.
void OrientOutward(Model& m) {
  std::map<std::pair<int, int>, std::vector<size_t>> edge_faces;
  for (size_t f = 0; f < m.faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const int a = m.faces[f][static_cast<size_t>(k)];
      const int b = m.faces[f][static_cast<size_t>((k + 1) % 3)];
      edge_faces[{std::min(a, b), std::max(a, b)}].push_back(f);
    }
  }
  for (const auto& [edge, faces] : edge_faces) {
    if (faces.size() != 2)
      Fail("edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " has " +
           std::to_string(faces.size()) + " faces");
  }
  auto has_directed = [&](size_t f, int a, int b) {
    const Triangle& t = m.faces[f];
    for (int k = 0; k < 3; ++k) {
      if (t[static_cast<size_t>(k)] == a && t[static_cast<size_t>((k + 1) % 3)] == b) return true;
    }
    return false;
  };
  // Each connected piece is wound alike from its first face, then reversed whole if
  // the volume it encloses comes out negative.
  std::vector<int> piece(m.faces.size(), -1);
  int pieces = 0;
  for (size_t seed = 0; seed < m.faces.size(); ++seed) {
    if (piece[seed] >= 0) continue;
    piece[seed] = pieces;
    std::vector<size_t> queue{seed};
    while (!queue.empty()) {
      const size_t f = queue.back();
      queue.pop_back();
      for (int k = 0; k < 3; ++k) {
        const int a = m.faces[f][static_cast<size_t>(k)];
        const int b = m.faces[f][static_cast<size_t>((k + 1) % 3)];
        for (size_t g : edge_faces[{std::min(a, b), std::max(a, b)}]) {
          if (g == f) continue;
          if (piece[g] < 0) {
            if (has_directed(g, a, b)) std::swap(m.faces[g][1], m.faces[g][2]);
            piece[g] = pieces;
            queue.push_back(g);
          } else if (has_directed(g, a, b)) {
            Fail("surface cannot be oriented");
          }
        }
      }
    }
    ++pieces;
  }
  std::vector<double> volume(static_cast<size_t>(pieces), 0.0);
  for (size_t f = 0; f < m.faces.size(); ++f) {
    const Triangle& t = m.faces[f];
    volume[static_cast<size_t>(piece[f])] +=
        Dot(m.vertices[static_cast<size_t>(t[0])],
            Cross(m.vertices[static_cast<size_t>(t[1])], m.vertices[static_cast<size_t>(t[2])]));
  }
  for (size_t f = 0; f < m.faces.size(); ++f) {
    if (volume[static_cast<size_t>(piece[f])] < 0) std::swap(m.faces[f][1], m.faces[f][2]);
  }
}

struct IntVec {
  int x = 0;
  int y = 0;
  int z = 0;
};

struct Tables {
  std::vector<IntVec> vertices;
  std::vector<IntVec> normals;
  std::vector<Triangle> faces;
};

int Round(double v) { return static_cast<int>(std::lround(v)); }

// The averaged surface normal (faces weighted by their area) at each vertex, scaled to
// 256: of the whole vectors next to it, the one of length 255..256 closest in direction.
std::vector<IntVec> Normals(const Model& m) {
  std::vector<Vec> sum(m.vertices.size());
  std::vector<bool> used(m.vertices.size(), false);
  for (const Triangle& t : m.faces) {
    const Vec a = m.vertices[static_cast<size_t>(t[0])];
    const Vec n = Cross(m.vertices[static_cast<size_t>(t[1])] - a, m.vertices[static_cast<size_t>(t[2])] - a);
    for (int i : t) {
      sum[static_cast<size_t>(i)] = sum[static_cast<size_t>(i)] + n;
      used[static_cast<size_t>(i)] = true;
    }
  }
  std::vector<IntVec> normals;
  for (size_t i = 0; i < sum.size(); ++i) {
    if (!used[i]) {
      normals.push_back({});
      continue;
    }
    const Vec unit = (1.0 / Length(sum[i])) * sum[i];
    const IntVec near{Round(255.5 * unit.x), Round(255.5 * unit.y), Round(255.5 * unit.z)};
    IntVec best{};
    double best_alignment = -2;
    int best_squared = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const IntVec n{near.x + dx, near.y + dy, near.z + dz};
          const int squared = n.x * n.x + n.y * n.y + n.z * n.z;
          if (squared < 255 * 255 || squared > 256 * 256) continue;
          const double alignment = Dot(unit, Vec{double(n.x), double(n.y), double(n.z)}) / std::sqrt(double(squared));
          // Equally aligned candidates (along an axis) go to the longer.
          if (alignment > best_alignment + 1e-12 || (alignment > best_alignment - 1e-12 && squared > best_squared)) {
            best_alignment = alignment;
            best_squared = squared;
            best = n;
          }
        }
      }
    }
    if (best_alignment < 0.99) Fail("no normal of length 255..256 for vertex " + std::to_string(i));
    normals.push_back(best);
  }
  return normals;
}

Tables Finish(Model& m) {
  OrientOutward(m);
  Tables t;
  for (const Vec& v : m.vertices) t.vertices.push_back({Round(v.x), Round(v.y), Round(v.z)});
  t.normals = Normals(m);
  t.faces = m.faces;
  return t;
}

// ---------------------------------------------------------------------------------
// The rocket: a body of revolution on an axis parallel to z through (-15, 6), built of
// rings of 16 vertices, a pointed nose at z = 161, a flat base in the plane z = 0 with
// three nozzle bells hanging down to z = -5, and four fins 4 units thick. Where the
// fins meet the body its rings carry two vertices at each fin's side planes instead of
// one, and the fins' sides join those columns, so the whole rocket is one closed
// surface.

constexpr double kRocketAxisX = -15;
constexpr double kRocketAxisY = 6;
constexpr int kRingVertices = 16;
constexpr double kFinHalfThickness = 2;
constexpr double kFinTopZ = 13;      // the fins' outer edges run from z = 0 to here
constexpr double kFinRootTopZ = 49;  // where the fins' leading edges meet the body
constexpr double kNoseZ = 161;

struct RocketRing {
  double z;
  double radius;
};
// Rings that carry fins: their top one is at the fins' root top.
constexpr std::array<RocketRing, 4> kFinRings{{{0, 20}, {16, 22.5}, {33, 24}, {kFinRootTopZ, 25}}};
constexpr std::array<RocketRing, 8> kUpperRings{
    {{61, 25}, {78, 25}, {95, 24.5}, {111, 23}, {126, 20}, {139, 15.5}, {149, 10.5}, {156, 6}}};
// Fin k points along 90 * k degrees; how far its outer edge lies from the axis.
constexpr std::array<double, 4> kFinReach{54, 55, 54, 55};

Vec AxisPoint(double dx, double dy, double z) { return {kRocketAxisX + dx, kRocketAxisY + dy, z}; }

struct FinRing {
  Loop loop;
  std::vector<bool> fin_gap;       // the step from position k to k + 1 crosses a fin root
  std::array<int, 4> fin_minus{};  // the fin's side vertices: clockwise side,
  std::array<int, 4> fin_plus{};   // counter-clockwise side
};

FinRing MakeFinRing(Model& m, const RocketRing& ring) {
  FinRing out;
  for (int k = 0; k < kRingVertices; ++k) {
    const double angle = k * 360.0 / kRingVertices * kDegree;
    const double cx = std::cos(angle);
    const double cy = std::sin(angle);
    if (k % 4 == 0) {
      const size_t fin = static_cast<size_t>(k / 4);
      const double along = std::sqrt(ring.radius * ring.radius - kFinHalfThickness * kFinHalfThickness);
      const double px = -cy * kFinHalfThickness;
      const double py = cx * kFinHalfThickness;
      out.fin_minus[fin] = m.Add(AxisPoint(along * cx - px, along * cy - py, ring.z));
      out.fin_plus[fin] = m.Add(AxisPoint(along * cx + px, along * cy + py, ring.z));
      out.loop.push_back(out.fin_minus[fin]);
      out.fin_gap.push_back(true);
      out.loop.push_back(out.fin_plus[fin]);
      out.fin_gap.push_back(false);
    } else {
      out.loop.push_back(m.Add(AxisPoint(ring.radius * cx, ring.radius * cy, ring.z)));
      out.fin_gap.push_back(false);
    }
  }
  return out;
}

Loop MakeRing(Model& m, const RocketRing& ring) {
  Loop loop;
  for (int k = 0; k < kRingVertices; ++k) {
    const double angle = k * 360.0 / kRingVertices * kDegree;
    loop.push_back(m.Add(AxisPoint(ring.radius * std::cos(angle), ring.radius * std::sin(angle), ring.z)));
  }
  return loop;
}

constexpr int kNozzleVertices = 8;
constexpr double kNozzleDistance = 9;  // of each nozzle's centre from the axis
constexpr std::array<double, 3> kNozzleAngles{90, 210, 330};
constexpr double kNozzleThroatRadius = 4;  // where the bell leaves the base
constexpr double kNozzleMouthRadius = 6;   // the bell's rim at its lowest
constexpr double kNozzleInnerRadius = 4.5;
constexpr double kNozzleBottomZ = -5;
constexpr double kNozzleRecessZ = -1.5;  // the hollow inside the bell reaches up to here

// A nozzle bell below the base; returns the loop where it leaves the base.
Loop MakeNozzle(Model& m, double angle_degrees) {
  const double ncx = kNozzleDistance * std::cos(angle_degrees * kDegree);
  const double ncy = kNozzleDistance * std::sin(angle_degrees * kDegree);
  auto ring = [&](double radius, double z) {
    Loop loop;
    for (int k = 0; k < kNozzleVertices; ++k) {
      const double a = (k * 360.0 / kNozzleVertices + 22.5) * kDegree;
      loop.push_back(m.Add(AxisPoint(ncx + radius * std::cos(a), ncy + radius * std::sin(a), z)));
    }
    return loop;
  };
  const Loop throat = ring(kNozzleThroatRadius, 0);
  const Loop mouth = ring(kNozzleMouthRadius, kNozzleBottomZ);
  const Loop inner = ring(kNozzleInnerRadius, kNozzleBottomZ);
  const int recess = m.Add(AxisPoint(ncx, ncy, kNozzleRecessZ));
  Loft(m, throat, mouth);
  Loft(m, mouth, inner);
  Fan(m, inner, recess);
  return throat;
}

Tables BuildRocket() {
  Model m;
  std::vector<FinRing> fin_rings;
  for (const RocketRing& ring : kFinRings) fin_rings.push_back(MakeFinRing(m, ring));
  std::vector<Loop> upper;
  for (const RocketRing& ring : kUpperRings) upper.push_back(MakeRing(m, ring));
  const int tip = m.Add(AxisPoint(0, 0, kNoseZ));

  // Body: the fin rings leave their fin roots open; the top fin ring joins the first
  // plain ring by angle, which closes each root's top edge with one triangle.
  for (size_t r = 0; r + 1 < fin_rings.size(); ++r)
    Loft(m, fin_rings[r].loop, fin_rings[r + 1].loop, fin_rings[r].fin_gap);
  Zipper(m, upper.front(), fin_rings.back().loop, kRocketAxisX, kRocketAxisY);
  for (size_t r = 0; r + 1 < upper.size(); ++r) Loft(m, upper[r], upper[r + 1]);
  Fan(m, upper.back(), tip);

  // Fins: each side a flat fan from its outer top corner, then the bottom, the outer
  // edge and the leading edge.
  for (size_t fin = 0; fin < 4; ++fin) {
    const double angle = static_cast<double>(fin) * 90.0 * kDegree;
    const double cx = std::cos(angle);
    const double cy = std::sin(angle);
    const double px = -cy * kFinHalfThickness;
    const double py = cx * kFinHalfThickness;
    const double reach = kFinReach[fin];
    const int bottom_minus = m.Add(AxisPoint(reach * cx - px, reach * cy - py, 0));
    const int top_minus = m.Add(AxisPoint(reach * cx - px, reach * cy - py, kFinTopZ));
    const int bottom_plus = m.Add(AxisPoint(reach * cx + px, reach * cy + py, 0));
    const int top_plus = m.Add(AxisPoint(reach * cx + px, reach * cy + py, kFinTopZ));
    for (int side = 0; side < 2; ++side) {
      const int bottom = side == 0 ? bottom_minus : bottom_plus;
      const int top = side == 0 ? top_minus : top_plus;
      auto root = [&](size_t r) { return side == 0 ? fin_rings[r].fin_minus[fin] : fin_rings[r].fin_plus[fin]; };
      m.Tri(root(0), bottom, top);
      for (size_t r = 0; r + 1 < fin_rings.size(); ++r) m.Tri(root(r), top, root(r + 1));
    }
    m.Quad(fin_rings.front().fin_minus[fin], bottom_minus, bottom_plus, fin_rings.front().fin_plus[fin]);
    m.Quad(bottom_minus, top_minus, top_plus, bottom_plus);
    m.Quad(top_minus, fin_rings.back().fin_minus[fin], fin_rings.back().fin_plus[fin], top_plus);
  }

  // Base: three pie slices of the bottom ring around its centre, each joined by angle
  // to the nozzle inside it.
  const int centre = m.Add(AxisPoint(0, 0, 0));
  const Loop& bottom = fin_rings.front().loop;
  // Slice boundaries at the ring's plain directions 2, 7 and 13 (45, 157.5, 292.5 degrees).
  auto position_of_direction = [](int k) { return k + (k + 3) / 4; };  // two vertices at each fin direction
  const std::array<int, 4> bounds{position_of_direction(2), position_of_direction(7), position_of_direction(13),
                                  position_of_direction(2) + static_cast<int>(bottom.size())};
  for (size_t slice = 0; slice < 3; ++slice) {
    Loop pie{centre};
    for (int p = bounds[slice]; p <= bounds[slice + 1]; ++p)
      pie.push_back(bottom[static_cast<size_t>(p) % bottom.size()]);
    const Loop throat = MakeNozzle(m, kNozzleAngles[slice]);
    const double ncx = kRocketAxisX + kNozzleDistance * std::cos(kNozzleAngles[slice] * kDegree);
    const double ncy = kRocketAxisY + kNozzleDistance * std::sin(kNozzleAngles[slice] * kDegree);
    Zipper(m, pie, throat, ncx, ncy);
  }
  return Finish(m);
}

// ---------------------------------------------------------------------------------
// The duck: one closed surface lofted from the tail tip to the beak tip. Seen from the
// side (y forward, z up) each ring spans from a point on the back-and-head outline to a
// point on the belly-chest-chin outline; across, it reaches `half_width` to each side
// of the duck's middle plane. Toward the front the rings tilt up and fan round the neck,
// so the same rings make the body, the head and the flat, wide beak.

constexpr double kDuckMiddleX = -16;
constexpr int kDuckRingVertices = 16;

struct DuckRing {
  double top_y, top_z;        // on the back and head outline
  double bottom_y, bottom_z;  // on the belly, chest and chin outline
  double half_width;
  double squareness;  // 1 for an ellipse; below 1 fuller, like a body with sides
};

constexpr std::array<DuckRing, 18> kDuckRings{{
    {-148, -44, -150, -55, 12, 1.0},  // tail
    {-132, -52, -137, -84, 30, 0.9},
    {-108, -52, -113, -109, 44, 0.8},
    {-78, -48, -82, -123, 53, 0.75},  // body
    {-48, -47, -48, -128, 56, 0.75},
    {-20, -49, -15, -125, 55, 0.75},
    {-4, -52, 8, -113, 49, 0.8},
    {2, -50, 22, -98, 39, 0.85},  // chest
    {6, -42, 30, -80, 24, 0.9},
    {8, -30, 32, -62, 16, 1.0},  // neck
    {8, -16, 34, -46, 15, 1.0},
    {9, -6, 40, -34, 19, 1.0},  // head
    {15, 8, 50, -29, 23, 1.0},
    {28, 19, 58, -25, 24, 1.0},
    {44, 22, 63, -22, 22, 1.0},
    {57, 12, 65, -21, 17, 1.0},
    {66, -5, 67, -19, 13, 0.8},  // bill
    {90, -7, 90, -14, 12, 0.6},
}};
// The eyes: small octahedra set into the sides of the head, on ring kEyeRing at
// kEyeAngle from the top of the ring, their centres kEyeLift outside the surface.
constexpr size_t kEyeRing = 13;
constexpr double kEyeAngle = 58 * kDegree;
constexpr double kEyeRadius = 4;
constexpr double kEyeLift = 1.5;
constexpr Vec kDuckTailTip{kDuckMiddleX, -157, -43};
constexpr Vec kDuckBeakTip{kDuckMiddleX, 95, -10};

double SignedPower(double v, double e) { return v < 0 ? -std::pow(-v, e) : std::pow(v, e); }

// A point of a duck ring at angle a from its top (toward +x for a in 0..pi).
Vec DuckRingPoint(const DuckRing& r, double a) {
  const Vec top{kDuckMiddleX, r.top_y, r.top_z};
  const Vec bottom{kDuckMiddleX, r.bottom_y, r.bottom_z};
  const Vec centre = 0.5 * (top + bottom);
  const double u = SignedPower(std::cos(a), r.squareness);
  const double s = SignedPower(std::sin(a), r.squareness);
  return centre + u * (top - centre) + Vec{s * r.half_width, 0, 0};
}

void AddOctahedron(Model& m, Vec centre, double radius) {
  const int px = m.Add(centre + Vec{radius, 0, 0});
  const int nx = m.Add(centre + Vec{-radius, 0, 0});
  const int py = m.Add(centre + Vec{0, radius, 0});
  const int ny = m.Add(centre + Vec{0, -radius, 0});
  const int pz = m.Add(centre + Vec{0, 0, radius});
  const int nz = m.Add(centre + Vec{0, 0, -radius});
  const Loop equator{px, py, nx, ny};
  Fan(m, equator, pz);
  Fan(m, equator, nz);
}

Tables BuildDuck() {
  Model m;
  const int tail = m.Add(kDuckTailTip);
  std::vector<Loop> rings;
  for (const DuckRing& r : kDuckRings) {
    Loop loop;
    for (int k = 0; k < kDuckRingVertices; ++k)
      loop.push_back(m.Add(DuckRingPoint(r, k * 2 * kPi / kDuckRingVertices)));
    rings.push_back(loop);
  }
  const int beak = m.Add(kDuckBeakTip);
  Fan(m, rings.front(), tail);
  for (size_t r = 0; r + 1 < rings.size(); ++r) Loft(m, rings[r], rings[r + 1]);
  Fan(m, rings.back(), beak);
  for (double side : {1.0, -1.0}) {
    const Vec on_surface = DuckRingPoint(kDuckRings[kEyeRing], side * kEyeAngle);
    // Outward: away from the duck's middle plane, nearly square to the head's side.
    const Vec outward{on_surface.x - kDuckMiddleX, 0, 0};
    AddOctahedron(m, on_surface + (kEyeLift / Length(outward)) * outward, kEyeRadius);
  }
  return Finish(m);
}

// ---------------------------------------------------------------------------------

void Check(const Tables& t, const char* name) {
  if (t.vertices.size() > 1000 || t.faces.size() > 2096) Fail(std::string(name) + " is too large");
  double farthest = 0;
  std::array<int, 3> low{0, 0, 0};
  std::array<int, 3> high{0, 0, 0};
  for (size_t i = 0; i < t.vertices.size(); ++i) {
    const IntVec& v = t.vertices[i];
    farthest = std::max(farthest, std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
    const std::array<int, 3> c{v.x, v.y, v.z};
    for (size_t k = 0; k < 3; ++k) {
      low[k] = i == 0 ? c[k] : std::min(low[k], c[k]);
      high[k] = i == 0 ? c[k] : std::max(high[k], c[k]);
    }
  }
  if (farthest >= 166) Fail(std::string(name) + " reaches past 166 units from the origin");
  std::fprintf(stderr, "%s: %zu vertices, %zu faces, x %d..%d, y %d..%d, z %d..%d, farthest %.1f\n", name,
               t.vertices.size(), t.faces.size(), low[0], high[0], low[1], high[1], low[2], high[2], farthest);
}

void WriteVectors(std::string& out, const char* name, const std::vector<IntVec>& rows) {
  out += "constexpr Vertex3 " + std::string(name) + "[] = {\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 6 == 0) out += "   ";
    char cell[48];
    std::snprintf(cell, sizeof cell, " {%d, %d, %d},", rows[i].x, rows[i].y, rows[i].z);
    out += cell;
    if (i % 6 == 5 || i + 1 == rows.size()) out += "\n";
  }
  out += "};\n";
}

void WriteFaces(std::string& out, const char* name, const std::vector<Triangle>& rows) {
  out += "constexpr Face " + std::string(name) + "[] = {\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 6 == 0) out += "   ";
    char cell[48];
    std::snprintf(cell, sizeof cell, " {%d, %d, %d},", rows[i][0], rows[i][1], rows[i][2]);
    out += cell;
    if (i % 6 == 5 || i + 1 == rows.size()) out += "\n";
  }
  out += "};\n";
}

void WriteMesh(std::string& out, const char* prefix, const Tables& t) {
  const std::string p(prefix);
  out += "\n";
  WriteVectors(out, ("k" + p + "Vertices").c_str(), t.vertices);
  out += "\n";
  WriteFaces(out, ("k" + p + "Faces").c_str(), t.faces);
  out += "\n";
  WriteVectors(out, ("k" + p + "Normals").c_str(), t.normals);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_meshes [output file]\n");
    return 2;
  }
  const Tables duck = BuildDuck();
  const Tables rocket = BuildRocket();
  Check(duck, "duck");
  Check(rocket, "rocket");

  std::string out;
  out += "// The duck and rocket meshes, written by tools/make_meshes from its procedural models.\n";
  out += "// Do not edit: change the generator and run it again.\n";
  out += "// clang-format off\n\n";
  out += "#include \"render3d/meshes.h\"\n\n";
  out += "namespace tusk::render3d {\n\nnamespace {\n";
  WriteMesh(out, "Duck", duck);
  WriteMesh(out, "Rocket", rocket);
  out += "\n}  // namespace\n\n";
  out += "const Mesh kDuckMesh{kDuckVertices, kDuckFaces, kDuckNormals, " + std::to_string(duck.vertices.size()) +
         ", " + std::to_string(duck.faces.size()) + "};\n";
  out += "const Mesh kRocketMesh{kRocketVertices, kRocketFaces, kRocketNormals, " +
         std::to_string(rocket.vertices.size()) + ", " + std::to_string(rocket.faces.size()) + "};\n";
  out += "\n}  // namespace tusk::render3d\n";

  if (argc == 2) {
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "make_meshes: cannot write %s\n", argv[1]);
      return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !ok) {
      std::fprintf(stderr, "make_meshes: cannot write %s\n", argv[1]);
      return 1;
    }
  } else {
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}

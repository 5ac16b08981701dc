#include "render/glut_shapes.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "render/scene_arguments.h"

namespace tovarin {

namespace {

unsigned int gDisplayMode = 0;

// ---------------------------------------------------------------------------
// The cube: eight corners at +-1/2, six faces of four corners each, listed
// counter-clockwise seen from outside, in GLUT's order of faces and of the
// corners within each face (the order that decides which face's colour an
// edge or a seam takes).

using Vec3 = std::array<float, 3>;

constexpr Vec3 kCubeCorners[8] = {
    {0.5f, 0.5f, 0.5f},   {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
    {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f},
};

struct CubeFace {
  int corners[4];
  Vec3 normal;
};

constexpr CubeFace kCubeFaces[6] = {
    {{0, 1, 2, 3}, {0, 0, 1}},  {{0, 3, 4, 5}, {1, 0, 0}},  {{0, 5, 6, 1}, {0, 1, 0}},
    {{1, 6, 7, 2}, {-1, 0, 0}}, {{7, 4, 3, 2}, {0, -1, 0}}, {{4, 7, 6, 5}, {0, 0, -1}},
};

constexpr std::size_t kCubeFloats = 72;  // four corners a face, three floats each
constexpr int kCubeIndices = 6 * 6;      // two triangles a face

// Each face's four corners with its normal; the unit cube's coordinates,
// scaled to the edge asked for at each draw.
struct CubeTables {
  std::array<float, kCubeFloats> unit{};
  std::array<float, kCubeFloats> normals{};
  std::array<std::uint16_t, kCubeIndices> triangles{};
};

constexpr CubeTables MakeCubeTables() {
  CubeTables t;
  for (int face = 0; face < 6; ++face) {
    for (int k = 0; k < 4; ++k) {
      const int out = (face * 4 + k) * 3;
      for (int axis = 0; axis < 3; ++axis) {
        t.unit[out + axis] = kCubeCorners[kCubeFaces[face].corners[k]][axis];
        t.normals[out + axis] = kCubeFaces[face].normal[axis];
      }
    }
    // The quad (0, 1, 2, 3) as the triangles (0, 1, 2) and (0, 2, 3).
    constexpr int kSplit[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) t.triangles[face * 6 + k] = static_cast<std::uint16_t>(face * 4 + kSplit[k]);
  }
  return t;
}

constexpr CubeTables kCube = MakeCubeTables();

// The cube's corners for an edge, rounded to a float first as GLUT takes it.
void ScaleCube(std::array<float, kCubeFloats>& out, double size) {
  const float edge = NearestFloat(size);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = edge * kCube.unit[i];
}

// ---------------------------------------------------------------------------
// The octahedron: its vertices on the axes, eight faces counter-clockwise
// seen from outside, each with its unit normal, in GLUT's order.

constexpr Vec3 kOctahedronCorners[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
constexpr int kOctahedronFaces[8][3] = {{0, 1, 2}, {0, 5, 1}, {0, 2, 4}, {0, 4, 5},
                                        {3, 2, 1}, {3, 1, 5}, {3, 4, 2}, {3, 5, 4}};
constexpr int kOctahedronVertices = 8 * 3;
constexpr std::size_t kOctahedronFloats = 72;  // three corners a face

struct OctahedronTables {
  std::array<float, kOctahedronFloats> vertices{};
  std::array<float, kOctahedronFloats> normals{};
};

constexpr OctahedronTables MakeOctahedronTables() {
  // 1/sqrt(3) as the nearest float; each face's normal is the sum of its
  // corners scaled to unit length.
  constexpr float kThird = static_cast<float>(1.0 / std::numbers::sqrt3);
  OctahedronTables t;
  for (int face = 0; face < 8; ++face) {
    Vec3 sum = {0, 0, 0};
    for (const int corner : kOctahedronFaces[face]) {
      for (int axis = 0; axis < 3; ++axis) sum[axis] += kOctahedronCorners[corner][axis];
    }
    for (int k = 0; k < 3; ++k) {
      const int out = (face * 3 + k) * 3;
      for (int axis = 0; axis < 3; ++axis) {
        t.vertices[out + axis] = kOctahedronCorners[kOctahedronFaces[face][k]][axis];
        t.normals[out + axis] = sum[axis] * kThird;
      }
    }
  }
  return t;
}

constexpr OctahedronTables kOctahedron = MakeOctahedronTables();

// ---------------------------------------------------------------------------
// The sphere.

// GLUT's circle table: n + 1 samples of sine and cosine at steps of 2 pi / n
// (pi / n for a half circle), the step and each multiple of it worked out in
// 32-bit floats and only the sine and cosine themselves in 64 bits. A
// negative n runs the circle the other way. The last sample closes the
// circle exactly: the first again, or (0, -1) at the half circle's end.
void CircleTable(std::vector<float>& sines, std::vector<float>& cosines, int n, bool halfCircle) {
  const int size = n < 0 ? -n : n;
  const float angle = static_cast<float>(halfCircle ? 1 : 2) * static_cast<float>(std::numbers::pi) /
                      static_cast<float>(n == 0 ? 1 : n);
  sines.assign(static_cast<std::size_t>(size) + 1, 0.0f);
  cosines.assign(static_cast<std::size_t>(size) + 1, 0.0f);
  sines[0] = 0.0f;
  cosines[0] = 1.0f;
  for (int i = 1; i < size; ++i) {
    const float step = angle * static_cast<float>(i);
    sines[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(static_cast<double>(step)));
    cosines[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(static_cast<double>(step)));
  }
  if (halfCircle) {
    sines[static_cast<std::size_t>(size)] = 0.0f;
    cosines[static_cast<std::size_t>(size)] = -1.0f;
  } else {
    sines[static_cast<std::size_t>(size)] = sines[0];
    cosines[static_cast<std::size_t>(size)] = cosines[0];
  }
}

// The unit sphere's points and the strips through them for one count of
// slices and stacks: the top (0, 0, 1), then stacks - 1 rings of `slices`
// points from the top down (each ring turning clockwise seen from above),
// then the bottom; each point is its own normal. Stack i's strip pairs each
// point of the ring below with the one above (the top or bottom point at the
// ends), closing on the ring's first point again.
struct SphereTables {
  std::int32_t slices = 0;
  std::int32_t stacks = 0;
  std::vector<float> normals;
  std::vector<float> vertices;  // the normals scaled to the radius of the latest draw
  std::vector<std::uint16_t> strips;
};

constexpr std::int64_t kMaxIndexedVertices = 65535;

bool SphereFits(std::int32_t slices, std::int32_t stacks) {
  if (slices < 1 || stacks < 2) return false;
  return std::int64_t{slices} * (stacks - 1) + 2 <= kMaxIndexedVertices;
}

void BuildSphere(SphereTables& t, std::int32_t slices, std::int32_t stacks) {
  std::vector<float> sin1, cos1, sin2, cos2;
  CircleTable(sin1, cos1, -slices, false);
  CircleTable(sin2, cos2, stacks, true);
  const int points = slices * (stacks - 1) + 2;
  t.normals.assign(static_cast<std::size_t>(points) * 3, 0.0f);
  t.vertices.assign(t.normals.size(), 0.0f);
  std::size_t out = 0;
  auto put = [&](float x, float y, float z) {
    t.normals[out++] = x;
    t.normals[out++] = y;
    t.normals[out++] = z;
  };
  put(0, 0, 1);
  for (int i = 1; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      const auto si = static_cast<std::size_t>(i);
      const auto sj = static_cast<std::size_t>(j);
      put(cos1[sj] * sin2[si], sin1[sj] * sin2[si], cos2[si]);
    }
  }
  put(0, 0, -1);

  const auto bottom = static_cast<std::uint16_t>(points - 1);
  t.strips.clear();
  t.strips.reserve(static_cast<std::size_t>(slices + 1) * 2 * static_cast<std::size_t>(stacks));
  auto pair = [&](int first, int second) {
    t.strips.push_back(static_cast<std::uint16_t>(first));
    t.strips.push_back(static_cast<std::uint16_t>(second));
  };
  for (int j = 0; j < slices; ++j) pair(j + 1, 0);
  pair(1, 0);
  for (int i = 0; i < stacks - 2; ++i) {
    const int ring = 1 + i * slices;
    for (int j = 0; j < slices; ++j) pair(ring + j + slices, ring + j);
    pair(ring + slices, ring);
  }
  const int lastRing = 1 + (stacks - 2) * slices;
  for (int j = 0; j < slices; ++j) pair(bottom, lastRing + j);
  pair(bottom, lastRing);
  t.slices = slices;
  t.stacks = stacks;
}

// The sphere's points at a radius, rounded to a float first as GLUT takes
// it: each unit point times the radius, the poles set to +-radius outright.
void ScaleSphere(SphereTables& t, double radius) {
  const float r = NearestFloat(radius);
  for (std::size_t i = 0; i < t.normals.size(); ++i) t.vertices[i] = t.normals[i] * r;
  const std::size_t last = t.vertices.size() - 3;
  t.vertices[0] = 0.0f;
  t.vertices[1] = 0.0f;
  t.vertices[2] = r;
  t.vertices[last] = 0.0f;
  t.vertices[last + 1] = 0.0f;
  t.vertices[last + 2] = -r;
}

// ---------------------------------------------------------------------------
// Drawing.

// One shape through the client arrays, which are left as they were found.
void Draw(const ShapeArrays& shape) {
  if (shape.parts == 0) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, shape.vertices.data());
  glNormalPointer(GL_FLOAT, 0, shape.normals.data());
  for (std::int32_t part = 0; part < shape.parts; ++part) {
    if (shape.indices.empty()) {
      glDrawArrays(shape.mode, part * shape.perPart, shape.perPart);
    } else {
      const std::size_t first = static_cast<std::size_t>(part) * static_cast<std::size_t>(shape.perPart);
      glDrawElements(shape.mode, shape.perPart, GL_UNSIGNED_SHORT, shape.indices.data() + first);
    }
  }
  glPopClientAttrib();
}

}  // namespace

void glutInitDisplayMode(unsigned int mode) { gDisplayMode = mode; }

unsigned int GlutInitDisplayMode() { return gDisplayMode; }

ShapeArrays WireCubeArrays(double size) {
  static std::array<float, kCubeFloats> vertices{};
  ScaleCube(vertices, size);
  return {GL_LINE_LOOP, 6, 4, vertices, kCube.normals, {}};
}

ShapeArrays SolidCubeArrays(double size) {
  static std::array<float, kCubeFloats> vertices{};
  ScaleCube(vertices, size);
  return {GL_TRIANGLES, 1, kCubeIndices, vertices, kCube.normals, kCube.triangles};
}

ShapeArrays SolidSphereArrays(double radius, std::int32_t slices, std::int32_t stacks) {
  if (!SphereFits(slices, stacks)) return {GL_TRIANGLE_STRIP, 0, 0, {}, {}, {}};
  static SphereTables tables;
  if (tables.slices != slices || tables.stacks != stacks) BuildSphere(tables, slices, stacks);
  ScaleSphere(tables, radius);
  return {GL_TRIANGLE_STRIP, stacks, (slices + 1) * 2, tables.vertices, tables.normals, tables.strips};
}

ShapeArrays SolidOctahedronArrays() {
  return {GL_TRIANGLES, 1, kOctahedronVertices, kOctahedron.vertices, kOctahedron.normals, {}};
}

void glutWireCube(double size) { Draw(WireCubeArrays(size)); }

void glutSolidCube(double size) { Draw(SolidCubeArrays(size)); }

void glutSolidSphere(double radius, std::int32_t slices, std::int32_t stacks) {
  Draw(SolidSphereArrays(radius, slices, stacks));
}

void glutSolidOctahedron() { Draw(SolidOctahedronArrays()); }

}  // namespace tovarin

// The saver's own GLUT shapes on a real Mesa context: the frames they draw
// against the frames drawn with freeglut's shapes (linked into this program
// alone), pixel for pixel over the first passes of the animation; each
// shape's geometry; and the OpenGL state that a shape leaves behind.
// The saver's shapes' header first: freeglut's makes GLUT_DOUBLE a macro.
#include "render/glut_shapes.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "animation/state_update.h"
#include "platform/fake/fake_platform.h"
#include "render/scene_arguments.h"
#include "saver/form1.h"
#include "tests/support/gl_fixture.h"

namespace tovarin {
namespace {

using ShapesTest = GlContextTest;

// freeglut draws its shapes only once glutInit has run, and runs it once a
// process: with the program's name alone. It opens a display of its own.
void InitialiseFreeglut() {
  static const bool done = [] {
    static char name[] = "glut_shapes_test";
    char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    return true;
  }();
  (void)done;
}

// One frame of the saver's scene drawn with freeglut's shapes: the calls of
// Form1::DrawScene for the same state, in the same order with the same
// arguments, with freeglut's glutWireCube, glutSolidCube, glutSolidSphere and
// glutSolidOctahedron in place of the saver's own.
void DrawSceneWithFreeglut(const SaverState& s) {
  auto material = [](GLenum face, GLenum parameter, float r, float g, float b, float a) {
    const float colour[4] = {r, g, b, a};
    glMaterialfv(face, parameter, colour);
  };
  auto shininess = [](float value) { glMaterialfv(GL_FRONT, GL_SHININESS, &value); };
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(NearestFloat(s.PosX), NearestFloat(s.PosY), ModelDepth(s.OffsetZ));
  glRotatef(NearestFloat(s.AngleY), 0.0f, 1.0f, 0.0f);
  glRotatef(NearestFloat(s.AngleX), 1.0f, 0.0f, 0.0f);

  material(GL_FRONT_AND_BACK, GL_SPECULAR, 0.5f, 0.5f, 0.5f, 0.5f);
  shininess(20.0f);
  material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 1.0f, 0.0f, 0.0f, 1.0f);
  ::glutWireCube(WireCubeEdge(s.Pulse));

  material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0.2f, 0.9f, 0.2f, 1.0f);
  material(GL_FRONT, GL_SPECULAR, 0.0f, 0.0f, 0.0f, 0.0f);
  shininess(128.0f);
  glPushMatrix();
  glScalef(SolidCubeSquash(s.Pulse), 1.0f, 1.0f);
  ::glutSolidCube(kSolidCubeEdge);
  glPopMatrix();

  material(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0.9f, 0.6f, 0.3f, 1.0f);
  material(GL_FRONT, GL_SPECULAR, 0.7f, 1.0f, 0.2f, 0.5f);
  shininess(10.0f);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);
  ::glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(-2.0f * kSphereOffset, 0.0f, 0.0f);
  ::glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);

  glScalef(kOctahedronScale, kOctahedronScale, kOctahedronScale);
  material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, 0.1f, 0.2f, 0.7f, 0.3f);
  material(GL_FRONT_AND_BACK, GL_SPECULAR, 0.2f, 0.2f, 1.0f, 1.0f);
  shininess(20.0f);
  glPushMatrix();
  glRotatef(OctahedronSpin(s.FrameCount), 0.0f, 0.0f, 1.0f);
  ::glutSolidOctahedron();
  glPopMatrix();
}

// How many pixels of two frames differ in any channel.
std::size_t DifferingPixels(const Frame& a, const Frame& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    if (!std::equal(a.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                    a.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                    b.rgba.begin() + static_cast<std::ptrdiff_t>(i))) {
      ++count;
    }
  }
  return count;
}

// How many pixels of a frame are not the black background.
std::size_t LitPixels(const Frame& frame) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
    if (frame.rgba[i] != 0 || frame.rgba[i + 1] != 0 || frame.rgba[i + 2] != 0) ++count;
  }
  return count;
}

// The first 250 passes of the animation, as the saver runs them (the model
// bounces off the walls, tumbles through whole turns and pulses through
// full squash in that time), drawn once by the saver and once with
// freeglut's shapes from the same state: every frame is the same to the
// last pixel, and most show the model.
TEST_F(ShapesTest, FramesMatchFreeglutsShapes) {
  InitialiseFreeglut();
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  form.SetupView(kFieldOfView, AspectRatio(1024, 768), kNearPlane, kFarPlane);
  form.SetupLights();
  StartMotion(form);
  Pcg32Source random;
  Frame ours;
  CaptureAtSwap(fake, ours);
  int shown = 0;  // frames that show the model
  bool fullSquash = false;
  for (int pass = 0; pass < 250; ++pass) {
    AdvancePass(form, random);
    fullSquash = fullSquash || form.Pulse > 0.999f;
    form.DrawScene();
    DrawSceneWithFreeglut(form);
    const Frame theirs = ReadBackBuffer();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "pass " << pass;
    ASSERT_EQ(DifferingPixels(ours, theirs), 0u) << "pass " << pass << ", frame count " << form.FrameCount;
    if (LitPixels(ours) > 1000) ++shown;
  }
  // The model leaves the view now and then as it bobs up close.
  EXPECT_GE(shown, 200);
  EXPECT_TRUE(fullSquash);
}

// A few states that the first passes do not reach (the far end of the
// counter, the turned model up close) match as well, each shape drawn alone
// as well as the whole scene.
TEST_F(ShapesTest, EachShapeMatchesFreeglutsAlone) {
  InitialiseFreeglut();
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  form.SetupView(kFieldOfView, AspectRatio(1024, 768), kNearPlane, kFarPlane);
  form.SetupLights();
  struct ShapeCase {
    const char* what;
    void (*ours)();
    void (*theirs)();
  };
  const ShapeCase shapes[] = {
      {"wire cube", [] { glutWireCube(3.3); }, [] { ::glutWireCube(3.3); }},
      {"solid cube", [] { glutSolidCube(2.9); }, [] { ::glutSolidCube(2.9); }},
      {"sphere", [] { glutSolidSphere(1.7, 10, 10); }, [] { ::glutSolidSphere(1.7, 10, 10); }},
      {"sphere, other cuts", [] { glutSolidSphere(2.1, 7, 13); }, [] { ::glutSolidSphere(2.1, 7, 13); }},
      {"octahedron", [] { glutSolidOctahedron(); }, [] { ::glutSolidOctahedron(); }},
  };
  const float turns[][2] = {{0, 0}, {33, 71}, {358, 181}};
  for (const ShapeCase& shape : shapes) {
    for (const auto& turn : turns) {
      SCOPED_TRACE(std::string(shape.what) + " at " + std::to_string(turn[0]) + ", " +
                   std::to_string(turn[1]));
      std::array<Frame, 2> frames;
      for (int which = 0; which < 2; ++which) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.3f, -0.2f, -9.0f);
        glRotatef(turn[0], 0, 1, 0);
        glRotatef(turn[1], 1, 0, 0);
        const float colour[4] = {0.9f, 0.6f, 0.3f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
        (which == 0 ? shape.ours : shape.theirs)();
        frames[static_cast<std::size_t>(which)] = ReadBackBuffer();
      }
      EXPECT_GT(LitPixels(frames[0]), 1000u);
      EXPECT_EQ(DifferingPixels(frames[0], frames[1]), 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// The geometry, from the arrays that each shape hands OpenGL.

using Point = std::array<double, 3>;

Point At(std::span<const float> xyz, std::size_t vertex) {
  return {xyz[vertex * 3], xyz[vertex * 3 + 1], xyz[vertex * 3 + 2]};
}

Point Minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Length(const Point& a) { return std::sqrt(Dot(a, a)); }

// The vertex numbers of each part of a shape, in drawing order.
std::vector<std::vector<std::size_t>> Parts(const ShapeArrays& shape) {
  std::vector<std::vector<std::size_t>> parts;
  for (std::int32_t part = 0; part < shape.parts; ++part) {
    std::vector<std::size_t> vertices;
    for (std::int32_t k = 0; k < shape.perPart; ++k) {
      const std::size_t n = static_cast<std::size_t>(part) * static_cast<std::size_t>(shape.perPart) +
                            static_cast<std::size_t>(k);
      vertices.push_back(shape.indices.empty() ? n : shape.indices[n]);
    }
    parts.push_back(vertices);
  }
  return parts;
}

// One triangle as drawn: its corners in the order that sets its facing, and
// the vertex whose normal flat shading gives it (the last).
struct Triangle {
  std::size_t a, b, c;
};

// The triangles of a shape drawn as triangles or strips, degenerate ones
// (a strip's turn at a pole) left out.
std::vector<Triangle> Triangles(const ShapeArrays& shape) {
  std::vector<Triangle> out;
  for (const std::vector<std::size_t>& part : Parts(shape)) {
    if (shape.mode == GL_TRIANGLES) {
      for (std::size_t i = 0; i + 2 < part.size(); i += 3) out.push_back({part[i], part[i + 1], part[i + 2]});
    } else if (shape.mode == GL_TRIANGLE_STRIP) {
      for (std::size_t i = 0; i + 2 < part.size(); ++i) {
        const Triangle t = i % 2 == 0 ? Triangle{part[i], part[i + 1], part[i + 2]}
                                      : Triangle{part[i + 1], part[i], part[i + 2]};
        if (t.a != t.b && t.b != t.c && t.a != t.c) out.push_back(t);
      }
    }
  }
  return out;
}

// The largest coordinate of a shape's vertices in magnitude, on each axis.
Point Extent(const ShapeArrays& shape) {
  Point extent = {0, 0, 0};
  for (std::size_t v = 0; v < shape.vertices.size() / 3; ++v) {
    for (int axis = 0; axis < 3; ++axis)
      extent[axis] = std::max(extent[axis], std::fabs(At(shape.vertices, v)[axis]));
  }
  return extent;
}

// Each triangle faces outwards: wound counter-clockwise seen from outside
// (its corners' cross product points away from the centre), and the normal
// that shades it is of unit length and points away from the centre.
void ExpectOutwardUnitTriangles(const ShapeArrays& shape) {
  for (const Triangle& t : Triangles(shape)) {
    const Point a = At(shape.vertices, t.a), b = At(shape.vertices, t.b), c = At(shape.vertices, t.c);
    const Point centre = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    const Point facing = Cross(Minus(b, a), Minus(c, a));
    EXPECT_GT(Dot(facing, centre), 0) << "wound inwards: " << t.a << ", " << t.b << ", " << t.c;
    const Point normal = At(shape.normals, t.c);
    EXPECT_NEAR(Length(normal), 1.0, 1e-6) << "vertex " << t.c;
    EXPECT_GT(Dot(normal, centre), 0) << "normal inwards at vertex " << t.c;
  }
}

TEST(ShapeGeometry, WireCube) {
  for (const double size : {1.5, 1.0, 1.25}) {
    SCOPED_TRACE(size);
    const ShapeArrays shape = WireCubeArrays(size);
    EXPECT_EQ(shape.mode, static_cast<unsigned int>(GL_LINE_LOOP));
    ASSERT_EQ(shape.parts, 6);  // a loop around each face
    ASSERT_EQ(shape.perPart, 4);
    ASSERT_EQ(shape.vertices.size(), 72u);
    ASSERT_EQ(shape.normals.size(), 72u);
    const double half = static_cast<float>(size) / 2;
    EXPECT_EQ(Extent(shape), (Point{half, half, half}));
    // Every vertex is a corner; the loops run along twelve distinct edges,
    // each shared by two faces and parallel to an axis.
    std::vector<std::pair<Point, Point>> edges;
    for (const std::vector<std::size_t>& loop : Parts(shape)) {
      const Point normal = At(shape.normals, loop[0]);
      for (std::size_t k = 0; k < 4; ++k) {
        Point p = At(shape.vertices, loop[k]), q = At(shape.vertices, loop[(k + 1) % 4]);
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(std::fabs(p[axis]), half);
        EXPECT_EQ(At(shape.normals, loop[k]), normal) << "one normal a face";
        EXPECT_EQ(Dot(Minus(q, p), normal), 0) << "an edge leaves its face";
        EXPECT_EQ(Length(Minus(q, p)), 2 * half);
        if (q < p) std::swap(p, q);
        edges.emplace_back(p, q);
      }
      EXPECT_EQ(Length(normal), 1.0);
      EXPECT_GT(Dot(normal, At(shape.vertices, loop[0])), 0);
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size(); i += 2) EXPECT_EQ(edges[i], edges[i + 1]);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    EXPECT_EQ(edges.size(), 12u);
  }
}

TEST(ShapeGeometry, SolidCube) {
  for (const double size : {0.7, 2.0}) {
    SCOPED_TRACE(size);
    const ShapeArrays shape = SolidCubeArrays(size);
    EXPECT_EQ(shape.mode, static_cast<unsigned int>(GL_TRIANGLES));
    const double half = static_cast<float>(size) / 2;
    EXPECT_EQ(Extent(shape), (Point{half, half, half}));
    const std::vector<Triangle> triangles = Triangles(shape);
    ASSERT_EQ(triangles.size(), 12u);  // six faces of two triangles
    ExpectOutwardUnitTriangles(shape);
    // Both triangles of a face share its normal, and the six normals are the
    // six axis directions.
    std::vector<Point> normals;
    for (std::size_t face = 0; face < 6; ++face) {
      const Point n = At(shape.normals, triangles[face * 2].c);
      EXPECT_EQ(At(shape.normals, triangles[face * 2 + 1].c), n);
      EXPECT_EQ(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0);
      normals.push_back(n);
    }
    std::sort(normals.begin(), normals.end());
    EXPECT_EQ(std::unique(normals.begin(), normals.end()), normals.end());
  }
}

TEST(ShapeGeometry, Sphere) {
  struct SphereCase {
    double radius;
    std::int32_t slices, stacks;
  };
  for (const SphereCase c : {SphereCase{0.2, 10, 10}, {0.6, 10, 10}, {1.0, 7, 3}, {0.5, 3, 2}}) {
    SCOPED_TRACE(std::to_string(c.radius) + ", " + std::to_string(c.slices) + ", " +
                 std::to_string(c.stacks));
    const ShapeArrays shape = SolidSphereArrays(c.radius, c.slices, c.stacks);
    EXPECT_EQ(shape.mode, static_cast<unsigned int>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(shape.parts, c.stacks);  // a strip a stack
    const std::size_t points =
        static_cast<std::size_t>(c.slices) * static_cast<std::size_t>(c.stacks - 1) + 2;
    ASSERT_EQ(shape.vertices.size(), points * 3);
    const float r = static_cast<float>(c.radius);
    EXPECT_EQ(At(shape.vertices, 0), (Point{0, 0, r}));
    EXPECT_EQ(At(shape.vertices, points - 1), (Point{0, 0, -r}));
    EXPECT_EQ(Extent(shape)[2], r);
    for (std::size_t v = 0; v < points; ++v) {
      EXPECT_NEAR(Length(At(shape.vertices, v)), r, 1e-6) << v;
      EXPECT_NEAR(Length(At(shape.normals, v)), 1.0, 1e-6) << v;
      EXPECT_GT(Dot(At(shape.normals, v), At(shape.vertices, v)), 0) << v;
    }
    // Two triangles for each slice of each stack but the top and bottom
    // ones, which have one.
    EXPECT_EQ(Triangles(shape).size(), static_cast<std::size_t>(2 * c.slices * (c.stacks - 1)));
    if (c.slices >= 3) ExpectOutwardUnitTriangles(shape);
  }
  // Too few cuts, or more points than 16-bit indices reach, draw nothing.
  for (const auto& [slices, stacks] :
       {std::pair{0, 10}, {10, 1}, {-3, 10}, {10, -4}, {256, 258}, {1 << 30, 1 << 30}}) {
    EXPECT_EQ(SolidSphereArrays(1.0, slices, stacks).parts, 0) << slices << ", " << stacks;
  }
  EXPECT_GT(SolidSphereArrays(1.0, 255, 257).parts, 0);
}

TEST(ShapeGeometry, Octahedron) {
  const ShapeArrays shape = SolidOctahedronArrays();
  EXPECT_EQ(shape.mode, static_cast<unsigned int>(GL_TRIANGLES));
  EXPECT_EQ(Extent(shape), (Point{1, 1, 1}));
  ASSERT_EQ(Triangles(shape).size(), 8u);
  for (std::size_t v = 0; v < shape.vertices.size() / 3; ++v)
    EXPECT_EQ(Length(At(shape.vertices, v)), 1.0) << v;
  ExpectOutwardUnitTriangles(shape);
  // Each face has one corner on each axis, and its normal points along the
  // face's diagonal: +-1/sqrt(3) on every axis.
  for (const Triangle& t : Triangles(shape)) {
    const Point sum = [&] {
      Point s = {0, 0, 0};
      for (const std::size_t v : {t.a, t.b, t.c}) {
        for (int axis = 0; axis < 3; ++axis) s[axis] += At(shape.vertices, v)[axis];
      }
      return s;
    }();
    const Point n = At(shape.normals, t.c);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(std::fabs(sum[axis]), 1.0);
      EXPECT_EQ(n[axis], sum[axis] * static_cast<double>(static_cast<float>(1 / std::sqrt(3.0))));
    }
  }
}

// ---------------------------------------------------------------------------
// The state a shape leaves.

// Everything of OpenGL's state that a shape could change: matrices, enables,
// the client arrays and their pointers, materials, the current normal and
// the attribute stacks.
std::vector<double> StateSnapshot() {
  std::vector<double> state;
  auto floats = [&](GLenum which, int count) {
    std::array<float, 16> v{};
    glGetFloatv(which, v.data());
    state.insert(state.end(), v.begin(), v.begin() + count);
  };
  auto integer = [&](GLenum which) {
    GLint v = 0;
    glGetIntegerv(which, &v);
    state.push_back(v);
  };
  floats(GL_MODELVIEW_MATRIX, 16);
  floats(GL_PROJECTION_MATRIX, 16);
  floats(GL_TEXTURE_MATRIX, 16);
  floats(GL_CURRENT_NORMAL, 3);
  floats(GL_CURRENT_COLOR, 4);
  floats(GL_CURRENT_TEXTURE_COORDS, 4);
  for (const GLenum which :
       {GL_MATRIX_MODE, GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_ATTRIB_STACK_DEPTH,
        GL_CLIENT_ATTRIB_STACK_DEPTH, GL_SHADE_MODEL, GL_FRONT_FACE, GL_CULL_FACE_MODE, GL_VERTEX_ARRAY_SIZE,
        GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE,
        GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING}) {
    integer(which);
  }
  for (const GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE, GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND,
                           GL_COLOR_MATERIAL, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                           GL_TEXTURE_COORD_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY}) {
    state.push_back(glIsEnabled(cap));
  }
  for (const GLenum which : {GL_VERTEX_ARRAY_POINTER, GL_NORMAL_ARRAY_POINTER}) {
    void* pointer = nullptr;
    glGetPointerv(which, &pointer);
    state.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer)));
  }
  for (const GLenum face : {GL_FRONT, GL_BACK}) {
    for (const GLenum parameter : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) {
      std::array<float, 4> v{};
      glGetMaterialfv(face, parameter, v.data());
      state.insert(state.end(), v.begin(), v.end());
    }
    float shine = 0;
    glGetMaterialfv(face, GL_SHININESS, &shine);
    state.push_back(shine);
  }
  state.push_back(glGetError());
  return state;
}

// After each shape every piece of that state is as before, from OpenGL's
// initial state and from one where the client arrays were in use: the
// vertex array on with a pointer and stride of its own, the normal array off
// with another.
TEST_F(ShapesTest, ShapesLeaveTheStateAsTheyFoundIt) {
  Form1 form(fake);
  ASSERT_TRUE(form.InitGL());
  form.SetupView(kFieldOfView, AspectRatio(1024, 768), kNearPlane, kFarPlane);
  form.SetupLights();
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.5f, 0.25f, -10);
  glNormal3f(0.25f, 0.5f, 0.75f);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  static const float others[64] = {};
  for (const bool arraysInUse : {false, true}) {
    SCOPED_TRACE(arraysInUse ? "arrays in use" : "initial arrays");
    if (arraysInUse) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(2, GL_FLOAT, 16, others);
      glNormalPointer(GL_FLOAT, 24, others + 1);
    }
    const std::vector<double> before = StateSnapshot();
    glutWireCube(1.5);
    EXPECT_EQ(StateSnapshot(), before) << "glutWireCube";
    glutSolidCube(0.7);
    EXPECT_EQ(StateSnapshot(), before) << "glutSolidCube";
    glutSolidSphere(0.4, 10, 10);
    EXPECT_EQ(StateSnapshot(), before) << "glutSolidSphere";
    glutSolidOctahedron();
    EXPECT_EQ(StateSnapshot(), before) << "glutSolidOctahedron";
  }
}

}  // namespace
}  // namespace tovarin

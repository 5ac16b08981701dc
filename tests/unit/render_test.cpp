// The render members of the saver window on a real Mesa context: the
// surface request and base state, the projection and lights, and the frame,
// checked by reading OpenGL's state and the drawn pixels back.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "render/glut_shapes.h"
#include "render/scene_arguments.h"
#include "saver/form1.h"
#include "tests/support/gl_fixture.h"

namespace tovarin {
namespace {

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------
// Helpers: OpenGL state read back, and the saver's own lighting worked out by
// hand from its light and material colours.

// One of the current matrices, column by column.
std::array<float, 16> Matrix(GLenum which) {
  std::array<float, 16> m{};
  glGetFloatv(which, m.data());
  return m;
}

// One integer or enum of the current state.
GLint Integer(GLenum which) {
  GLint value = 0;
  glGetIntegerv(which, &value);
  return value;
}

// One parameter of a light, four values (only the first used for scalars).
std::array<float, 4> LightParameter(GLenum light, GLenum parameter) {
  std::array<float, 4> v{};
  glGetLightfv(light, parameter, v.data());
  return v;
}

// One parameter of the current material of a face.
std::array<float, 4> MaterialParameter(GLenum face, GLenum parameter) {
  std::array<float, 4> v{};
  glGetMaterialfv(face, parameter, v.data());
  return v;
}

// The aspect ratio as the animation works it out: width / height in 64 bits,
// rounded to a 32-bit float.
float AspectOf(float width, float height) {
  return static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
}

// Readies the view and lights the way the animation does before its first
// frame, for a 1024 x 768 surface.
void SetUpViewAndLights(Form1& form) {
  const float fovy = 45;
  const float aspect = AspectOf(1024, 768);
  const float zNear = 3;
  const float zFar = 40;
  form.SetupView(fovy, aspect, zNear, zFar);
  form.SetupLights();
}

using Rgb = std::array<double, 3>;

struct Colour {
  double r, g, b, a;
  double operator[](int c) const { return c == 0 ? r : c == 1 ? g : b; }
};

struct Material {
  Colour ambientAndDiffuse;
  Colour specular;
  double shininess;
};

struct Light {
  Colour ambient, diffuse, specular;
};

// The saver's three lights: the colours it sets and OpenGL's defaults for the
// rest. All three shine from the viewer along -z.
const Light kLights[3] = {
    {{0.4f, 0.2f, 0.1f, 0.2f}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {{0, 0, 0, 1}, {0.3f, 0.3f, 0.3f, 0}, {0, 0, 0, 1}},
    {{0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.4f}},
};
constexpr double kSceneAmbient = 0.2;  // OpenGL's default light-model ambient

const Material kWireCube = {{1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, 20};
const Material kSolidCube = {{0.2f, 0.9f, 0.2f, 1}, {0, 0, 0, 0}, 128};
const Material kSphere = {{0.9f, 0.6f, 0.3f, 1}, {0.7f, 1, 0.2f, 0.5f}, 10};
const Material kOctahedron = {{0.1f, 0.2f, 0.7f, 0.3f}, {0.2f, 0.2f, 1, 1}, 20};

// OpenGL's lit colour of a vertex whose eye-space normal has the z component
// nz. With every light at (0, 0, 1, 0) and the viewer at infinity, both N.L
// and N.H are nz; the normal is used as the model-view leaves it.
Rgb Lit(const Material& m, double nz) {
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    double v = kSceneAmbient * m.ambientAndDiffuse[c];
    for (const Light& light : kLights) {
      v += light.ambient[c] * m.ambientAndDiffuse[c];
      if (nz > 0) {
        v += nz * light.diffuse[c] * m.ambientAndDiffuse[c];
        v += std::pow(nz, m.shininess) * light.specular[c] * m.specular[c];
      }
    }
    out[c] = std::clamp(v, 0.0, 1.0);
  }
  return out;
}

// A colour as the 8-bit colour buffer stores it.
Rgb Stored(const Rgb& colour) {
  Rgb out{};
  for (int c = 0; c < 3; ++c) out[c] = std::round(colour[c] * 255.0) / 255.0;
  return out;
}

// Alpha blending of a new fragment over what the buffer holds.
Rgb Over(const Rgb& source, double alpha, const Rgb& destination) {
  Rgb out{};
  for (int c = 0; c < 3; ++c) out[c] = source[c] * alpha + destination[c] * (1 - alpha);
  return out;
}

const Rgb kBlack = {0, 0, 0};
constexpr double kOctahedronAlpha = 0.3;

// The z of the eye-space normal of one of the octahedron's faces seen from
// the front, while the model is unturned: its unit normal's z, 1/sqrt(3),
// shrunk by the 1.5 scale that the normal is not renormalised after.
const double kOctahedronFrontNz = (1 / std::sqrt(3.0)) / 1.5;

// The octahedron's front face lit and blended over the colour below it.
Rgb UnderOctahedron(const Rgb& below) {
  return Over(Lit(kOctahedron, kOctahedronFrontNz), kOctahedronAlpha, Stored(below));
}

// True when every channel of the pixel lies within 2/255 of the colour.
bool Matches(const std::array<int, 3>& pixel, const Rgb& colour) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(pixel[c] - colour[c] * 255.0) > 2.0) return false;
  }
  return true;
}

// A pixel and a colour in bytes, for failure messages.
std::string Show(const std::array<int, 3>& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

std::string Show(const Rgb& c) {
  return "(" + std::to_string(c[0] * 255) + ", " + std::to_string(c[1] * 255) + ", " +
         std::to_string(c[2] * 255) + ")";
}

// True when the pixel is a lit sphere facet (under the octahedron or not):
// some normal's z in [0, 1] gives its colour within 2/255.
bool IsSphere(const std::array<int, 3>& pixel, bool underOctahedron) {
  for (int i = 0; i <= 1000; ++i) {
    const Rgb sphere = Lit(kSphere, i / 1000.0);
    if (Matches(pixel, underOctahedron ? UnderOctahedron(sphere) : sphere)) return true;
  }
  return false;
}

// True when the pixel is the wire cube's edge at the model point (x, y, z)
// of the unturned model: lit as one of the two faces that meet at the top
// edge (the front or back face, or the top face), and seen through the
// octahedron where the octahedron's front face is nearer.
bool IsWire(const std::array<int, 3>& pixel, double x, double y, double z) {
  const bool under = 1.5 - std::fabs(x) - std::fabs(y) > z;
  for (const double nz : {z > 0 ? 1.0 : -1.0, 0.0}) {
    const Rgb wire = Lit(kWireCube, nz);
    if (Matches(pixel, under ? UnderOctahedron(wire) : wire)) return true;
  }
  return false;
}

struct Pixel {
  int x, y;
};

// The pixel that an eye-space point falls on, with the projection of a
// 45-degree field of view on the 1024 x 768 viewport.
Pixel PixelOf(double x, double y, double z) {
  const double focal = 384.0 / std::tan(22.5 * kPi / 180.0);
  return {static_cast<int>(std::floor(512.0 + focal * x / -z)),
          static_cast<int>(std::floor(384.0 + focal * y / -z))};
}

// The pixel of a point of the unturned model at the origin (state all zero).
Pixel ModelPixel(double x, double y, double z) { return PixelOf(x, y, z - 15.0); }

// ---------------------------------------------------------------------------
// Colour arrays and the frame's arguments (no context needed).

// The pulse sets the wire edge, the squash and the sphere radius: 1.5, 1 and
// 0.2 at no pulse; 1.0, 0 and 0.6 at full pulse.
TEST(SceneArguments, PulseEnds) {
  EXPECT_EQ(WireCubeEdge(0.0f), 1.5);
  EXPECT_EQ(SolidCubeSquash(0.0f), 1.0f);
  EXPECT_EQ(SphereRadius(0.0f), 0.2);
  EXPECT_EQ(WireCubeEdge(1.0f), 1.0);
  EXPECT_EQ(SolidCubeSquash(1.0f), 0.0f);
  EXPECT_FALSE(std::signbit(SolidCubeSquash(1.0f)));
  EXPECT_NEAR(SphereRadius(1.0f), 0.6, 1e-15);
}

// The wire edge and the radius are worked out in 64 bits from the 32-bit
// pulse; the squash is rounded once. The pulse of the first frame tells 64
// from 32-bit arithmetic apart.
TEST(SceneArguments, PulseArithmeticIsSixtyFourBit) {
  const float pulse = static_cast<float>(std::fabs(std::cos(0.2)));
  const double p = pulse;
  EXPECT_EQ(WireCubeEdge(pulse), 1.5 - p / 2.0);
  EXPECT_NE(WireCubeEdge(pulse), static_cast<double>(1.5f - pulse / 2.0f));
  EXPECT_EQ(SphereRadius(pulse), (p + 0.5) * 0.4);
  EXPECT_NE(SphereRadius(pulse), static_cast<double>((pulse + 0.5f) * 0.4f));
  EXPECT_EQ(SolidCubeSquash(pulse), static_cast<float>(1.0 - p));
}

// The model's depth is OffsetZ - 15 in 64 bits, rounded once: -5 and -25 at
// the ends of the bobbing; the fifth frame's offset tells it from rounding
// first.
TEST(SceneArguments, ModelDepth) {
  EXPECT_EQ(ModelDepth(10.0), -5.0f);
  EXPECT_EQ(ModelDepth(-10.0), -25.0f);
  EXPECT_EQ(ModelDepth(0.0), -15.0f);
  const double offsetZ = std::sin(5 / 20.0) * 10.0;
  EXPECT_EQ(ModelDepth(offsetZ), static_cast<float>(offsetZ - 15.0));
  EXPECT_NE(ModelDepth(offsetZ), static_cast<float>(offsetZ) - 15.0f);
}

// The spin is -5 degrees per frame, exact over the whole counter range; no
// counter value can overflow it.
TEST(SceneArguments, OctahedronSpin) {
  const std::pair<std::int32_t, float> cases[] = {
      {0, 0.0f},
      {1, -5.0f},
      {72, -360.0f},
      {7199, -35995.0f},
      {-1, 5.0f},
      {std::numeric_limits<std::int32_t>::max(), -10737418235.0f},
      {std::numeric_limits<std::int32_t>::min(), 10737418240.0f},
  };
  for (const auto& [frameCount, spin] : cases) EXPECT_EQ(OctahedronSpin(frameCount), spin) << frameCount;
  EXPECT_FALSE(std::signbit(OctahedronSpin(0)));
}

// Doubles reach OpenGL as their nearest float; beyond the float range they
// saturate to infinities instead of an undefined conversion.
TEST(SceneArguments, NearestFloat) {
  const double inf = std::numeric_limits<double>::infinity();
  const float finf = std::numeric_limits<float>::infinity();
  const float fmax = std::numeric_limits<float>::max();
  EXPECT_EQ(NearestFloat(0.1), 0.1f);
  EXPECT_EQ(NearestFloat(0.1 + 0.2), static_cast<float>(0.1 + 0.2));
  EXPECT_EQ(NearestFloat(static_cast<double>(fmax)), fmax);
  EXPECT_EQ(NearestFloat(1e300), finf);
  EXPECT_EQ(NearestFloat(-1e300), -finf);
  EXPECT_EQ(NearestFloat(inf), finf);
  EXPECT_TRUE(std::isnan(NearestFloat(std::nan(""))));
}

// Surface sizes become viewport sizes rounded to the nearest, ties to even;
// sizes no window has clamp, and NaN gives 0.
TEST(SceneArguments, ViewportPixels) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::int32_t> cases[] = {
      {1024, 1024},
      {768, 768},
      {0, 0},
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {766.5f, 766},
      {1023.5f, 1024},
      {-3, -3},
      {3e9f, 2147483647},
      {-3e9f, -2147483647 - 1},
      {inf, 2147483647},
      {std::nanf(""), 0},
  };
  for (const auto& [size, pixels] : cases) EXPECT_EQ(ViewportPixels(size), pixels) << size;
}

// ---------------------------------------------------------------------------
// InitGL on a real context.

using RenderTest = GlContextTest;

// The window gets the request for a double-buffered RGBA surface with a
// depth buffer, with the device context asked for afresh before each of the
// four calls, after GLUT's display mode is declared double-buffered; then the
// base state holds.
TEST_F(RenderTest, InitGLRequestsTheSurfaceAndSetsTheBaseState) {
  // A fresh context starts from OpenGL's initial state.
  ASSERT_FALSE(glIsEnabled(GL_BLEND));
  ASSERT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
  ASSERT_EQ(Integer(GL_SHADE_MODEL), GL_SMOOTH);

  glutInitDisplayMode(0);
  // The mode as the first platform call after it finds it.
  std::vector<unsigned int> modes;
  fake.onCall = [&modes](const std::string&) { modes.push_back(GlutInitDisplayMode()); };
  Form1 form(fake);
  EXPECT_TRUE(form.InitGL());
  fake.onCall = nullptr;

  const std::vector<std::string> expected = {
      "SetScaleModePixels",       "GetDC", "ChoosePixelFormat:0x44c", "GetDC",
      "SetPixelFormat:0x44c,1",   "GetDC", "wglCreateContext:0x44c",  "GetDC",
      "wglMakeCurrent:0x44c,0x10"};
  EXPECT_EQ(fake.calls, expected);
  ASSERT_EQ(modes.size(), expected.size());
  EXPECT_EQ(modes[0], 0u) << "declared before the coordinate unit";
  EXPECT_EQ(modes[1], GLUT_DOUBLE) << "not declared before the surface";
  EXPECT_EQ(GlutInitDisplayMode(), 2u);
  EXPECT_TRUE(fake.messages.empty());
  ASSERT_TRUE(fake.chosenRequest.has_value());
  const PIXELFORMATDESCRIPTOR& pfd = *fake.chosenRequest;
  EXPECT_EQ(pfd.nSize, 40);
  EXPECT_EQ(pfd.nVersion, 1);
  EXPECT_EQ(pfd.dwFlags, 0x25u);
  EXPECT_EQ(pfd.iPixelType, 0);
  EXPECT_EQ(pfd.cColorBits, 24);
  EXPECT_EQ(pfd.cDepthBits, 16);
  EXPECT_EQ(pfd.iLayerType, 0);
  ASSERT_TRUE(fake.setRequest.has_value());
  const PIXELFORMATDESCRIPTOR& set = *fake.setRequest;
  EXPECT_EQ(std::tuple(set.nSize, set.nVersion, set.dwFlags, set.iPixelType, set.cColorBits, set.cDepthBits,
                       set.iLayerType),
            std::tuple(pfd.nSize, pfd.nVersion, pfd.dwFlags, pfd.iPixelType, pfd.cColorBits, pfd.cDepthBits,
                       pfd.iLayerType));
  ASSERT_TRUE(form.hRC.has_value());
  EXPECT_EQ(*form.hRC, 0x10u);

  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_FLAT);
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), identity);
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), identity);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Whatever format index the platform finds closest is set unchanged, without
// any message.
TEST_F(RenderTest, InitGLTakesTheFormatThePlatformChose) {
  for (const int format : {1, 7, 42}) {
    SCOPED_TRACE(format);
    FakePlatform platform;
    platform.pixelFormat = format;
    Form1 form(platform);
    EXPECT_TRUE(form.InitGL());
    EXPECT_EQ(platform.CountCalls("SetPixelFormat"), 1u);
    EXPECT_EQ(platform.calls.at(4), "SetPixelFormat:0x44c," + std::to_string(format));
    EXPECT_TRUE(platform.messages.empty());
  }
}

// With no surface at all the user is told once, InitGL is false, and nothing
// else happens: no format is set, no context made, no OpenGL state changed.
TEST_F(RenderTest, InitGLWithoutAnySurfaceTellsTheUserAndStops) {
  fake.pixelFormat = 0;
  Form1 form(fake);
  EXPECT_FALSE(form.InitGL());
  const std::vector<std::string> expected = {"SetScaleModePixels", "GetDC", "ChoosePixelFormat:0x44c",
                                             "MsgBox:ChoosePixelFormat 失敗！"};
  EXPECT_EQ(fake.calls, expected);
  ASSERT_EQ(fake.messages.size(), 1u);
  const std::string& text = fake.messages[0];
  // "ChoosePixelFormat", a blank, 失敗 and a full-width exclamation mark.
  EXPECT_EQ(text, "ChoosePixelFormat \xE5\xA4\xB1\xE6\x95\x97\xEF\xBC\x81");
  const auto codePoints = std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  EXPECT_EQ(codePoints, 21);
  EXPECT_FALSE(form.hRC.has_value());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_SMOOTH);
}

// Loading the saver window without any surface shows the message and ends
// the program without ever showing the window or touching a context.
TEST_F(RenderTest, LoadWithoutAnySurfaceNeverShowsTheWindow) {
  fake.pixelFormat = 0;
  // A shown window would go on into the animation, which never returns.
  struct WindowShown {};
  fake.onCall = [](const std::string& call) {
    if (call == "ShowWindow") throw WindowShown{};
  };
  Form1 form(fake);
  EXPECT_THROW(form.Load(), Ended);
  EXPECT_EQ(fake.ended, 1);
  EXPECT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.CountCalls("ShowWindow"), 0u);
  EXPECT_EQ(fake.CountCalls("SetPixelFormat"), 0u);
  EXPECT_EQ(fake.CountCalls("wglCreateContext"), 0u);
  EXPECT_EQ(fake.CountCalls("wglMakeCurrent"), 0u);
  EXPECT_EQ(fake.CountCalls("wglDeleteContext"), 0u);
  EXPECT_EQ(fake.calls.back(), "End");
}

// ---------------------------------------------------------------------------
// SetupView and SetupLights.

struct ViewCase {
  float width, height;
  GLint viewportWidth, viewportHeight;
};

// The projection is gluPerspective's for the values handed in, widened
// exactly; the viewport is the whole surface, in whole pixels (ties to
// even); the projection matrix is left selected.
TEST_F(RenderTest, SetupViewLoadsThePerspectiveAndTheViewport) {
  const ViewCase cases[] = {{1024, 768, 1024, 768}, {1280, 1024, 1280, 1024}, {1023.5f, 766.5f, 1024, 766}};
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    FakePlatform platform;
    platform.width = c.width;
    platform.height = c.height;
    Form1 form(platform);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);  // the view must not touch the model-view matrix
    const std::array<float, 16> modelView = Matrix(GL_MODELVIEW_MATRIX);

    const float fovy = 45, aspect = AspectOf(c.width, c.height), zNear = 3, zFar = 40;
    form.SetupView(fovy, aspect, zNear, zFar);

    // gluPerspective's matrix, worked out here in 64 bits.
    const double a = aspect, n = zNear, f = zFar;
    const double cotangent = 1.0 / std::tan(static_cast<double>(fovy) / 2.0 * kPi / 180.0);
    const double expected[16] = {
        cotangent / a,          0, 0, 0, 0, cotangent, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0,
        -2.0 * f * n / (f - n), 0};
    const std::array<float, 16> projection = Matrix(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection[i], static_cast<float>(expected[i])) << i;

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], c.viewportWidth);
    EXPECT_EQ(viewport[3], c.viewportHeight);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), modelView);
    const std::vector<std::string> reads = {"ScaleWidth", "ScaleHeight"};
    EXPECT_EQ(platform.calls, reads);
  }
  // The aspect ratio of a 1024 x 768 surface reaches GLU as this double.
  EXPECT_EQ(AspectOf(1024, 768), 1.3333334f);
  EXPECT_EQ(static_cast<double>(AspectOf(1024, 768)), 1.33333337306976318359375);
}

// On the 1024 x 768 surface the projection matches GLU's own matrix for the
// same four values bit for bit.
TEST_F(RenderTest, SetupViewMatchesGluPerspective) {
  Form1 form(fake);
  const float fovy = 45, aspect = AspectOf(1024, 768), zNear = 3, zFar = 40;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1.33333337306976318359375, 3.0, 40.0);
  const std::array<float, 16> glu = Matrix(GL_PROJECTION_MATRIX);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  form.SetupView(fovy, aspect, zNear, zFar);
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), glu);
}

// Light 0 gets its ambient, light 1 its diffuse and light 2 its specular
// colour; every other light parameter keeps OpenGL's initial value; lighting
// and the three lights are on, and the selected matrix stays as it was.
TEST_F(RenderTest, SetupLightsGivesEachLightOneColour) {
  Form1 form(fake);
  SetUpViewAndLights(form);
  using V = std::array<float, 4>;
  struct Expect {
    GLenum light;
    V ambient, diffuse, specular;
  };
  const Expect lights[] = {
      {GL_LIGHT0, {0.4f, 0.2f, 0.1f, 0.2f}, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {GL_LIGHT1, {0, 0, 0, 1}, {0.3f, 0.3f, 0.3f, 0}, {0, 0, 0, 1}},
      {GL_LIGHT2, {0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.4f}},
  };
  for (const Expect& e : lights) {
    SCOPED_TRACE(e.light - GL_LIGHT0);
    EXPECT_EQ(LightParameter(e.light, GL_AMBIENT), e.ambient);
    EXPECT_EQ(LightParameter(e.light, GL_DIFFUSE), e.diffuse);
    EXPECT_EQ(LightParameter(e.light, GL_SPECULAR), e.specular);
    EXPECT_EQ(LightParameter(e.light, GL_POSITION), (V{0, 0, 1, 0}));
    EXPECT_EQ(LightParameter(e.light, GL_SPOT_CUTOFF)[0], 180.0f);
    EXPECT_EQ(LightParameter(e.light, GL_CONSTANT_ATTENUATION)[0], 1.0f);
    EXPECT_TRUE(glIsEnabled(e.light));
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
  std::array<float, 4> sceneAmbient{};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient.data());
  EXPECT_EQ(sceneAmbient, (V{0.2f, 0.2f, 0.2f, 1}));
}

// ---------------------------------------------------------------------------
// DrawScene.

// Draws one frame from the form's state, keeping the back buffer as the swap
// found it.
void DrawFrame(Form1& form, FakePlatform& fake, Frame& frame) {
  CaptureAtSwap(fake, frame);
  form.DrawScene();
  fake.onCall = nullptr;
}

// A freshly set-up saver, as the animation has it before its first frame.
struct Saver {
  explicit Saver(FakePlatform& fake) : form(fake) {
    EXPECT_TRUE(form.InitGL());
    SetUpViewAndLights(form);
    fake.calls.clear();
  }
  Form1 form;
};

// The model's transform: moved by (PosX, PosY, OffsetZ - 15), turned about Y
// by AngleY after turning about X by AngleX, and enlarged 1.5 times, worked
// out here in 64 bits.
std::array<double, 16> ModelTransform(const StateCase& s) {
  const double ay = static_cast<double>(static_cast<float>(s.AngleY)) * kPi / 180.0;
  const double ax = static_cast<double>(static_cast<float>(s.AngleX)) * kPi / 180.0;
  // Rows of Ry * Rx.
  const double r[3][3] = {
      {std::cos(ay), std::sin(ay) * std::sin(ax), std::sin(ay) * std::cos(ax)},
      {0, std::cos(ax), -std::sin(ax)},
      {-std::sin(ay), std::cos(ay) * std::sin(ax), std::cos(ay) * std::cos(ax)},
  };
  std::array<double, 16> m{};
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) m[col * 4 + row] = r[row][col] * 1.5;
  }
  m[12] = NearestFloat(s.PosX);
  m[13] = NearestFloat(s.PosY);
  m[14] = NearestFloat(s.OffsetZ - 15.0);
  m[15] = 1;
  return m;
}

// After a frame the model-view matrix still holds the model's transform with
// the octahedron's scale, the stack is back to one matrix, the projection
// and viewport are untouched, the octahedron's material is current, the
// state is unchanged and exactly one swap has shown the frame.
TEST_F(RenderTest, FrameLeavesTheModelTransformAndTheOctahedronMaterial) {
  const StateCase cases[] = {
      {"all zero", 0, 0, 0, 0, 0, 0, 0},
      {"turned and moved", 1.25, -2.5, 3.7, 30, 50, 17, 0.4f},
      {"fifth frame's depth", 0.1, 0.2, std::sin(5 / 20.0) * 10.0, 10, 0, 5, 0.5f},
      {"nearest", 0.1000000014901161, 0.2000000029802322, 10, 2, 5, 1, 0.9800666f},
      {"farthest", -4.05, 4.1, -10, 358, 355, 7199, 1},
      {"full pulse", 3.999, -3.999, 9.719, 356, 350, 1799, 1},
  };
  Saver saver(fake);
  Form1& form = saver.form;
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    ApplyState(form, c);
    form.VelX = 0.1f;
    form.VelY = 0.2f;
    form.MouseX0 = 12;
    form.MouseY0 = 34;
    const SaverState before = form;
    const std::array<float, 16> projection = Matrix(GL_PROJECTION_MATRIX);
    fake.calls.clear();

    Frame atSwap;
    DrawFrame(form, fake, atSwap);

    const std::vector<std::string> calls = {"GetDC", "SwapBuffers:0x44c"};
    EXPECT_EQ(fake.calls, calls);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);

    // The three moves of the spheres cancel up to float rounding.
    const std::array<float, 16> modelView = Matrix(GL_MODELVIEW_MATRIX);
    const std::array<double, 16> expected = ModelTransform(c);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(modelView[i], expected[i], i < 12 ? 2e-6 : 1e-5) << i;
    if (c.AngleY == 0) {
      // Unturned about Y, the spheres move along the eye's X axis alone, so
      // the y and z of the move stay exactly the rounded floats.
      EXPECT_EQ(modelView[13], NearestFloat(c.PosY));
      EXPECT_EQ(modelView[14], NearestFloat(c.OffsetZ - 15.0));
    }

    using V = std::array<float, 4>;
    for (const GLenum face : {GL_FRONT, GL_BACK}) {
      EXPECT_EQ(MaterialParameter(face, GL_AMBIENT), (V{0.1f, 0.2f, 0.7f, 0.3f})) << face;
      EXPECT_EQ(MaterialParameter(face, GL_DIFFUSE), (V{0.1f, 0.2f, 0.7f, 0.3f})) << face;
      EXPECT_EQ(MaterialParameter(face, GL_SPECULAR), (V{0.2f, 0.2f, 1, 1})) << face;
      EXPECT_EQ(MaterialParameter(face, GL_EMISSION), (V{0, 0, 0, 1})) << face;
    }
    EXPECT_EQ(MaterialParameter(GL_FRONT, GL_SHININESS)[0], 20.0f);
    // Shininess is only ever set on the front faces.
    EXPECT_EQ(MaterialParameter(GL_BACK, GL_SHININESS)[0], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Nothing is drawn after the swap.
    const Frame after = ReadBackBuffer();
    EXPECT_TRUE(atSwap.rgba == after.rgba);
    EXPECT_FALSE(atSwap.rgba.empty());

    const SaverState& now = form;
    EXPECT_EQ(now.PosX, before.PosX);
    EXPECT_EQ(now.PosY, before.PosY);
    EXPECT_EQ(now.OffsetZ, before.OffsetZ);
    EXPECT_EQ(now.AngleX, before.AngleX);
    EXPECT_EQ(now.AngleY, before.AngleY);
    EXPECT_EQ(now.FrameCount, before.FrameCount);
    EXPECT_EQ(now.Pulse, before.Pulse);
    EXPECT_EQ(now.VelX, before.VelX);
    EXPECT_EQ(now.VelY, before.VelY);
    EXPECT_EQ(now.MouseX0, before.MouseX0);
    EXPECT_EQ(now.MouseY0, before.MouseY0);
    EXPECT_EQ(now.hRC, before.hRC);
  }
}

// Drawn at rest (every field zero), each shape shows where it belongs and in
// the colour that the lights and its material give it: the translucent blue
// octahedron over the black background, the green cube and the orange
// spheres under it, the red wire in front of it.
TEST_F(RenderTest, FrameShowsEachShapeWhereItBelongs) {
  Saver saver(fake);
  Frame frame;
  DrawFrame(saver.form, fake, frame);
  ASSERT_EQ(frame.width, 1024);

  // The background keeps the clear colour, black.
  for (const Pixel p : {Pixel{5, 5}, Pixel{1018, 762}, Pixel{512, 700}, Pixel{150, 384}}) {
    EXPECT_TRUE(Matches(frame.At(p.x, p.y), kBlack)) << p.x << ", " << p.y << Show(frame.At(p.x, p.y));
  }

  // A front face of the octahedron over the background: its lit colour at
  // alpha 0.3, one point in each quadrant. A back face never shows through
  // it, since each front face is drawn before the back face behind it.
  const Rgb octahedron = UnderOctahedron(kBlack);
  ASSERT_GT(octahedron[2], octahedron[0]);  // blue, and dimmed by its alpha
  ASSERT_LT(octahedron[2], 0.3);
  for (const auto& [x, y] : {std::pair{0.1, 0.9}, {-0.9, 0.1}, {-0.1, -0.9}, {0.9, -0.1}}) {
    const Pixel p = ModelPixel(x, y, 1.5 - std::fabs(x) - std::fabs(y));
    EXPECT_TRUE(Matches(frame.At(p.x, p.y), octahedron))
        << x << ", " << y << ": " << Show(frame.At(p.x, p.y)) << " expected " << Show(octahedron);
  }

  // The solid cube's front face (normal straight at the viewer) under the
  // octahedron.
  const Rgb cube = UnderOctahedron(Lit(kSolidCube, 1.0));
  ASSERT_GT(cube[1], cube[0]);
  for (const auto& [x, y] : {std::pair{0.15, 0.15}, {-0.15, -0.15}, {0.2, -0.25}}) {
    const Pixel p = ModelPixel(x, y, 0.35);
    EXPECT_TRUE(Matches(frame.At(p.x, p.y), cube))
        << x << ", " << y << ": " << Show(frame.At(p.x, p.y)) << " expected " << Show(cube);
  }

  // Each sphere shows lit facets under the octahedron, all around its
  // centre at x = 0.5 and -0.5.
  for (const double cx : {0.5, -0.5}) {
    for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
      const double ring = 0.2 * 0.7;
      const double x = cx + ring * std::cos(angle * kPi / 180), y = ring * std::sin(angle * kPi / 180);
      if (std::fabs(x) < 0.4) continue;  // the cube is in front there
      const Pixel p = ModelPixel(x, y, std::sqrt(0.04 - ring * ring));
      EXPECT_TRUE(IsSphere(frame.At(p.x, p.y), true))
          << cx << " at " << angle << ": " << Show(frame.At(p.x, p.y));
    }
  }
  // Just outside the spheres, at radius 0.25, there is only the octahedron.
  for (const double cx : {0.5, -0.5}) {
    const Pixel p = ModelPixel(cx, 0.25, 1.5 - 0.5 - 0.25);
    EXPECT_TRUE(Matches(frame.At(p.x, p.y), octahedron)) << cx << Show(frame.At(p.x, p.y));
  }

  // The wire cube's front top edge (half-edge 0.75, in front of the
  // octahedron there) is red: the lit colour of one of the two faces that
  // meet at it. Its back top edge shows through the octahedron.
  ASSERT_GT(Lit(kWireCube, 0.0)[0], 0.5);
  ASSERT_EQ(Lit(kWireCube, 0.0)[1], 0.0);
  for (const auto& [x, z] : {std::pair{0.6, 0.75}, {-0.3, 0.75}, {0.3, -0.75}}) {
    const Pixel p = ModelPixel(x, 0.75, z);
    bool found = false;
    for (int y = p.y - 2; y <= p.y + 2; ++y) found = found || IsWire(frame.At(p.x, y), x, 0.75, z);
    EXPECT_TRUE(found) << "no wire near " << p.x << ", " << p.y;
  }
}

// The pulse resizes the shapes: the wire edge shrinks from 1.5 to 1.0, the
// cube is squashed along X down to flat (edge-on at full pulse, so the
// spheres, which then overlap, show in its place), and the spheres grow from
// radius 0.2 to 0.6, when they poke out through the octahedron's faces.
TEST_F(RenderTest, PulseResizesTheShapes) {
  struct PulseCase {
    float pulse;
    double halfEdge;      // where the wire's front top edge lies
    double cubeHalfX;     // how far the cube's front face reaches along X (0: not seen)
    bool sphereAtRadius;  // a sphere covers a point 0.5 from its centre
  };
  const PulseCase cases[] = {{0, 0.75, 0.35, false}, {0.25f, 0.6875, 0.2625, false}, {1, 0.5, 0, true}};
  const Rgb cube = UnderOctahedron(Lit(kSolidCube, 1.0));
  for (const PulseCase& c : cases) {
    SCOPED_TRACE(c.pulse);
    FakePlatform platform;
    Saver saver(platform);
    saver.form.Pulse = c.pulse;
    Frame frame;
    DrawFrame(saver.form, platform, frame);

    for (const double h : {0.75, 0.6875, 0.5}) {
      const Pixel p = ModelPixel(0.3, h, h);
      bool found = false;
      for (int y = p.y - 1; y <= p.y + 1; ++y) found = found || IsWire(frame.At(p.x, y), 0.3, h, h);
      EXPECT_EQ(found, h == c.halfEdge) << "edge " << h;
    }

    // The cube's front face along the row y = 0.3, which the spheres do not
    // reach below full pulse: seen just inside its squashed half-width, not
    // just outside it.
    if (c.cubeHalfX > 0) {
      const Pixel inside = ModelPixel(c.cubeHalfX - 0.04, 0.3, 0.35);
      const Pixel outside = ModelPixel(c.cubeHalfX + 0.04, 0.3, 0.35);
      EXPECT_TRUE(Matches(frame.At(inside.x, inside.y), cube)) << Show(frame.At(inside.x, inside.y));
      EXPECT_FALSE(Matches(frame.At(outside.x, outside.y), cube)) << Show(frame.At(outside.x, outside.y));
    }
    const Pixel centre = ModelPixel(0.15, 0.15, 0.35);
    EXPECT_EQ(Matches(frame.At(centre.x, centre.y), cube), c.cubeHalfX > 0);
    EXPECT_EQ(IsSphere(frame.At(centre.x, centre.y), true), c.cubeHalfX == 0);

    // A point 0.5 above-left of the right sphere's centre.
    const Pixel outer = ModelPixel(0.2, 0.4, 0.3);
    EXPECT_EQ(IsSphere(frame.At(outer.x, outer.y), true), c.sphereAtRadius)
        << Show(frame.At(outer.x, outer.y));

    // Where a sphere pokes out through a front face of the octahedron it
    // shows unblended, near the point of the sphere closest to that face.
    int unblended = 0;
    for (const double sx : {1.0, -1.0}) {
      for (const double sy : {1.0, -1.0}) {
        const double k = 0.6 / std::sqrt(3.0);
        const Pixel p = ModelPixel(sx * (0.5 + k), sy * k, k);
        bool found = false;
        for (int y = p.y - 4; y <= p.y + 4; ++y) {
          for (int x = p.x - 4; x <= p.x + 4; ++x) found = found || IsSphere(frame.At(x, y), false);
        }
        unblended += found ? 1 : 0;
      }
    }
    EXPECT_EQ(unblended, c.sphereAtRadius ? 4 : 0);
  }
}

// The octahedron turns 5 degrees back (clockwise) per frame about the
// model's Z axis: a point just beyond its tip shows it only when the spin
// brings a face there.
TEST_F(RenderTest, OctahedronSpinsFiveDegreesBackPerFrame) {
  struct SpinCase {
    std::int32_t frameCount;
    bool covered;
  };
  // 3 frames: -15 degrees; 69 frames: -345, that is +15; 75: -375, that is
  // -15 again; 7199: -35995, that is +5.
  const SpinCase cases[] = {{0, false}, {3, true}, {69, false}, {75, true}, {7199, false}};
  const Rgb octahedron = UnderOctahedron(kBlack);
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.frameCount);
    FakePlatform platform;
    Saver saver(platform);
    saver.form.FrameCount = c.frameCount;
    Frame frame;
    DrawFrame(saver.form, platform, frame);
    const Pixel p = ModelPixel(1.3, -0.33, 0.1);
    const std::array<int, 3> pixel = frame.At(p.x, p.y);
    EXPECT_TRUE(Matches(pixel, c.covered ? octahedron : kBlack)) << Show(pixel);
  }
}

// The model moves with PosX and PosY and recedes with OffsetZ: its centre
// (the cube's front face) lands where the projection puts it.
TEST_F(RenderTest, ModelMovesAndRecedes) {
  struct MoveCase {
    double PosX, PosY, OffsetZ;
  };
  const MoveCase cases[] = {{2, 1, 0}, {-1, -0.8, 10}, {1.5, -1, -10}};
  const Rgb cube = UnderOctahedron(Lit(kSolidCube, 1.0));
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.PosX) + ", " + std::to_string(c.PosY) + ", " + std::to_string(c.OffsetZ));
    FakePlatform platform;
    Saver saver(platform);
    saver.form.PosX = c.PosX;
    saver.form.PosY = c.PosY;
    saver.form.OffsetZ = c.OffsetZ;
    Frame frame;
    DrawFrame(saver.form, platform, frame);
    // The cube's front face at (0.15, 0.15, 0.35) of the model keeps its lit
    // colour wherever the model is (the lights and the viewer are at
    // infinity); the spot where it sits at rest no longer shows it.
    const Pixel p = PixelOf(c.PosX + 0.15, c.PosY + 0.15, c.OffsetZ - 15 + 0.35);
    const std::array<int, 3> pixel = frame.At(p.x, p.y);
    EXPECT_TRUE(Matches(pixel, cube)) << Show(pixel);
    const Pixel rest = ModelPixel(0.15, 0.15, 0.35);
    EXPECT_FALSE(Matches(frame.At(rest.x, rest.y), cube));
  }
}

}  // namespace
}  // namespace tovarin

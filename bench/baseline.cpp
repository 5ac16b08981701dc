// The benchmarks' baseline: the smallest program of our own that shows the
// saver's scene as the saver does. Plain SDL2 for the window, the same
// OpenGL, GLU and GLUT calls in the same order, the same state update (from
// tovarin_motion) and the same 50 ms pacing: take a reading, advance, draw
// and swap, take a reading, sleep the rest. No platform layer, no dispatch,
// no previous-instance test, no pointer rule. Any key ends it. Its swaps are
// counted the way the counted saver counts them, into the report that
// TOVARIN_BENCH_REPORT names.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "animation/pacing.h"
#include "animation/random_source.h"
#include "animation/state_update.h"
#include "bench/swap_recorder.h"
#include "render/scene_arguments.h"
#include "saver/saver_state.h"

namespace {

using tovarin::SaverState;

// Fills a colour in the order red, green, blue, alpha.
void Fill(float (&colour)[4], float red, float green, float blue, float alpha) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
}

// The saver's OpenGL state for the whole run: blending by alpha, a depth test
// that passes on equal depth, flat shading, the perspective and the lights.
void SetUpScene(int width, int height) {
  glutInitDisplayMode(GLUT_DOUBLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);

  const float aspect = tovarin::AspectRatio(static_cast<float>(width), static_cast<float>(height));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(tovarin::kFieldOfView, aspect, tovarin::kNearPlane, tovarin::kFarPlane);
  glViewport(0, 0, width, height);

  float ambient[4];
  float diffuse[4];
  float specular[4];
  Fill(ambient, 0.4f, 0.2f, 0.1f, 0.2f);
  Fill(diffuse, 0.3f, 0.3f, 0.3f, 0.0f);
  Fill(specular, 0.5f, 0.5f, 0.5f, 0.4f);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT2, GL_SPECULAR, specular);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHT2);
}

// One frame of the model, call for call as the saver draws it, then the swap.
void DrawFrame(const SaverState& s, SDL_Window* window) {
  using namespace tovarin;
  float colour[4] = {0, 0, 0, 0};
  float shininess = 0;

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(NearestFloat(s.PosX), NearestFloat(s.PosY), ModelDepth(s.OffsetZ));
  glRotatef(NearestFloat(s.AngleY), 0.0f, 1.0f, 0.0f);
  glRotatef(NearestFloat(s.AngleX), 1.0f, 0.0f, 0.0f);

  Fill(colour, 0.5f, 0.5f, 0.5f, 0.5f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  Fill(colour, 1.0f, 0.0f, 0.0f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  glutWireCube(WireCubeEdge(s.Pulse));

  Fill(colour, 0.2f, 0.9f, 0.2f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.0f, 0.0f, 0.0f, 0.0f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
  shininess = 128.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glScalef(SolidCubeSquash(s.Pulse), 1.0f, 1.0f);
  glutSolidCube(kSolidCubeEdge);
  glPopMatrix();

  Fill(colour, 0.9f, 0.6f, 0.3f, 1.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.7f, 1.0f, 0.2f, 0.5f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
  shininess = 10.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);
  glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(-2.0f * kSphereOffset, 0.0f, 0.0f);
  glutSolidSphere(SphereRadius(s.Pulse), kSphereSlices, kSphereStacks);
  glTranslatef(kSphereOffset, 0.0f, 0.0f);

  glScalef(kOctahedronScale, kOctahedronScale, kOctahedronScale);
  Fill(colour, 0.1f, 0.2f, 0.7f, 0.3f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  Fill(colour, 0.2f, 0.2f, 1.0f, 1.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
  shininess = 20.0f;
  glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  glPushMatrix();
  glRotatef(OctahedronSpin(s.FrameCount), 0.0f, 0.0f, 1.0f);
  glutSolidOctahedron();
  glPopMatrix();

  SDL_GL_SwapWindow(window);
}

// Fails the start with a message and exit code 1.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tovarin_bench_baseline: %s: %s\n", what, SDL_GetError());
  _exit(1);
}

// Empties the event queue; a key (or a close) writes the report, releases
// the context and ends the program at once.
void HandleEvents(const tovarin::SwapRecorder& recorder, SDL_GLContext context) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) {
      recorder.WriteReport();
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(context);
      _exit(0);
    }
  }
}

}  // namespace

int main(int /*argc*/, char** argv) {
  tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  // The saver's own choice of rasteriser threads, so that both draw alike.
  setenv("LP_NUM_THREADS", "0", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("cannot start SDL's video");
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) Fail("cannot read the display's size");
  SDL_Window* window =
      SDL_CreateWindow("baseline", bounds.x, bounds.y, bounds.w, bounds.h,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window == nullptr) Fail("cannot create the window");
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) Fail("cannot create an OpenGL context");
  SDL_ShowCursor(SDL_DISABLE);

  // GLUT draws its shapes once it is initialised; it opens no window here.
  int glutArgc = 1;
  char* glutArgv[] = {argv[0], nullptr};
  glutInit(&glutArgc, glutArgv);

  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  SetUpScene(width, height);

  SaverState state;
  tovarin::Pcg32Source random;
  tovarin::StartMotion(state);
  for (;;) {
    HandleEvents(recorder, context);
    const std::uint32_t start = SDL_GetTicks();
    tovarin::AdvancePass(state, random);
    DrawFrame(state, window);
    recorder.RecordSwap();
    const std::uint32_t end = SDL_GetTicks();
    if (const std::optional<std::uint32_t> rest = tovarin::RestOfFrame(start, end)) {
      HandleEvents(recorder, context);
      SDL_Delay(*rest);
    }
  }
}

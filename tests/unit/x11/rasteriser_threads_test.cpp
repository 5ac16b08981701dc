// The real backend asks Mesa's software rasteriser to draw on the saver's own
// thread, which costs this small scene less than half the CPU of one thread
// per core, unless the user has chosen a number of threads. Each test runs
// in a process of its own (as CTest runs them), so OpenGL is loaded fresh.
#include <GL/gl.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/x11/x11_platform.h"
#include "render/pixel_format_request.h"
#include "tests/unit/x11/display_test.h"

namespace tovarin {
namespace {

// The threads this process has now.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

// Makes the saver's window and a current context on it, and draws one frame.
void DrawOneFrame(X11Platform& platform) {
  platform.CreateSaverWindow();
  ASSERT_NO_FATAL_FAILURE(SetSaverPixelFormat(platform));
  const HDC dc = platform.GetDC();
  const HGLRC context = platform.wglCreateContext(dc);
  ASSERT_NE(context, 0u);
  ASSERT_TRUE(platform.wglMakeCurrent(dc, context));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
  platform.SwapBuffers(dc);
}

// The tests need an X display with GLX.
class RasteriserThreads : public DisplayTest {};

// What one frame of the saver left behind, for a given LP_NUM_THREADS.
struct ThreadsOutcome {
  std::string setting;   // the variable after the frame
  std::string renderer;  // GL_RENDERER
  int extraThreads = 0;  // threads the process gained
};

// Starts the saver's platform with the variable set to `setting` (unset for
// nullptr), draws one frame and reports what it left behind.
void FrameWithSetting(const char* setting, ThreadsOutcome& outcome) {
  if (setting == nullptr) {
    unsetenv("LP_NUM_THREADS");
  } else {
    setenv("LP_NUM_THREADS", setting, 1);
  }
  const int before = ThreadCount();
  char program[] = "tovarin";
  char saverSwitch[] = "/s";
  char* argv[] = {program, saverSwitch, nullptr};
  X11Platform platform(2, argv);
  ASSERT_NO_FATAL_FAILURE(DrawOneFrame(platform));
  const char* after = std::getenv("LP_NUM_THREADS");
  ASSERT_NE(after, nullptr);
  outcome.setting = after;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ASSERT_NE(renderer, nullptr);
  outcome.renderer = renderer;
  outcome.extraThreads = ThreadCount() - before;
}

// Unset, the variable is set to 0 before OpenGL loads, and llvmpipe then
// starts no thread per core: the whole of OpenGL adds at most a couple of
// threads (its shader cache's) to the process.
TEST_F(RasteriserThreads, NoneUnlessAsked) {
  ThreadsOutcome outcome;
  ASSERT_NO_FATAL_FAILURE(FrameWithSetting(nullptr, outcome));
  EXPECT_EQ(outcome.setting, "0");
  if (outcome.renderer.find("llvmpipe") == std::string::npos)
    GTEST_SKIP() << "not llvmpipe: " << outcome.renderer;
  if (std::thread::hardware_concurrency() < 4) GTEST_SKIP() << "too few cores to tell the settings apart";
  EXPECT_LE(outcome.extraThreads, 2) << "llvmpipe started threads of its own";
}

// A number of threads that the user has chosen is left as it is, and
// llvmpipe starts that many.
TEST_F(RasteriserThreads, TheUsersChoiceStays) {
  ThreadsOutcome outcome;
  ASSERT_NO_FATAL_FAILURE(FrameWithSetting("4", outcome));
  EXPECT_EQ(outcome.setting, "4");
  if (outcome.renderer.find("llvmpipe") == std::string::npos)
    GTEST_SKIP() << "not llvmpipe: " << outcome.renderer;
  EXPECT_GE(outcome.extraThreads, 4) << "llvmpipe's own threads";
}

}  // namespace
}  // namespace tovarin

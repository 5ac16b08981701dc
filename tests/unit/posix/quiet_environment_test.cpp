// The variables that would make the libraries under the saver write a file
// or print on standard output are taken out; the ones that choose a driver
// and the settings of the drivers' shader disk caches stay.
#include "platform/posix/quiet_environment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tovarin {
namespace {

// Each family goes as a whole; driver choices, the shader cache's settings
// and other programs' variables stay.
TEST(QuietEnvironment, WhichVariablesGo) {
  struct Case {
    const char* name;
    bool goes;
  } cases[] = {
      {"GLUT_DIALS_SERIAL", true},
      {"GLUT_FPS", true},
      {"MESA_SHADER_DUMP_PATH", true},
      {"MESA_SHADER_CAPTURE_PATH", true},
      {"MESA_SHADER_CACHE", true},
      {"MESA_LOG_FILE", true},
      {"MESA_GLSL", true},
      {"GALLIUM_TRACE", true},
      {"GALLIUM_DDEBUG", true},
      {"GALLIVM_DEBUG", true},
      {"LP_DEBUG", true},
      {"LIBGL_DEBUG", true},
      {"ST_DEBUG", true},
      {"NIR_DEBUG", true},
      {"LIBGL_ALWAYS_SOFTWARE", false},
      {"MESA_LOADER_DRIVER_OVERRIDE", false},
      {"GALLIUM_DRIVER", false},
      {"LP_NUM_THREADS", false},
      {"MESA_SHADER_CACHE_DIR", false},
      {"MESA_SHADER_CACHE_DISABLE", false},
      {"MESA_SHADER_CACHE_MAX_SIZE", false},
      {"MESA_GLSL_CACHE_DIR", false},
      {"MESA_DISK_CACHE_SINGLE_FILE", false},
      {"XDG_CACHE_HOME", false},
      {"DISPLAY", false},
      {"HOME", false},
      {"XSCREENSAVER_WINDOW", false},
      {"GLUT", false},
      {"MESA", false},
      {"SDL_VIDEODRIVER", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWritingVariable(c.name), c.goes) << c.name;
}

// In a child of its own (the call changes standard output): the writing
// variables are gone, the bus is off, the shader caches are left as they
// were (on, where nothing turned them off, in the folder the user chose),
// the rest is as it was, and what is printed on standard output arrives on
// standard error.
TEST(QuietEnvironment, TheCallCleansTheEnvironment) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    int failures = 0;
    setenv("GLUT_DIALS_SERIAL", "/tmp/x", 1);
    setenv("MESA_SHADER_CACHE_DIR", "/tmp/y", 1);
    for (const char* unset :
         {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE", "__GL_SHADER_DISK_CACHE"}) {
      unsetenv(unset);
    }
    setenv("MESA_SHADER_DUMP_PATH", "/tmp/z", 1);
    setenv("GALLIUM_HUD", "fps", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
    setenv("TOVARIN_TEST_KEPT", "kept", 1);
    setenv("XDG_CACHE_HOME", "relative", 1);
    setenv("XDG_RUNTIME_DIR", "", 1);
    QuietEnvironment();
    if (std::getenv("XDG_CACHE_HOME") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr) ++failures;
    for (const char* gone :
         {"GLUT_DIALS_SERIAL", "MESA_SHADER_DUMP_PATH", "GALLIUM_HUD", "MESA_SHADER_CACHE_DISABLE",
          "MESA_GLSL_CACHE_DISABLE", "__GL_SHADER_DISK_CACHE"}) {
      if (std::getenv(gone) != nullptr) ++failures;
    }
    auto is = [](const char* name, const char* value) {
      const char* found = std::getenv(name);
      return found != nullptr && std::strcmp(found, value) == 0;
    };
    if (!is("LIBGL_ALWAYS_SOFTWARE", "1") || !is("TOVARIN_TEST_KEPT", "kept")) ++failures;
    if (!is("MESA_SHADER_CACHE_DIR", "/tmp/y")) ++failures;
    if (!is("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress)) ++failures;
    if (write(STDOUT_FILENO, "on stdout", 9) != 9) ++failures;
    _exit(failures);
  }
  close(pipeFds[1]);
  std::string seen;
  char buffer[64];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, "on stdout");
}

}  // namespace
}  // namespace tovarin

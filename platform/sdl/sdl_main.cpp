// The program for Linux: the SDL platform, then Main.
#include "platform/sdl/sdl_platform.h"
#include "startup/module1.h"

int main(int argc, char** argv) {
  tovarin::SdlPlatform platform(argc, argv);
  tovarin::Main(platform);
  return platform.ExitCode();
}

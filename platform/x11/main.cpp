// The program for Linux: the X11 platform, then Main.
#include "platform/x11/x11_platform.h"
#include "startup/module1.h"

int main(int argc, char** argv) {
  tovarin::X11Platform platform(argc, argv);
  tovarin::Main(platform);
  return platform.ExitCode();
}

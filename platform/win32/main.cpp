// The program for Windows: the Win32 platform, then Main.
#include "platform/win32/win32_platform.h"
#include "startup/module1.h"

int main() {
  tovarin::Win32Platform platform;
  tovarin::Main(platform);
  return 0;
}

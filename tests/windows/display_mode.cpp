// Changes the primary monitor's display mode as a Windows program does, for
// the tests of a display change under a running saver:
//   tovarin_display_mode WIDTH HEIGHT   the mode of that size (the system
//                                        tells every window: WM_DISPLAYCHANGE)
//   tovarin_display_mode                the mode of the registry, as before
// Exits with 0 when the system has changed it, 1 otherwise, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

// The size from the command line, then the system's change.
int main(int argc, char** argv) {
  if (argc == 1) {
    const LONG restored = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    std::printf("%ld\n", restored);
    return restored == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: tovarin_display_mode [WIDTH HEIGHT]\n");
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    std::fprintf(stderr, "tovarin_display_mode: %s x %s is not a size\n", argv[1], argv[2]);
    return 2;
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  const LONG changed = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
  std::printf("%ld\n", changed);
  return changed == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

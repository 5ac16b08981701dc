#include "platform/sdl/sdl_platform.h"

#include <unistd.h>

#include <cstdio>

namespace tovarin {

SdlPlatform::SdlPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine_ += ' ';
    commandLine_ += argv[i];
  }
}
SdlPlatform::~SdlPlatform() = default;
bool SdlPlatform::PrevInstance() { return false; }
std::string SdlPlatform::CommandLine() { return commandLine_; }
void SdlPlatform::End() { _exit(0); }
void SdlPlatform::MsgBox(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}
void SdlPlatform::CreateSaverWindow() {}
void SdlPlatform::ShowWindow() {}
void SdlPlatform::SetScaleModePixels() {}
float SdlPlatform::ScaleWidth() { return 1024; }
float SdlPlatform::ScaleHeight() { return 768; }
HDC SdlPlatform::GetDC() { return 1; }
std::optional<WindowEvent> SdlPlatform::PeekMessage() { return std::nullopt; }
int SdlPlatform::ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR&) { return 0; }
bool SdlPlatform::SetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR&) { return false; }
HGLRC SdlPlatform::wglCreateContext(HDC) { return 0; }
bool SdlPlatform::wglMakeCurrent(HDC, HGLRC) { return false; }
bool SdlPlatform::wglDeleteContext(HGLRC) { return false; }
bool SdlPlatform::SwapBuffers(HDC) { return false; }
std::uint32_t SdlPlatform::timeGetTime() { return 0; }
void SdlPlatform::Sleep(std::uint32_t) {}

}  // namespace tovarin

// The real backend: SDL2 on X11.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tovarin {

class SdlPlatform final : public Platform {
 public:
  SdlPlatform(int argc, char** argv);
  ~SdlPlatform() override;

  bool PrevInstance() override;
  std::string CommandLine() override;
  [[noreturn]] void End() override;
  void MsgBox(std::string_view text) override;
  void CreateSaverWindow() override;
  void ShowWindow() override;
  void SetScaleModePixels() override;
  float ScaleWidth() override;
  float ScaleHeight() override;
  HDC GetDC() override;
  std::optional<WindowEvent> PeekMessage() override;
  int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) override;
  bool SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) override;
  HGLRC wglCreateContext(HDC hdc) override;
  bool wglMakeCurrent(HDC hdc, HGLRC hglrc) override;
  bool wglDeleteContext(HGLRC hglrc) override;
  bool SwapBuffers(HDC hdc) override;
  std::uint32_t timeGetTime() override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  std::string commandLine_;
};

}  // namespace tovarin

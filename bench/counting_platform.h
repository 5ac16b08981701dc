// A platform that is another platform, watched: it hands every call on
// unchanged and notes the moment each buffer swap returns, so that a
// benchmark counts the frames that the saver shows from inside the saver,
// whatever way the backend loads OpenGL. Its End writes the report first.
#pragma once

#include "bench/swap_recorder.h"
#include "platform/platform.h"

namespace tovarin {

class CountingPlatform final : public Platform {
 public:
  CountingPlatform(Platform& inner, SwapRecorder& recorder) : inner_(inner), recorder_(recorder) {}
  CountingPlatform(const CountingPlatform&) = delete;
  CountingPlatform& operator=(const CountingPlatform&) = delete;

  bool PrevInstance() override { return inner_.PrevInstance(); }
  std::string CommandLine() override { return inner_.CommandLine(); }
  [[noreturn]] void End() override;
  void MsgBox(std::string_view text) override { inner_.MsgBox(text); }
  void CreateSaverWindow() override { inner_.CreateSaverWindow(); }
  void ShowWindow() override { inner_.ShowWindow(); }
  void SetScaleModePixels() override { inner_.SetScaleModePixels(); }
  float ScaleWidth() override { return inner_.ScaleWidth(); }
  float ScaleHeight() override { return inner_.ScaleHeight(); }
  SurfacePoint ClientOrigin() override { return inner_.ClientOrigin(); }
  HDC GetDC() override { return inner_.GetDC(); }
  bool SurfaceVisible() override { return inner_.SurfaceVisible(); }
  std::optional<WindowEvent> PeekMessage() override { return inner_.PeekMessage(); }
  int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) override {
    return inner_.ChoosePixelFormat(hdc, pfd);
  }
  bool SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) override {
    return inner_.SetPixelFormat(hdc, format, pfd);
  }
  HGLRC wglCreateContext(HDC hdc) override { return inner_.wglCreateContext(hdc); }
  bool wglMakeCurrent(HDC hdc, HGLRC hglrc) override { return inner_.wglMakeCurrent(hdc, hglrc); }
  bool wglDeleteContext(HGLRC hglrc) override { return inner_.wglDeleteContext(hglrc); }
  bool SwapBuffers(HDC hdc) override;
  std::uint32_t timeGetTime() override { return inner_.timeGetTime(); }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }
  bool GlutDisplayOpens() override { return inner_.GlutDisplayOpens(); }
  bool GlutInitOnOwnThread() override { return inner_.GlutInitOnOwnThread(); }

 private:
  Platform& inner_;
  SwapRecorder& recorder_;
};

}  // namespace tovarin

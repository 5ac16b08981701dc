// The whole contract that Tovarin asks of the system it runs on.
//
// A port to another system provides one class derived from Platform. Nothing
// above platform/ sees the window system: events arrive as plain values, the
// window and its rendering contexts as small integer handles.
//
// Backends: platform/x11 (Xlib and GLX), platform/win32 (the Win32 API) and
// platform/fake (the test double, which records every call and keeps a
// virtual clock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovarin {

// The application's title: the caption of every message box, and the first
// line of the about message.
inline constexpr char kApplicationTitle[] = "Tovarin";

// The window's device context: the same value for the window's whole life.
using HDC = std::uint32_t;
// A rendering context, as a 32-bit value; 0 is "no context".
using HGLRC = std::uint32_t;

// The pixel-format request that InitGL fills and hands to ChoosePixelFormat
// and then, unchanged, to SetPixelFormat. Fields that are not listed are
// zero in the request, so they are left out here.
struct PIXELFORMATDESCRIPTOR {
  std::uint16_t nSize = 0;
  std::uint16_t nVersion = 0;
  std::uint32_t dwFlags = 0;
  std::uint8_t iPixelType = 0;
  std::uint8_t cColorBits = 0;
  std::uint8_t cDepthBits = 0;
  std::uint8_t iLayerType = 0;
};

inline constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x01;
inline constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x04;
inline constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x20;
inline constexpr std::uint8_t PFD_TYPE_RGBA = 0;
inline constexpr std::uint8_t PFD_MAIN_PLANE = 0;

// A point of the drawing surface in pixels, counted from its lower left
// corner (OpenGL's window coordinates).
struct SurfacePoint {
  int x = 0;
  int y = 0;
};

// The Shift argument of the handlers: which of Shift, Ctrl and Alt are held,
// either side of the keyboard.
inline constexpr std::int16_t kShiftMask = 1;
inline constexpr std::int16_t kCtrlMask = 2;
inline constexpr std::int16_t kAltMask = 4;
// The Button argument of the pointer's handler: which buttons are held.
inline constexpr std::int16_t kLeftButton = 1;
inline constexpr std::int16_t kRightButton = 2;
inline constexpr std::int16_t kMiddleButton = 4;

// One pending window message, as the pump hands it to the saver window.
struct WindowEvent {
  enum class Kind {
    KeyDown,    // a key went down (any key, modifiers alone included)
    MouseMove,  // the pointer moved over the window, or entered it
    Close,      // the window is being closed by someone else (window manager)
    Resize,     // the drawing area changed: the screen under the saver's own
                // window, or the host's window; ScaleWidth, ScaleHeight and
                // ClientOrigin already tell the new client area
  };
  Kind kind = Kind::KeyDown;
  std::int16_t KeyCode = 0;  // KeyDown: the key
  std::int16_t Shift = 0;    // KeyDown, MouseMove: kShiftMask, kCtrlMask, kAltMask
  std::int16_t Button = 0;   // MouseMove: kLeftButton, kRightButton, kMiddleButton
  float X = 0;               // MouseMove: pointer position in client pixels
  float Y = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Process ---------------------------------------------------------
  // True when another instance of the program, of this user on this
  // display, is already running. The first call also claims the name for
  // this process, for its whole life.
  virtual bool PrevInstance() = 0;
  // What follows the program's name on the command line, the arguments
  // joined by single blanks; empty when there are none.
  virtual std::string CommandLine() = 0;
  // Ends the program at once: no further code of the program runs.
  [[noreturn]] virtual void End() = 0;

  // --- Message box -----------------------------------------------------
  // A modal box with the text, one OK button, no icon and the application
  // title as caption; returns when the user has dismissed it.
  virtual void MsgBox(std::string_view text) = 0;

  // --- Window ----------------------------------------------------------
  // Creates the saver window, hidden: borderless, covering the screen, no
  // task-bar entry, key preview, an invisible pointer.
  virtual void CreateSaverWindow() = 0;
  // Makes the window visible (not modal) and gives it the keyboard.
  virtual void ShowWindow() = 0;
  // Sets the client area's coordinate unit to pixels (the only unit here).
  virtual void SetScaleModePixels() = 0;
  // The client area's size in pixels of the drawing surface.
  virtual float ScaleWidth() = 0;
  virtual float ScaleHeight() = 0;
  // Where the client area's lower left corner lies in the drawing surface:
  // (0, 0) where the two are one, elsewhere where the surface is larger (a
  // window over several monitors whose client area is the primary monitor).
  virtual SurfacePoint ClientOrigin() = 0;
  // The window's own device context.
  virtual HDC GetDC() = 0;
  // True while anything of the window's drawing surface can be seen: false
  // while other windows cover it whole or its monitor is powered off, when
  // a frame drawn would reach no one. Asks the system nothing: the answer
  // is what the last pump found.
  virtual bool SurfaceVisible() = 0;

  // --- Pumping of pending window messages ------------------------------
  // The next pending message of the program's windows, or nothing when
  // none is left. Never waits.
  virtual std::optional<WindowEvent> PeekMessage() = 0;

  // --- Pixel format and rendering context ------------------------------
  // The index of the pixel format closest to the request, 0 when there is
  // none at all.
  virtual int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) = 0;
  virtual bool SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) = 0;
  // A new rendering context for the window, 0 on failure.
  virtual HGLRC wglCreateContext(HDC hdc) = 0;
  // Makes the context current on the window; (0, 0) makes none current.
  virtual bool wglMakeCurrent(HDC hdc, HGLRC hglrc) = 0;
  virtual bool wglDeleteContext(HGLRC hglrc) = 0;
  // Shows the finished back buffer.
  virtual bool SwapBuffers(HDC hdc) = 0;

  // --- Timer and sleep -------------------------------------------------
  // Milliseconds since an arbitrary start, wrapping from 4294967295 to 0.
  virtual std::uint32_t timeGetTime() = 0;
  // Waits at least the given number of milliseconds, without spinning.
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // --- GLUT's display ---------------------------------------------------
  // True when glutInit will find the display that it opens by itself:
  // where it cannot, freeglut ends the process inside glutInit, so GLUT is
  // then left alone and its shapes are not drawn.
  virtual bool GlutDisplayOpens() = 0;
  // True where glutInit may run on a thread of its own while the window's
  // pixel format is chosen and its context made and bound: where it opens a
  // display connection of its own and sets up OpenGL for it (X11), which
  // takes tens of milliseconds that would otherwise come before the first
  // frame. A platform that says so has set OpenGL up for the window's own
  // display when it made the window, so that GLUT's set-up is the second.
  // Where it is true, GLUT's display is asked about before the pixel format
  // is chosen.
  virtual bool GlutInitOnOwnThread() = 0;
};

}  // namespace tovarin

// Every call of the contract, declared for a backend's class in one line:
// the contract is spelled out once, above, and each backend defines every
// call in its own source, in its system's terms.
#define TOVARIN_PLATFORM_CALLS                                                         \
  bool PrevInstance() override;                                                        \
  std::string CommandLine() override;                                                  \
  [[noreturn]] void End() override;                                                    \
  void MsgBox(std::string_view text) override;                                         \
  void CreateSaverWindow() override;                                                   \
  void ShowWindow() override;                                                          \
  void SetScaleModePixels() override;                                                  \
  float ScaleWidth() override;                                                         \
  float ScaleHeight() override;                                                        \
  SurfacePoint ClientOrigin() override;                                                \
  HDC GetDC() override;                                                                \
  bool SurfaceVisible() override;                                                      \
  std::optional<WindowEvent> PeekMessage() override;                                   \
  int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) override;           \
  bool SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) override; \
  HGLRC wglCreateContext(HDC hdc) override;                                            \
  bool wglMakeCurrent(HDC hdc, HGLRC hglrc) override;                                  \
  bool wglDeleteContext(HGLRC hglrc) override;                                         \
  bool SwapBuffers(HDC hdc) override;                                                  \
  std::uint32_t timeGetTime() override;                                                \
  void Sleep(std::uint32_t milliseconds) override;                                     \
  bool GlutDisplayOpens() override;                                                    \
  bool GlutInitOnOwnThread() override;

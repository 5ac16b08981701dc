// The Windows backend: the Win32 API itself, one call for one call.
//
// Checklist of what it supports:
//  - process: previous instance from a named mutex in the session's
//    namespace, held for the process's life (instance.h); the argument
//    text from GetCommandLineW after the program's path, found from the
//    module's own file name (GetModuleFileNameW) where the line begins
//    with it unquoted, else as Windows splits it (command_line.h), in
//    UTF-8; ending at once with ExitProcess, the saver window destroyed
//    first (the foreground goes back to the window that had it)
//  - message box: MessageBoxW, OK only, no icon, caption "Tovarin"; the
//    texts UTF-8 in the program, UTF-16 at the call; owned by the window
//    that a settings request names (/c:HWND), so modal to it, else by none
//    (message_box.h)
//  - window: a class with its own device context (CS_OWNDC), the system
//    colour COLOR_SCROLLBAR as background, the invisible cursor made with
//    CreateCursor from the 32 x 32 AND and XOR masks; WS_POPUP, topmost, no
//    task-bar entry (WS_EX_TOOLWINDOW), created hidden at its restored size
//    of 3675 x 3540 twips, placed over the whole virtual screen, every
//    monitor (SM_XVIRTUALSCREEN, SM_YVIRTUALSCREEN, SM_CXVIRTUALSCREEN,
//    SM_CYVIRTUALSCREEN), and only then shown; never maximised (window.h)
//  - client area: the primary monitor (SM_CXSCREEN x SM_CYSCREEN at the
//    screen's origin) within the window, as ScaleWidth, ScaleHeight and
//    ClientOrigin; the model is drawn there, the other monitors stay black
//    (screen_layout.h)
//  - events: WM_KEYDOWN and WM_SYSKEYDOWN -> KeyDown, WM_MOUSEMOVE over any
//    monitor in screen pixels -> MouseMove, WM_CLOSE -> Close, the loss of
//    the foreground once held (WM_ACTIVATEAPP, WM_ACTIVATE or WM_NCACTIVATE
//    with FALSE, as Windows' screen-saver library takes them) -> Close,
//    WM_DISPLAYCHANGE -> the window covers the new virtual screen, then
//    Resize (events.h, screen_layout.h); clicks are no event; the pump is
//    PeekMessageW with PM_REMOVE, TranslateMessage and DispatchMessageW
//    until the queue is empty and no sent message has left an event
//  - pixel format and context: ChoosePixelFormat, SetPixelFormat,
//    wglCreateContext, wglMakeCurrent, wglDeleteContext and SwapBuffers on
//    the window's own device context, the request filled into the system's
//    PIXELFORMATDESCRIPTOR; contexts as small 32-bit handles (context.h)
//  - timer and sleep: timeGetTime (winmm) and Sleep (kernel32); no timer
//    resolution of the backend's own
//  - GLUT's display: always there (freeglut for Windows opens none);
//    DISPLAY is taken out of the process's environment before glutInit,
//    which runs on the window's own thread
//
// Not supported:
//  - a model on each monitor: only the primary one shows it, the others
//    are black
//  - a change of DPI while the saver runs (WM_DPICHANGED)
//  - the preview in the settings' small window: /p ends at once
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/events.h"
#include "platform/win32/instance.h"
#include "platform/win32/screen_layout.h"
#include "platform/window_handles.h"

namespace tovarin {

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  TOVARIN_PLATFORM_CALLS

  // The window procedure's part: queues the event that a message of the
  // saver window stands for; true when the message is the saver's alone
  // (the system's default handling is then left out).
  bool HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

 private:
  void CoverScreenAgain();
  ClientArea Area() const;

  InstanceMutex instance_;
  void* window_ = nullptr;           // HWND of the saver window, once created
  void* dc_ = nullptr;               // its own device context
  void* cursor_ = nullptr;           // its invisible cursor
  ScreenCover layout_;               // the window over the screens, the client area in it
  bool shown_ = false;               // ShowWindow has placed it over them
  ForegroundWatch foreground_;       // its hold on the foreground
  std::vector<WindowEvent> events_;  // translated, not yet handed out
  std::size_t nextEvent_ = 0;
  ContextTable contexts_;  // the system's contexts behind their handles
};

}  // namespace tovarin

// A Windows program for the end-to-end tests: what only another Windows
// program can see or do with the saver's and the setup's windows.
//
//   tovarin_window_probe owner SCR SWITCH   starts SCR with SWITCH, "HWND" in it
//                                           replaced by a window of the probe's
//                                           own, and tells who owns the box and
//                                           whether that window was enabled
//   tovarin_window_probe keys SECONDS       a window that takes the foreground
//                                           and prints the characters it gets,
//                                           until a "z" or the time is up
//   tovarin_window_probe texts CAPTION      the texts of the controls of each
//                                           shown window whose caption holds
//                                           CAPTION
//   tovarin_window_probe click CAPTION TEXT clicks the button of that text in
//                                           such a window
//   tovarin_window_probe active             the live screen-saver setting
//                                           (SPI_GETSCREENSAVEACTIVE): active=0|1
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kProbeClass = L"Tovarin.Probe";

// Plain text of a window (its caption, or a control's label or contents),
// asked of the window itself, as the text of another program's edit field
// is only known there.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          &copied) == 0) {
    return L"";
  }
  text[1023] = L'\0';
  return text;
}

// A window's class name.
std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

// UTF-16 as UTF-8 for the standard output.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

// Handles every message waiting for the probe's own windows.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Waits for the process to end, handling the probe's messages meanwhile (the
// box's owner is the probe's window: its thread must answer).
bool WaitPumping(HANDLE process, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    if (waited >= milliseconds) return false;
    const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, milliseconds - waited, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return true;
    Pump();
  }
}

// The characters that the keys window has received.
std::wstring g_keys;

// The probe's windows: the keys window notes its characters.
LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    g_keys += static_cast<wchar_t>(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A shown top-level window of the probe's, with that caption.
HWND ProbeWindow(const wchar_t* caption) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ProbeProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  windowClass.lpszClassName = kProbeClass;
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, kProbeClass, caption, WS_POPUP | WS_BORDER, 200, 200, 240, 160, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  // Shown first, then made the foreground window: the keyboard goes to a
  // window that is on the screen.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(window);
  // The keyboard focus once more after a while: given before the window
  // was on the screen, it may not have reached it.
  for (int i = 0; i < 5; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    Pump();
  }
  SetFocus(nullptr);
  SetFocus(window);
  Pump();
  return window;
}

// What the search for another process's window looks for, and finds.
struct Search {
  DWORD process = 0;
  const wchar_t* caption = nullptr;
  std::vector<HWND> found;
};

// Notes a shown top-level window of the searched process (or of any, when
// none is given) whose caption holds the text.
BOOL CALLBACK NoteWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (search->process != 0 && process != search->process) return TRUE;
  if (IsWindowVisible(window) == FALSE) return TRUE;
  if (std::wcsstr(TextOf(window).c_str(), search->caption) == nullptr) return TRUE;
  search->found.push_back(window);
  return TRUE;
}

// The shown top-level windows of a process (0: any) whose caption holds the text.
std::vector<HWND> WindowsWithCaption(DWORD process, const wchar_t* caption) {
  Search search;
  search.process = process;
  search.caption = caption;
  EnumWindows(NoteWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Notes every control of a window.
BOOL CALLBACK NoteChild(HWND child, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(child);
  return TRUE;
}

// Every control of a window, in the system's order.
std::vector<HWND> Controls(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, NoteChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The settings box's owner: starts the saver with the switch, its "HWND"
// replaced by the probe's window, and reports on its box.
int Owner(const wchar_t* scr, std::wstring switchText) {
  HWND window = ProbeWindow(L"Tovarin probe owner");
  if (window == nullptr) return 1;
  const std::wstring handle = std::to_wstring(reinterpret_cast<std::uintptr_t>(window));
  const std::size_t at = switchText.find(L"HWND");
  if (at != std::wstring::npos) switchText.replace(at, 4, handle);
  std::wstring command = L"\"" + std::wstring(scr) + L"\" " + switchText;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process) == FALSE) {
    std::printf("cannot start the saver: %lu\n", GetLastError());
    return 1;
  }
  HWND box = nullptr;
  for (DWORD waited = 0; box == nullptr && waited < 60000; waited += 100) {
    if (WaitPumping(process.hProcess, 100)) break;
    const std::vector<HWND> boxes = WindowsWithCaption(process.dwProcessId, L"Tovarin");
    if (!boxes.empty()) box = boxes.front();
  }
  if (box == nullptr) {
    std::printf("no box\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  WaitPumping(process.hProcess, 500);  // the box settles
  const HWND boxOwner = GetWindow(box, GW_OWNER);
  std::printf("box-owner=%s\n", boxOwner == window ? "probe" : boxOwner == nullptr ? "none" : "other");
  std::printf("probe-enabled-during=%d\n", IsWindowEnabled(window) != FALSE ? 1 : 0);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  if (!WaitPumping(process.hProcess, 60000)) {
    std::printf("the saver did not end\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit=%lu\n", code);
  Pump();
  std::printf("probe-enabled-after=%d\n", IsWindowEnabled(window) != FALSE ? 1 : 0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DestroyWindow(window);
  return 0;
}

// The keys window: prints the characters it received once a "z" came or the
// time is up.
int Keys(int seconds) {
  HWND window = ProbeWindow(L"Tovarin probe keys");
  if (window == nullptr) return 1;
  const DWORD start = GetTickCount();
  while (g_keys.find(L'z') == std::wstring::npos &&
         GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    Pump();
  }
  std::printf("keys=%s\n", Utf8(g_keys).c_str());
  DestroyWindow(window);
  return 0;
}

// Prints each matching window's caption, then its controls' classes and texts.
int Texts(const wchar_t* caption) {
  for (HWND window : WindowsWithCaption(0, caption)) {
    std::printf("window\t%s\n", Utf8(TextOf(window)).c_str());
    for (HWND control : Controls(window)) {
      if (IsWindowVisible(control) == FALSE) continue;
      std::printf("control\t%s\t%d\t%s\n", Utf8(ClassOf(control)).c_str(),
                  IsWindowEnabled(control) != FALSE ? 1 : 0, Utf8(TextOf(control)).c_str());
    }
  }
  return 0;
}

// Clicks the shown, enabled button of that text in a matching window.
int Click(const wchar_t* caption, const wchar_t* text) {
  for (HWND window : WindowsWithCaption(0, caption)) {
    for (HWND control : Controls(window)) {
      if (IsWindowVisible(control) == FALSE || IsWindowEnabled(control) == FALSE) continue;
      if (ClassOf(control) != L"Button" || TextOf(control) != text) continue;
      PostMessageW(control, BM_CLICK, 0, 0);
      return 0;
    }
  }
  std::printf("no such button\n");
  return 1;
}

// Prints the system's live screen-saver setting, as a program reads it.
// (Under Wine a program with a window of its own reads the display's
// screen-saver timeout instead; the tests keep the two alike.)
int Active() {
  BOOL active = FALSE;
  if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0) == FALSE) return 1;
  std::printf("active=%d\n", active != FALSE ? 1 : 0);
  return 0;
}

}  // namespace

// One of the five requests, from the command line.
int wmain(int argc, wchar_t** argv) {
  const std::wstring request = argc > 1 ? argv[1] : L"";
  if (request == L"owner" && argc == 4) return Owner(argv[2], argv[3]);
  if (request == L"keys" && argc == 3) return Keys(_wtoi(argv[2]));
  if (request == L"texts" && argc == 3) return Texts(argv[2]);
  if (request == L"click" && argc == 4) return Click(argv[2], argv[3]);
  if (request == L"active" && argc == 2) return Active();
  std::printf(
      "usage: tovarin_window_probe owner SCR SWITCH | keys SECONDS | texts CAPTION | click CAPTION TEXT | "
      "active\n");
  return 2;
}

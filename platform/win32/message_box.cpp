#include "platform/win32/message_box.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

namespace tovarin {

namespace {

// UTF-8 text as UTF-16 for the system's calls; a byte that is not valid
// UTF-8 shows as U+FFFD.
std::wstring Utf16Of(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

// A handle that names no window (it has gone) leaves the box without owner.
void ShowMessageBox(void* owner, std::string_view title, std::string_view text) {
  HWND window = static_cast<HWND>(owner);
  if (window != nullptr && IsWindow(window) == FALSE) window = nullptr;
  MessageBoxW(window, Utf16Of(text).c_str(), Utf16Of(title).c_str(), MB_OK);
}

}  // namespace tovarin

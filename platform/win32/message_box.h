// The Windows backend's message box: MessageBoxW, OK only, no icon.
#pragma once

#include <string_view>

namespace tovarin {

// Shows `text` under the caption `title` (both UTF-8, UTF-16 at the call)
// and waits for OK. `owner` is the window (HWND) that owns the box, and so
// is blocked while it is shown; null, or a handle of no window, for none.
void ShowMessageBox(void* owner, std::string_view title, std::string_view text);

}  // namespace tovarin

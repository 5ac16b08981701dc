#include "platform/win32/instance.h"

#include <windows.h>

namespace tovarin {

// The handle goes with the process in any case; this is for tests that make
// more than one.
void InstanceMutex::HandleCloser::operator()(void* handle) const { CloseHandle(handle); }

// CreateMutexW opens the mutex that another process made, and says so. A
// mutex that another instance holds but this process may not open (one of
// another account in the same session) counts as held too.
bool InstanceMutex::PrevInstance(const wchar_t* name) {
  if (previous_) return *previous_;
  handle_.reset(CreateMutexW(nullptr, FALSE, name));
  const DWORD error = GetLastError();
  previous_ = handle_ != nullptr ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
  return *previous_;
}

}  // namespace tovarin

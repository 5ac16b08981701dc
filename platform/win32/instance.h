// The previous-instance test of the Windows backend: a named mutex in the
// session's namespace (Local\), held for the process's whole life. The
// system closes it when the process ends in any way, so a killed instance
// never blocks the next start.
#pragma once

#include <memory>
#include <optional>

namespace tovarin {

// The name that every instance of the saver claims.
inline constexpr const wchar_t* kInstanceMutexName = L"Local\\Tovarin.Saver";

// One claim of the name; it is let go with this object (for tests that make
// more than one) or with the process.
class InstanceMutex {
 public:
  // True when another process (or another InstanceMutex) already holds the
  // name. The first call claims the name and keeps it; later calls give the
  // first call's answer.
  bool PrevInstance(const wchar_t* name = kInstanceMutexName);

 private:
  // Closes the mutex's handle.
  struct HandleCloser {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, HandleCloser> handle_;  // the mutex, once claimed
  std::optional<bool> previous_;                // the first call's answer
};

}  // namespace tovarin

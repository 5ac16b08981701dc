// The previous-instance test of the Windows backend: a named mutex in the
// session's namespace (Local\), held for the process's whole life. The
// system closes it when the process ends in any way, so a killed instance
// never blocks the next start.
#pragma once

namespace tovarin {

// The name that every instance of the saver claims.
inline constexpr const wchar_t* kInstanceMutexName = L"Local\\Tovarin.Saver";

class InstanceMutex {
 public:
  InstanceMutex() = default;
  ~InstanceMutex();
  InstanceMutex(const InstanceMutex&) = delete;
  InstanceMutex& operator=(const InstanceMutex&) = delete;

  // True when another process (or another InstanceMutex) already holds the
  // name. The first call claims the name and keeps it; later calls give the
  // first call's answer.
  bool PrevInstance(const wchar_t* name = kInstanceMutexName);

 private:
  void* handle_ = nullptr;  // the mutex, once claimed
  bool asked_ = false;
  bool previous_ = false;
};

}  // namespace tovarin

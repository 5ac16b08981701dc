// The handles that a real backend gives out for its window: the one device
// context, and the rendering contexts behind their 32-bit handles. The rules
// are the same on every system; only the system's contexts differ.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace tovarin {

// The window's one device context: the same value for the window's whole life.
inline constexpr HDC kDeviceContext = 1;

// The rendering contexts that a backend has made, each behind a handle.
// Handles count up from 1 and are never given out again, also after a
// delete; once they are used up (past 4294967295) no context is made. 0 is
// "no context" and names none.
class ContextTable {
 public:
  ContextTable() = default;
  // A table whose first handle is `first` (a test starts it near the end).
  explicit ContextTable(HGLRC first) : next_(first) {}

  // True while a handle is left for a new context.
  bool HasRoom() const { return next_ != 0; }
  // Keeps the system's context (not null) under a new handle; 0, and
  // nothing kept, when no handle is left.
  HGLRC Add(void* context);
  // The system's context behind a handle, null where the handle names none.
  void* Find(HGLRC handle) const;
  // Forgets the handle; its system's context, which the caller deletes, or
  // null where the handle names none.
  void* Remove(HGLRC handle);
  // The system's contexts still kept, oldest first.
  std::vector<void*> Contexts() const;

 private:
  struct Entry {
    HGLRC handle;
    void* context;
  };
  std::vector<Entry> entries_;
  HGLRC next_ = 1;
};

}  // namespace tovarin

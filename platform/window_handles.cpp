#include "platform/window_handles.h"

#include <algorithm>
#include <limits>

namespace tovarin {

// The next handle is the one after; after the last one there is none.
HGLRC ContextTable::Add(void* context) {
  if (context == nullptr || !HasRoom()) return 0;
  const HGLRC handle = next_;
  next_ = next_ == std::numeric_limits<HGLRC>::max() ? 0 : next_ + 1;
  entries_.push_back(Entry{handle, context});
  return handle;
}

// Handle 0 is never kept, so it finds nothing.
void* ContextTable::Find(HGLRC handle) const {
  for (const Entry& entry : entries_) {
    if (entry.handle == handle) return entry.context;
  }
  return nullptr;
}

// A handle is removed once; a second removal finds nothing.
void* ContextTable::Remove(HGLRC handle) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [handle](const Entry& entry) { return entry.handle == handle; });
  if (found == entries_.end()) return nullptr;
  void* const context = found->context;
  entries_.erase(found);
  return context;
}

// For the backend's clean-up at the end.
std::vector<void*> ContextTable::Contexts() const {
  std::vector<void*> contexts;
  contexts.reserve(entries_.size());
  for (const Entry& entry : entries_) contexts.push_back(entry.context);
  return contexts;
}

}  // namespace tovarin

#include "platform/x11/server_claim.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace tovarin {

std::string ServerClaimName(uid_t uid, std::optional<std::uint32_t> hostWindow) {
  char name[64];
  if (hostWindow) {
    std::snprintf(name, sizeof name, "_TOVARIN_SAVER_U%lu_W0x%x", static_cast<unsigned long>(uid),
                  static_cast<unsigned>(*hostWindow));
  } else {
    std::snprintf(name, sizeof name, "_TOVARIN_SAVER_U%lu", static_cast<unsigned long>(uid));
  }
  return name;
}

// The owner is an input-only window, never mapped: nothing of it is seen.
// The owner is asked and set in one grab of the server, so no other start
// can come between.
bool ServerClaimedByAnother(Display* display, uid_t uid, std::optional<std::uint32_t> hostWindow,
                            unsigned long& owner) {
  const std::string name = ServerClaimName(uid, hostWindow);
  const Atom selection = XInternAtom(display, name.c_str(), False);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  owner = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                        CopyFromParent, CWOverrideRedirect, &attributes);
  XGrabServer(display);
  const Window current = XGetSelectionOwner(display, selection);
  if (current == None) XSetSelectionOwner(display, selection, owner, CurrentTime);
  XUngrabServer(display);
  if (current != None) {
    XDestroyWindow(display, owner);
    owner = 0;
  }
  XFlush(display);
  return current != None;
}

}  // namespace tovarin

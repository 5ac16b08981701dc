// The pixel format and the rendering contexts of the Linux backend, on GLX:
// the visual that meets the saver's request, a context probed before the
// format is reported, and the calls that bind, swap and delete.
//
// Checklist:
//  - the request (double-buffered RGBA with colour and depth bits) as GLX's
//    visual attributes: the exact visual, else the closest one with any
//    sizes, else none; colour-index requests have none
//  - a context made with GLX's legacy call, direct where the driver can,
//    with its X errors expected: a display whose GLX cannot make one (no
//    client driver, no indirect GLX) has no OpenGL, which the format tells
//  - a visual described as OpenGL sees it (a host's window keeps its own)
//  - whether a display offers GLX at all
#pragma once

#include <cstdint>
#include <utility>

#include "platform/platform.h"

// Xlib's display connection, named without Xlib's header and its macros.
struct _XDisplay;

namespace tovarin {

// The pixel formats that ChoosePixelFormat can name: the request as it was
// made, and the closest one with any colour and depth sizes.
inline constexpr int kExactFormat = 1;
inline constexpr int kClosestFormat = 2;

// A visual chosen for a request: its format (0 for none) and its id.
struct VisualChoice {
  int format = 0;
  std::uint32_t visualId = 0;
};

// The visual of the screen that meets the request, or the closest to it.
VisualChoice ChooseVisual(_XDisplay* display, int screen, const PIXELFORMATDESCRIPTOR& pfd);

// What OpenGL can make of a window's visual.
struct HostVisual {
  bool openGl = false;  // the visual carries OpenGL at all
  bool rgba = false;    // RGBA, not colour-index
  bool doubleBuffer = false;
  int colourBits = 0;  // red + green + blue
  int depthBits = 0;
};

// The visual with that id on the display, as OpenGL describes it; all
// false when the display has no such visual or no OpenGL.
HostVisual DescribeHostVisual(_XDisplay* display, std::uint32_t visualId);

// A rendering context for windows of the visual, not made current; null
// where GLX cannot make one (its X errors are expected and noted).
void* CreateGlxContext(_XDisplay* display, std::uint32_t visualId);

// Binds the context to the drawable, or (null, 0) none; waits for the
// server's answer, so that an error about the drawable is told here.
bool MakeGlxCurrent(_XDisplay* display, unsigned long drawable, void* context);

// Deletes the context, releasing it first where it is current.
void DeleteGlxContext(_XDisplay* display, void* context);

// Shows the drawable's finished back buffer.
void SwapGlxBuffers(_XDisplay* display, unsigned long drawable);

// The largest drawable, as (width, height), that the current context can
// draw on whole: its viewport's limit (GL_MAX_VIEWPORT_DIMS) and, where
// the driver tells it, its renderbuffers' (GL_MAX_RENDERBUFFER_SIZE).
std::pair<int, int> CurrentDrawableLimits();

// Sets OpenGL up for the display at once (Mesa loads its driver and sets it
// up for each of the display's screens), as the first visual's choice would
// later: whatever sets OpenGL up for another connection afterwards (GLUT's,
// on a thread of its own) does so second, never at the same time as the
// process's first set-up, which the driver does not make for two threads.
void SetUpGlx(_XDisplay* display);

// True when the display offers GLX; a null display asks a connection of
// its own to DISPLAY, closed again, as glutInit opens its own.
bool DisplayOffersGlx(_XDisplay* display);

}  // namespace tovarin

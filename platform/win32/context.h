// The Windows backend's pixel format and rendering contexts: the system's
// own calls on the window's device context, the request filled into the
// system's PIXELFORMATDESCRIPTOR (every field that ours leaves out is zero
// there).
#pragma once

#include "platform/platform.h"

namespace tovarin {

// The system's closest pixel format to the request on the device context
// `dc` (an HDC); 0 for none.
int ChooseWglFormat(void* dc, const PIXELFORMATDESCRIPTOR& pfd);

// Sets the format on `dc`, with the same request; false when it fails.
bool SetWglFormat(void* dc, int format, const PIXELFORMATDESCRIPTOR& pfd);

// A new rendering context (an HGLRC) for `dc`, not made current; null on
// failure.
void* CreateWglContext(void* dc);

// Binds `context` to `dc`; a null context leaves none current.
bool MakeWglCurrent(void* dc, void* context);

// Deletes the context; the system releases it first if it is current.
bool DeleteWglContext(void* context);

// Shows the finished back buffer of `dc`.
bool SwapWglBuffers(void* dc);

}  // namespace tovarin

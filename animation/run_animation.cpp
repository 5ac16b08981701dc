#include <cstdint>
#include <optional>

#include "animation/pacing.h"
#include "animation/state_update.h"
#include "saver/form1.h"

namespace tovarin {

// The view for the client area as it is now: at the start, and again after
// the drawing area has changed.
void Form1::SetupClientView() {
  const float width = platform_.ScaleWidth();
  const float height = platform_.ScaleHeight();
  const float aspect = AspectRatio(width, height);
  SetupView(kFieldOfView, aspect, kNearPlane, kFarPlane);
}

// Sets the projection and lights once, starts the motion, then runs one pass
// per frame for as long as the program runs. Window messages are handled only
// in the two pumps of a pass: before its start reading and, when the pass was
// short, before its sleep; the program ends from inside one of them.
void Form1::RunAnimation() {
  SetupClientView();
  SetupLights();
  StartMotion(*this);

  for (;;) {
    DoEvents();
    const std::uint32_t start = platform_.timeGetTime();
    AdvancePass(*this, random_);
    DrawScene();
    const std::uint32_t end = platform_.timeGetTime();
    if (const std::optional<std::uint32_t> rest = RestOfFrame(start, end)) {
      DoEvents();
      platform_.Sleep(*rest);
    }
  }
}

}  // namespace tovarin

// When the saver takes the keyboard focus back among other programs: never
// while another client holds a grab.
#include "platform/x11/focus_keeper.h"

#include <gtest/gtest.h>

#include <vector>

// X's focus modes and details, after GoogleTest, whose names X's macros would hit.
#include <X11/X.h>

namespace tovarin {
namespace {

// A grab that another client takes while the saver has the focus, or holds
// while the focus moves, stops the saver from taking the focus back; the
// grab's end, a plain move of the focus or the saver's own check lets it
// take the focus again. The saver's own short grab and events about the
// pointer change nothing.
TEST(FocusKeeper, LeavesTheFocusAloneWhileAnotherClientGrabs) {
  struct Step {
    bool focusIn;
    int mode, detail;
    bool othersGrab;
  };
  const std::vector<std::vector<Step>> sequences = {
      // A locker grabs, and lets go: the focus never moved.
      {{false, NotifyGrab, NotifyNonlinear, true}, {true, NotifyUngrab, NotifyNonlinear, false}},
      // A locker grabs and moves the focus to its own window while grabbing.
      {{false, NotifyGrab, NotifyNonlinear, true},
       {true, NotifyWhileGrabbed, NotifyNonlinear, true},
       {false, NotifyWhileGrabbed, NotifyNonlinear, true}},
      // A window takes the focus with no grab: the saver takes it back.
      {{false, NotifyNormal, NotifyNonlinear, false}, {true, NotifyNormal, NotifyNonlinear, false}},
      // The saver's own check of the keyboard: in with Grab, out with Ungrab.
      {{true, NotifyGrab, NotifyNonlinear, false}, {false, NotifyUngrab, NotifyNonlinear, false}},
      // Events about the pointer say nothing of the focus.
      {{false, NotifyGrab, NotifyNonlinear, true},
       {true, NotifyNormal, NotifyPointer, true},
       {false, NotifyNormal, NotifyPointer, true}},
  };
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    FocusKeeper keeper;
    EXPECT_FALSE(keeper.OthersGrab());
    for (std::size_t i = 0; i < sequences[s].size(); ++i) {
      const Step& step = sequences[s][i];
      keeper.OnFocusEvent(step.focusIn, step.mode, step.detail);
      EXPECT_EQ(keeper.OthersGrab(), step.othersGrab) << "sequence " << s << " step " << i;
    }
  }
  FocusKeeper keeper;
  keeper.OnFocusEvent(false, NotifyWhileGrabbed, NotifyNonlinear);
  ASSERT_TRUE(keeper.OthersGrab());
  keeper.GrabEnded();
  EXPECT_FALSE(keeper.OthersGrab());
}

}  // namespace
}  // namespace tovarin

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "platform/fake/fake_platform.h"
#include "saver/form1.h"
#include "saver/pointer.h"

namespace tovarin {
namespace {

// Plays pointer positions into a fresh window; returns how many of them were
// handled before the window unloaded (all of them if it never did).
std::size_t MovesHandled(const std::vector<std::pair<float, float>>& moves, FakePlatform& fake, Form1& form) {
  std::size_t handled = 0;
  try {
    for (const auto& [x, y] : moves) {
      form.form_MouseMove(0, 0, x, y);
      ++handled;
    }
  } catch (const Ended&) {
  }
  EXPECT_EQ(fake.ended, handled == moves.size() ? 0 : 1);
  return handled;
}

struct PointerCase {
  const char* what;
  std::vector<std::pair<float, float>> moves;
  std::size_t handled;  // moves handled before the unload
};

// The first position only records; the window stays within 30 pixels along
// each axis (bounds included) and unloads at 31; the reference never moves.
TEST(PointerRule, StaysWithinThirtyPixelsPerAxis) {
  const PointerCase cases[] = {
      {"first event only records", {{500, 400}}, 1},
      {"30 right stays", {{500, 400}, {530, 400}}, 2},
      {"31 right ends", {{500, 400}, {531, 400}}, 1},
      {"31 left ends", {{500, 400}, {469, 400}}, 1},
      {"30 up stays, 31 down ends", {{500, 400}, {500, 370}, {500, 431}}, 2},
      {"diagonal 30, 30 stays", {{500, 400}, {530, 430}, {470, 370}}, 3},
      {"fraction past the bound ends", {{500, 400}, {530.001f, 400}}, 1},
      {"slow drift ends", {{500, 400}, {510, 400}, {520, 400}, {530, 400}, {540, 400}}, 4},
      {"first (0, 0) is not a reference", {{0, 0}, {100, 100}, {130, 130}, {131, 100}}, 3},
      {"(0, 5) is a reference", {{0, 5}, {30, 35}, {31, 5}}, 2},
      {"(0.4, -0.4) rounds to (0, 0)", {{0.4f, -0.4f}, {200, 200}, {231, 200}}, 2},
      {"half rounds to even", {{100.5f, 101.5f}, {130, 132}, {130.5f, 132}}, 2},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    Form1 form(fake);
    EXPECT_EQ(MovesHandled(c.moves, fake, form), c.handled);
  }
}

// Rounding is to the nearest, ties to even; beyond the 16-bit range the
// position clamps and NaN counts as no position.
TEST(PointerRule, RoundsHalfToEvenAndClamps) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, std::int16_t> cases[] = {
      {0.5f, 0},      {1.5f, 2},      {2.5f, 2},      {-0.5f, 0},       {-1.5f, -2},
      {99.49f, 99},   {32767, 32767}, {40000, 32767}, {-40000, -32768}, {inf, 32767},
      {-inf, -32768}, {nan, 0},       {3e38f, 32767},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PointerToInt16(in), out) << in;
}

// Bounds near the ends of the 16-bit range clamp instead of wrapping; NaN and
// infinities are outside.
TEST(PointerRule, BoundsAtTheEndsOfTheRange) {
  EXPECT_TRUE(PointerStays(32767, 0, 32767, 0));
  EXPECT_TRUE(PointerStays(32767, 0, 32737, 30));
  EXPECT_FALSE(PointerStays(32767, 0, 32736, 0));
  EXPECT_FALSE(PointerStays(32767, 0, 40000, 0));  // past the clamped bound
  EXPECT_TRUE(PointerStays(-32768, -32768, -32768, -32738));
  EXPECT_FALSE(PointerStays(10, 10, std::numeric_limits<float>::quiet_NaN(), 10));
  EXPECT_FALSE(PointerStays(10, 10, 10, std::numeric_limits<float>::infinity()));
}

// Any key unloads, modifiers alone included; a click without movement is
// no message at all, and moving with a button held counts as moving.
TEST(SaverWindow, AnyKeyEndsAndButtonsDoNotMatter) {
  for (const std::int16_t key : std::initializer_list<std::int16_t>{65, 16, 17, 18, 0}) {
    FakePlatform fake;
    Form1 form(fake);
    EXPECT_THROW(form.Form_KeyDown(key, 0), Ended);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"End"});
  }
  FakePlatform fake;
  Form1 form(fake);
  form.form_MouseMove(1, 0, 300, 300);
  form.form_MouseMove(1, 1, 330, 300);
  EXPECT_EQ(fake.ended, 0);
  EXPECT_THROW(form.form_MouseMove(1, 0, 331, 300), Ended);
}

// The pump hands every pending message to its handler in order and stops at
// the first unload: nothing after it is handled.
TEST(SaverWindow, PumpDispatchesUntilTheUnload) {
  FakePlatform fake;
  Form1 form(fake);
  fake.PostMouseMove(10, 10);
  fake.PostMouseMove(20, 20);
  fake.PostQueueEmpty();
  form.DoEvents();
  EXPECT_EQ(form.MouseX0, 10);
  EXPECT_EQ(form.MouseY0, 10);
  EXPECT_EQ(fake.ended, 0);

  fake.PostClose();  // closed by the window manager
  fake.PostKeyDown();
  EXPECT_THROW(form.DoEvents(), Ended);
  EXPECT_EQ(fake.CountCalls("PeekMessage"), 3u);  // the key after the close was never taken
}

// A change of the drawing area (a screen that shrinks moves the pointer onto
// it) takes the pointer's reference again from its next position, from
// which the rule then counts; without one, the same jump ends the saver.
TEST(SaverWindow, ResizeTakesThePointersReferenceAgain) {
  for (const bool resized : {true, false}) {
    SCOPED_TRACE(resized ? "resized" : "not resized");
    FakePlatform fake;
    Form1 form(fake);
    fake.PostMouseMove(1001, 700);
    if (resized) fake.PostResize(800, 600);
    fake.PostMouseMove(799, 599);
    fake.PostMouseMove(780, 580);
    fake.PostQueueEmpty();
    if (!resized) {
      EXPECT_THROW(form.DoEvents(), Ended);
      continue;
    }
    form.DoEvents();
    EXPECT_EQ(fake.ended, 0);
    EXPECT_EQ(form.MouseX0, 799);
    EXPECT_EQ(form.MouseY0, 599);
    fake.PostMouseMove(768, 599);
    EXPECT_THROW(form.DoEvents(), Ended);
  }
}

// Unloading a window whose context is empty or zero makes no context call;
// a live context is released, then deleted, then the program ends.
TEST(SaverWindow, UnloadReleasesOnlyALiveContext) {
  for (std::optional<HGLRC> hRC : {std::optional<HGLRC>{}, std::optional<HGLRC>{0}}) {
    FakePlatform fake;
    Form1 form(fake);
    form.hRC = hRC;
    EXPECT_THROW(form.Unload(), Ended);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"End"});
  }
  FakePlatform fake;
  Form1 form(fake);
  form.hRC = 0x10;
  EXPECT_THROW(form.Unload(), Ended);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"wglMakeCurrent:0x0,0x0", "wglDeleteContext:0x10", "End"}));
}

}  // namespace
}  // namespace tovarin

// The Linux backend's translations: the pointer's masks into an X cursor's
// bitmaps, and X's events of the saver's window into its messages.
#include "platform/x11/events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/x11/cursor.h"

// Xlib, after GoogleTest, whose names X's macros would hit.
#include <X11/Xlib.h>

namespace tovarin {
namespace {

// --- The pointer's masks ---------------------------------------------------

struct MaskCase {
  std::uint8_t andBits, xorBits;  // one byte of each Windows mask
  std::uint8_t data, mask;        // what X is given for it, in its bit order
  const char* what;
};

// Each of the four Windows pixel kinds becomes X's matching kind, pixel for
// pixel (the leftmost pixel moving from the highest bit to the lowest) and in
// every byte position.
TEST(CursorMasks, TranslateEachPixelKind) {
  const MaskCase cases[] = {
      {0xFF, 0x00, 0x00, 0x00, "AND 1, XOR 0: transparent"},
      {0x00, 0x00, 0xFF, 0xFF, "AND 0, XOR 0: black"},
      {0x00, 0xFF, 0x00, 0xFF, "AND 0, XOR 1: white"},
      {0xFF, 0xFF, 0xFF, 0x00, "AND 1, XOR 1: inverted"},
      // one pixel of each kind, left to right: transparent, black, white,
      // inverted; then four transparent ones
      {0b1001'1111, 0b0011'0000, 0b0000'1010, 0b0000'0110, "the four kinds side by side"},
  };
  for (const MaskCase& c : cases) {
    for (std::size_t at : {std::size_t{0}, std::size_t{77}, kCursorMaskBytes - 1}) {
      CursorMask andMask;
      CursorMask xorMask;
      andMask.fill(0xFF);
      xorMask.fill(0x00);
      andMask[at] = c.andBits;
      xorMask[at] = c.xorBits;
      const CursorBits bits = CursorBitsFromAndXor(andMask, xorMask);
      EXPECT_EQ(bits.data[at], c.data) << c.what << " at byte " << at;
      EXPECT_EQ(bits.mask[at], c.mask) << c.what << " at byte " << at;
      const std::size_t other = at == 0 ? 1 : 0;
      EXPECT_EQ(bits.data[other], 0) << c.what;
      EXPECT_EQ(bits.mask[other], 0) << c.what;
    }
  }
}

// The saver's own pointer is 32 x 32 and transparent in every pixel.
TEST(CursorMasks, SaverPointerIsInvisible) {
  static_assert(kCursorMaskBytes == 128);
  const CursorBits bits = CursorBitsFromAndXor(InvisibleCursorAndMask(), InvisibleCursorXorMask());
  for (std::size_t i = 0; i < kCursorMaskBytes; ++i) {
    ASSERT_EQ(bits.data[i], 0) << i;
    ASSERT_EQ(bits.mask[i], 0) << i;
  }
}

// A server that puts the leftmost pixel in the highest bit gets each byte
// reversed; twice reversed is the bitmap itself.
TEST(CursorMasks, OtherBitOrder) {
  CursorMask bitmap{};
  bitmap[0] = 0b0000'1010;
  bitmap[77] = 0b1000'0001;
  bitmap[kCursorMaskBytes - 1] = 0b1110'0000;
  const CursorMask reversed = WithReversedBitOrder(bitmap);
  EXPECT_EQ(reversed[0], 0b0101'0000);
  EXPECT_EQ(reversed[77], 0b1000'0001);
  EXPECT_EQ(reversed[kCursorMaskBytes - 1], 0b0000'0111);
  EXPECT_EQ(reversed[1], 0);
  EXPECT_EQ(WithReversedBitOrder(reversed), bitmap);
}

// --- Events ----------------------------------------------------------------

// The saver's window, and the atoms of the window manager's close, as the
// tests name them.
constexpr Window kWindow = 0x1200007;
constexpr unsigned long kProtocols = 300;
constexpr unsigned long kDeleteWindow = 301;

// The message for an event of the saver's window.
std::optional<WindowEvent> Translate(const XEvent& event, bool enterCounts = true) {
  return TranslateEvent(event, kWindow, enterCounts, kProtocols, kDeleteWindow);
}

// A key of the keyboard going down, with its modifiers.
XEvent Key(unsigned int keycode, unsigned int state, Window window = kWindow) {
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.window = window;
  event.xkey.keycode = keycode;
  event.xkey.state = state;
  event.xkey.same_screen = True;
  return event;
}

// Every key goes down as KeyDown, a modifier alone included, with its key
// code, and Shift, Ctrl and Alt as 1, 2 and 4; Caps Lock, Num Lock and the
// other modifiers count for nothing.
TEST(X11Events, KeysGoDown) {
  struct Case {
    unsigned int keycode, state;
    std::int16_t shift;
  } cases[] = {
      {38, 0, 0},
      {50, ShiftMask, 1},
      {105, ControlMask, 2},
      {64, Mod1Mask, 4},
      {67, ShiftMask | ControlMask | Mod1Mask | Mod2Mask, 7},
      {133, Mod4Mask | LockMask, 0},
  };
  for (const Case& c : cases) {
    const std::optional<WindowEvent> message = Translate(Key(c.keycode, c.state));
    ASSERT_TRUE(message) << c.keycode;
    EXPECT_EQ(message->kind, WindowEvent::Kind::KeyDown);
    EXPECT_EQ(message->KeyCode, static_cast<std::int16_t>(c.keycode));
    EXPECT_EQ(message->Shift, c.shift) << c.state;
  }
}

// A pointer event carries the screen position, the buttons held (left 1,
// right 2, middle 4; X's buttons 1, 3 and 2) and Shift, Ctrl and Alt from
// the event's own state; other buttons and modifiers count for nothing.
TEST(X11Events, PointerMoveCarriesScreenPositionButtonsAndShift) {
  struct Case {
    int x, y;
    unsigned int state;
    std::int16_t button, shift;
  } cases[] = {
      {1023, 767, 0, 0, 0},
      {0, 5, Button1Mask | Button2Mask | Button4Mask, 5, 0},
      {1600, 1199, Button3Mask, 2, 0},
      {-3, 40000, ShiftMask | LockMask | Mod2Mask, 0, 1},
      {12, 34, ControlMask | Mod1Mask | Mod4Mask | Button5Mask, 0, 6},
  };
  for (const Case& c : cases) {
    const WindowEvent message = PointerMoveFromX(c.x, c.y, c.state);
    EXPECT_EQ(message.kind, WindowEvent::Kind::MouseMove);
    EXPECT_EQ(message.X, static_cast<float>(c.x));
    EXPECT_EQ(message.Y, static_cast<float>(c.y));
    EXPECT_EQ(message.Button, c.button) << c.state;
    EXPECT_EQ(message.Shift, c.shift) << c.state;
  }
  // The motion's and the crossing's positions are the screen's, not the window's.
  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.window = kWindow;
  motion.xmotion.x = 5;
  motion.xmotion.x_root = 605;
  motion.xmotion.y_root = 407;
  motion.xmotion.same_screen = True;
  ASSERT_TRUE(Translate(motion));
  EXPECT_EQ(Translate(motion)->X, 605.0f);
  EXPECT_EQ(Translate(motion)->Y, 407.0f);
}

// The pointer entering the window is a move, except where it must not count
// (Xwayland); motion on another screen is none.
TEST(X11Events, EnterCountsWhereAsked) {
  XEvent enter{};
  enter.xcrossing.type = EnterNotify;
  enter.xcrossing.window = kWindow;
  enter.xcrossing.x_root = 40;
  enter.xcrossing.y_root = 50;
  enter.xcrossing.same_screen = True;
  ASSERT_TRUE(Translate(enter));
  EXPECT_EQ(Translate(enter)->kind, WindowEvent::Kind::MouseMove);
  EXPECT_FALSE(Translate(enter, false));
  XEvent elsewhere{};
  elsewhere.xmotion.type = MotionNotify;
  elsewhere.xmotion.window = kWindow;
  elsewhere.xmotion.same_screen = False;
  EXPECT_FALSE(Translate(elsewhere));
}

// The window manager's close is Close; clicks, key releases, other windows'
// keys and other client messages are nothing to the saver.
TEST(X11Events, ClosesAndTheRest) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = kWindow;
  close.xclient.message_type = kProtocols;
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(kDeleteWindow);
  ASSERT_TRUE(Translate(close));
  EXPECT_EQ(Translate(close)->kind, WindowEvent::Kind::Close);
  XEvent other = close;
  other.xclient.data.l[0] = 999;
  EXPECT_FALSE(Translate(other)) << "another protocol";
  other = close;
  other.xclient.message_type = 77;
  EXPECT_FALSE(Translate(other)) << "another message";
  EXPECT_FALSE(TranslateEvent(close, kWindow, true, 0, 0)) << "no atoms known";
  for (int type : {ButtonPress, ButtonRelease, KeyRelease, Expose, FocusIn, MapNotify}) {
    XEvent event{};
    event.type = type;
    event.xany.window = kWindow;
    EXPECT_FALSE(Translate(event)) << type;
  }
  EXPECT_FALSE(Translate(Key(38, 0, kWindow + 1))) << "another window's key";
}

// A key counts as pressed when its bit is set now and was not before; keys
// held all along, and keys let go, do not.
TEST(X11Events, KeyWentDownBetweenTwoReadings) {
  struct Case {
    int byte;
    unsigned char before, now;
    bool down;
  } cases[] = {
      {0, 0x00, 0x00, false}, {5, 0x00, 0x10, true}, {31, 0x80, 0x80, false},
      {7, 0x01, 0x00, false}, {7, 0x01, 0x03, true}, {12, 0xFF, 0x7F, false},
  };
  for (const Case& c : cases) {
    char before[32] = {};
    char now[32] = {};
    before[c.byte] = static_cast<char>(c.before);
    now[c.byte] = static_cast<char>(c.now);
    EXPECT_EQ(KeyWentDown(before, now), c.down) << c.byte << ": " << int{c.before} << " -> " << int{c.now};
  }
}

}  // namespace
}  // namespace tovarin

// The Wayland backend's own rules: which backend a start runs on, the lock's
// scope (the compositor's socket), the drawing output and where a pointer on
// another output lies, buffer pixels at a scale, and the keys' modifiers and
// the pointer's buttons.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/backend_choice.h"
#include "platform/wayland/errors.h"
#include "platform/wayland/events.h"
#include "platform/wayland/frame_gate.h"
#include "platform/wayland/instance.h"
#include "platform/wayland/screen_layout.h"

namespace tovarin {
namespace {

// A host's window is X11's whatever else is set; the variable forces a
// backend; otherwise WAYLAND_DISPLAY chooses; a value that names no
// backend is refused.
TEST(BackendChoice, HostFirstThenTheVariableThenTheDesktop) {
  struct Case {
    const char* forced;
    const char* wayland;
    const char* host;
    Backend expected;
    bool refused;
  } cases[] = {
      {nullptr, nullptr, nullptr, Backend::X11, false},
      {nullptr, "wayland-1", nullptr, Backend::Wayland, false},
      {nullptr, "", nullptr, Backend::X11, false},
      {nullptr, "wayland-1", "0x2a", Backend::X11, false},
      {"wayland", "wayland-1", "0x2a", Backend::X11, false},
      {"x11", "wayland-1", nullptr, Backend::X11, false},
      {"wayland", nullptr, nullptr, Backend::Wayland, false},
      {"", "wayland-1", nullptr, Backend::Wayland, false},
      {"Wayland", "wayland-1", nullptr, Backend::X11, true},
      {"gtk", nullptr, nullptr, Backend::X11, true},
  };
  for (const Case& c : cases) {
    std::string refusal = "stale";
    EXPECT_EQ(ChooseBackend(c.forced, c.wayland, c.host, refusal), c.expected)
        << (c.forced ? c.forced : "-") << " " << (c.wayland ? c.wayland : "-");
    EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
    if (c.refused) {
      EXPECT_NE(refusal.find("x11 or wayland"), std::string::npos) << refusal;
    }
  }
}

// One socket is one scope however it is spelt; a relative name lies in the
// runtime folder, and without one it names no path.
TEST(WaylandScope, TheSocketsPath) {
  EXPECT_EQ(WaylandSocketPath("wayland-1", "/run/user/1000"), "/run/user/1000/wayland-1");
  EXPECT_EQ(WaylandSocketPath("wayland-1", "/run/user/1000/"), "/run/user/1000/wayland-1");
  EXPECT_EQ(WaylandSocketPath("/run/user/1000//./wayland-1", "/elsewhere"), "/run/user/1000/wayland-1");
  EXPECT_EQ(WaylandSocketPath(nullptr, "/run/user/7"), "/run/user/7/wayland-0");
  EXPECT_EQ(WaylandSocketPath("", "/run/user/7"), "/run/user/7/wayland-0");
  EXPECT_EQ(WaylandSocketPath("wayland-1", nullptr), "");
  EXPECT_EQ(WaylandSocketPath("wayland-1", "relative"), "");
  EXPECT_NE(WaylandScope("/run/user/7/wayland-0"), WaylandScope("/run/user/7/wayland-1"));
  EXPECT_NE(WaylandScope("/run/user/7/wayland-0"), "/run/user/7/wayland-0");
}

// The output that draws stays while it is there; otherwise the first ready
// one in the compositor's order; none while no output is ready.
TEST(WaylandScreenLayout, DrawingOutput) {
  const OutputLayout a{10, 0, 0, 640, 480, 1, true};
  const OutputLayout b{11, 640, 0, 640, 480, 1, true};
  OutputLayout notReady = a;
  notReady.ready = false;
  EXPECT_EQ(DrawingOutput({a, b}, std::nullopt), 0u);
  EXPECT_EQ(DrawingOutput({a, b}, 11u), 1u);
  EXPECT_EQ(DrawingOutput({b}, 10u), 0u);  // the drawing one went: the next
  EXPECT_EQ(DrawingOutput({notReady, b}, std::nullopt), 1u);
  EXPECT_EQ(DrawingOutput({notReady, b}, 10u), 1u);
  EXPECT_EQ(DrawingOutput({notReady}, std::nullopt), std::nullopt);
  EXPECT_EQ(DrawingOutput({}, 10u), std::nullopt);
}

// A position on another output's surface lies where that output lies
// beside the drawing one, in logical coordinates.
TEST(WaylandScreenLayout, PointerPlacedThroughLogicalPositions) {
  const OutputLayout drawing{1, 640, 100, 640, 480, 2, true};
  const OutputLayout left{2, 0, 0, 640, 480, 1, true};
  const PointerPlace onLeft = PlaceOnDrawing(left, drawing, 630.5, 120.0);
  EXPECT_DOUBLE_EQ(onLeft.x, -9.5);
  EXPECT_DOUBLE_EQ(onLeft.y, 20.0);
  const PointerPlace onDrawing = PlaceOnDrawing(drawing, drawing, 3.0, 4.0);
  EXPECT_DOUBLE_EQ(onDrawing.x, 3.0);
  EXPECT_DOUBLE_EQ(onDrawing.y, 4.0);
  const OutputLayout far{3, INT_MIN, INT_MAX, 1, 1, 1, true};
  const PointerPlace extreme = PlaceOnDrawing(far, OutputLayout{4, INT_MAX, INT_MIN, 1, 1, 1, true}, 0, 0);
  EXPECT_DOUBLE_EQ(extreme.x, static_cast<double>(INT_MIN) - INT_MAX);
  EXPECT_DOUBLE_EQ(extreme.y, static_cast<double>(INT_MAX) - INT_MIN);
}

// Buffer pixels are the logical size times the scale, never negative and
// never past an int.
TEST(WaylandScreenLayout, BufferPixels) {
  EXPECT_EQ(BufferPixels(640, 1), 640);
  EXPECT_EQ(BufferPixels(640, 2), 1280);
  EXPECT_EQ(BufferPixels(640, 0), 640);
  EXPECT_EQ(BufferPixels(640, -3), 640);
  EXPECT_EQ(BufferPixels(0, 2), 0);
  EXPECT_EQ(BufferPixels(-5, 2), 0);
  EXPECT_EQ(BufferPixels(INT_MAX, 3), INT_MAX);
}

// XKB's core modifiers are X's: Shift bit 0, Control bit 2, Mod1 bit 3;
// latched ones count as held; Lock and the others count for nothing.
TEST(WaylandEvents, ModifiersAndButtons) {
  EXPECT_EQ(ShiftFromWayland(0, 0), 0);
  EXPECT_EQ(ShiftFromWayland(1u << 0, 0), kShiftMask);
  EXPECT_EQ(ShiftFromWayland(1u << 1, 0), 0);  // Lock
  EXPECT_EQ(ShiftFromWayland(1u << 2, 0), kCtrlMask);
  EXPECT_EQ(ShiftFromWayland(0, 1u << 3), kAltMask);
  EXPECT_EQ(ShiftFromWayland((1u << 0) | (1u << 3), 1u << 2), kShiftMask | kCtrlMask | kAltMask);
  EXPECT_EQ(ShiftFromWayland(1u << 6, 0), 0);  // Mod4
  EXPECT_EQ(ButtonBit(BTN_LEFT), kLeftButton);
  EXPECT_EQ(ButtonBit(BTN_RIGHT), kRightButton);
  EXPECT_EQ(ButtonBit(BTN_MIDDLE), kMiddleButton);
  EXPECT_EQ(ButtonBit(BTN_SIDE), 0);
}

// The connection's one line names a protocol error's object and code, and
// otherwise says that the connection was lost.
TEST(WaylandErrors, FaultLines) {
  EXPECT_EQ(ConnectionFaultLine("zwlr_layer_surface_v1", 12, 2, 0),
            "the Wayland compositor sent protocol error 2 on zwlr_layer_surface_v1@12");
  EXPECT_EQ(ConnectionFaultLine(nullptr, 0, 0, EPIPE), "lost the connection to the Wayland compositor");
  EXPECT_NE(
      ConnectionFaultLine(nullptr, 0, 0, ENOMEM).find("lost the connection to the Wayland compositor ("),
      std::string::npos);
}

// A compositor without a shell hands over to X11 only where DISPLAY names
// a server and the variable does not ask for Wayland; one that has a shell,
// or whose answer is unknown, keeps the backend chosen.
TEST(BackendChoice, HandOverToX11WhereTheCompositorHasNoShell) {
  struct Case {
    Backend chosen;
    const char* forced;
    const char* display;
    CompositorShells shells;
    Backend expected;
  } cases[] = {
      {Backend::Wayland, nullptr, ":0", CompositorShells::None, Backend::X11},
      {Backend::Wayland, "", ":0", CompositorShells::None, Backend::X11},
      {Backend::Wayland, nullptr, ":0", CompositorShells::Some, Backend::Wayland},
      {Backend::Wayland, nullptr, ":0", CompositorShells::Unknown, Backend::Wayland},
      {Backend::Wayland, nullptr, nullptr, CompositorShells::None, Backend::Wayland},
      {Backend::Wayland, nullptr, "", CompositorShells::None, Backend::Wayland},
      {Backend::Wayland, "wayland", ":0", CompositorShells::None, Backend::Wayland},
      {Backend::X11, nullptr, ":0", CompositorShells::Some, Backend::X11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AfterAskingTheCompositor(c.chosen, c.forced, c.display, c.shells), c.expected)
        << (c.forced ? c.forced : "-") << " " << (c.display ? c.display : "-") << " "
        << static_cast<int>(c.shells);
  }
  EXPECT_TRUE(MayHandOverToX11(nullptr, ":1"));
  EXPECT_FALSE(MayHandOverToX11("wayland", ":1"));
  EXPECT_FALSE(MayHandOverToX11(nullptr, nullptr));
}

// A stand-in for the compositor's side of the frame callbacks: each pass
// asks the gate; a frame swapped asks for a callback, which the stand-in
// answers before the next pass only while it shows the surface.
struct CallbackStandIn {
  FrameGate gate;
  bool shows = true;       // answers the callbacks
  bool hasSurface = true;  // the drawing surface is there
  int swapped = 0;
  int asked = 0;  // callbacks asked for and not yet answered

  void Passes(int count) {
    for (int i = 0; i < count; ++i) {
      if (shows && asked > 0) {
        asked = 0;
        gate.Answered();
      }
      if (gate.TakeTurn(hasSurface)) {
        ++swapped;
        ++asked;
      }
      EXPECT_LE(asked, 1) << "a callback asked for while one is awaited";
    }
  }
};

// Frames go while the compositor answers; while it withholds the callback
// of the last frame (the surface hidden, its output off) none is sent,
// however many passes go; its answer lets the next one go. A new drawing
// surface drops the callback awaited; without one nothing is swapped.
TEST(WaylandFrameGate, FramesOnlyWhileTheCompositorAnswers) {
  CallbackStandIn compositor;
  compositor.Passes(10);
  EXPECT_EQ(compositor.swapped, 10);
  compositor.shows = false;
  compositor.Passes(1000);
  EXPECT_EQ(compositor.swapped, 10);
  EXPECT_TRUE(compositor.gate.Awaiting());
  compositor.shows = true;
  compositor.Passes(5);
  EXPECT_EQ(compositor.swapped, 15);

  // Withheld, then the surface changes: the new one gets its frame at once.
  compositor.shows = false;
  compositor.Passes(3);
  EXPECT_EQ(compositor.swapped, 15);
  compositor.gate.Reset();
  compositor.asked = 0;
  compositor.Passes(3);
  EXPECT_EQ(compositor.swapped, 16);

  // No drawing surface: nothing swapped, nothing awaited.
  CallbackStandIn none;
  none.hasSurface = false;
  none.Passes(10);
  EXPECT_EQ(none.swapped, 0);
  EXPECT_FALSE(none.gate.Awaiting());
}

}  // namespace
}  // namespace tovarin

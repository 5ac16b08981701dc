#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "animation/random_source.h"
#include "animation/sine_cosine.h"
#include "animation/state_update.h"
#include "platform/fake/fake_platform.h"
#include "saver/form1.h"
#include "tests/unit/animation_support.h"

namespace tovarin {
namespace {

// Thrown when a loop under test runs more frames than the test allows.
struct Runaway {};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Runs Form1::RunAnimation on the fake until the program ends. `onCall` sees
// every call of the platform with the number of frames swapped so far.
class Loop {
 public:
  std::function<void(const std::string& call, int frames)> onCall;
  FakePlatform fake;
  Form1 form{fake};
  int frames = 0;

  // True when the program ended (as it must); false, with a failure, when the
  // loop ran past `maxFrames` frames instead.
  bool Run(int maxFrames = 1000) {
    fake.onCall = [this, maxFrames](const std::string& call) {
      if (StartsWith(call, "SwapBuffers") && ++frames > maxFrames) throw Runaway{};
      if (onCall) onCall(call, frames);
    };
    try {
      form.RunAnimation();
    } catch (const Ended&) {
      return true;
    } catch (const Runaway&) {
      ADD_FAILURE() << "the loop did not end within " << maxFrames << " frames";
    }
    return false;
  }

  // The calls that tell the loop's order: the pumped messages, the clock
  // readings, the buffer swaps, the sleeps and the end.
  std::vector<std::string> LoopCalls() const {
    std::vector<std::string> kept;
    for (const std::string& call : fake.calls) {
      if (StartsWith(call, "SwapBuffers")) {
        kept.push_back("SwapBuffers");
      } else if (StartsWith(call, "PeekMessage") || StartsWith(call, "timeGetTime") ||
                 StartsWith(call, "Sleep") || call == "End") {
        kept.push_back(call);
      }
    }
    return kept;
  }
};

// The clock readings of the passes decide the pacing: elapsed 0 sleeps 50,
// 49 sleeps 1, exactly 50 goes on at once without a second pump, and 11 ms
// across the wrap of the clock (4294967290 to 5) sleeps 39.
TEST(RunAnimation, PacesEachPassFromItsTwoReadings) {
  Loop loop;
  loop.fake.clockReadings = {1000, 1000, 2000, 2049, 3000, 3050, 4294967290u, 5};
  loop.onCall = [&](const std::string& call, int) {
    if (call == "Sleep:39") loop.fake.PostKeyDown();
  };
  ASSERT_TRUE(loop.Run());
  // clang-format off
  const std::vector<std::string> expected = {
      "timeGetTime:1000", "SwapBuffers", "timeGetTime:1000", "Sleep:50",
      "timeGetTime:2000", "SwapBuffers", "timeGetTime:2049", "Sleep:1",
      "timeGetTime:3000", "SwapBuffers", "timeGetTime:3050",
      "timeGetTime:4294967290", "SwapBuffers", "timeGetTime:5", "Sleep:39",
      "PeekMessage:KeyDown", "End",
  };
  // clang-format on
  EXPECT_EQ(loop.LoopCalls(), expected);
  EXPECT_EQ(loop.fake.sleeps, (std::vector<std::uint32_t>{50, 1, 39}));
}

// Messages are taken only in the two pumps: before a pass's start reading,
// and after its end reading when the pass was short; a long pass has no
// second pump. A key in the second pump ends the program before the sleep,
// after the frame has been drawn.
TEST(RunAnimation, HandlesMessagesOnlyInItsTwoPumps) {
  Loop loop;
  FakePlatform& fake = loop.fake;
  fake.PostMouseMove(100, 100);  // pass 1, first pump: the reference point
  fake.PostQueueEmpty();
  fake.PostMouseMove(110, 100);  // pass 1, second pump
  fake.PostQueueEmpty();
  fake.PostQueueEmpty();         // pass 2, first pump: nothing
  fake.PostMouseMove(120, 100);  // pass 3, first pump (pass 2 was long)
  fake.PostQueueEmpty();
  fake.PostKeyDown();  // pass 3, second pump
  fake.clockReadings = {0, 10, 100, 160, 200, 220};
  ASSERT_TRUE(loop.Run());
  // clang-format off
  const std::vector<std::string> expected = {
      "PeekMessage:MouseMove", "timeGetTime:0", "SwapBuffers", "timeGetTime:10",
          "PeekMessage:MouseMove", "Sleep:40",
      "timeGetTime:100", "SwapBuffers", "timeGetTime:160",
      "PeekMessage:MouseMove", "timeGetTime:200", "SwapBuffers", "timeGetTime:220",
          "PeekMessage:KeyDown", "End",
  };
  // clang-format on
  EXPECT_EQ(loop.LoopCalls(), expected);
  EXPECT_EQ(loop.form.MouseX0, 100);  // the handlers ran
  EXPECT_EQ(loop.form.MouseY0, 100);
  EXPECT_EQ(loop.form.FrameCount, 3);  // the third pass was finished and drawn
  EXPECT_EQ(loop.frames, 3);
}

// A key waiting before the first pass ends the program in the first pump:
// the set-up has run, but no pass has started.
TEST(RunAnimation, KeyBeforeTheFirstPassEndsAtOnce) {
  Loop loop;
  loop.fake.PostKeyDown();
  ASSERT_TRUE(loop.Run());
  EXPECT_EQ(loop.LoopCalls(), (std::vector<std::string>{"PeekMessage:KeyDown", "End"}));
  EXPECT_EQ(loop.form.VelX, 0.1f);
  EXPECT_EQ(loop.form.VelY, 0.2f);
  EXPECT_EQ(loop.form.FrameCount, 0);
}

// The loop reads the client size first and never again, starts the motion,
// and every frame it draws shows exactly one more pass of the state update
// with the real random source: the path of a run without a window.
TEST(RunAnimation, EachFrameShowsOnePassOfTheStateUpdate) {
  constexpr int kFrames = 300;  // through the first bounces, on passes 20 and 40
  Loop loop;
  SaverState expected;
  StartMotion(expected);
  Pcg32Source random;
  int mismatches = 0;
  loop.onCall = [&](const std::string& call, int frames) {
    if (!StartsWith(call, "SwapBuffers")) return;
    AdvancePass(expected, random);
    if (AnimatedBits(loop.form) != AnimatedBits(expected)) ++mismatches;
    if (frames == 1) {
      EXPECT_EQ(loop.form.PosX, static_cast<double>(0.1f));
      EXPECT_EQ(loop.form.Pulse, static_cast<float>(std::fabs(Cosine(0.2))));
    }
    if (frames == kFrames) loop.fake.PostKeyDown();
  };
  ASSERT_TRUE(loop.Run(kFrames));
  EXPECT_EQ(loop.frames, kFrames);
  EXPECT_EQ(mismatches, 0);
  ASSERT_GE(loop.fake.calls.size(), 2u);
  EXPECT_EQ(loop.fake.calls[0], "ScaleWidth");
  EXPECT_EQ(loop.fake.calls[1], "ScaleHeight");
  // Every pass was short on the still clock: one sleep of 50 ms per frame.
  EXPECT_EQ(loop.fake.sleeps, std::vector<std::uint32_t>(kFrames - 1, 50));
  EXPECT_EQ(loop.fake.now, static_cast<std::uint32_t>((kFrames - 1) * 50));
  // The size is not read again once the first frame is drawn.
  bool drawn = false;
  for (const std::string& call : loop.fake.calls) {
    if (StartsWith(call, "SwapBuffers")) drawn = true;
    if (drawn) {
      EXPECT_FALSE(StartsWith(call, "ScaleWidth") || StartsWith(call, "ScaleHeight")) << call;
    }
  }
}

// A change of the drawing area between frames sets the view again and
// nothing more: the motion goes on bit for bit as without it, and the pacing
// is the same.
TEST(RunAnimation, ResizeLeavesTheMotionUnchanged) {
  constexpr int kFrames = 40;
  SaverState expected;
  StartMotion(expected);
  Pcg32Source random;
  int mismatches = 0;
  Loop loop;
  loop.onCall = [&](const std::string& call, int frames) {
    if (!StartsWith(call, "SwapBuffers")) return;
    AdvancePass(expected, random);
    if (AnimatedBits(loop.form) != AnimatedBits(expected)) ++mismatches;
    if (frames == 10) loop.fake.PostResize(1920, 1080);
    if (frames == 20) loop.fake.PostResize(320, 240);
    if (frames == kFrames) loop.fake.PostKeyDown();
  };
  ASSERT_TRUE(loop.Run(kFrames));
  EXPECT_EQ(loop.frames, kFrames);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(loop.fake.CountCalls("PeekMessage:Resize"), 2u);
  EXPECT_EQ(loop.fake.sleeps, std::vector<std::uint32_t>(kFrames - 1, 50));
  EXPECT_EQ(loop.fake.width, 320.0f);
}

// While nothing of the surface can be seen, the passes go on as ever (the
// pumps, the clock, the state update, the sleeps) but draw no frame; the
// first pass after it can be seen again draws, with the state that the
// passes in between reached.
TEST(RunAnimation, PassesGoOnWithoutFramesWhileNothingIsSeen) {
  SaverState expected;
  StartMotion(expected);
  Pcg32Source random;
  Loop loop;
  int passes = 0;
  int frameCountAtDraw = -1;
  loop.onCall = [&](const std::string& call, int frames) {
    if (StartsWith(call, "Sleep")) {
      ++passes;
      if (passes == 3) loop.fake.surfaceVisible = false;
      if (passes == 8) loop.fake.surfaceVisible = true;
    }
    if (StartsWith(call, "SwapBuffers") && frames == 4) frameCountAtDraw = loop.form.FrameCount;
    if (passes == 10) loop.fake.PostKeyDown();
  };
  ASSERT_TRUE(loop.Run(20));
  // Passes 1 to 3 drew, 4 to 8 did not, 9 and 10 did; 10 passes slept 9 times.
  EXPECT_EQ(loop.frames, 5);
  EXPECT_EQ(loop.form.FrameCount, 10);
  EXPECT_EQ(frameCountAtDraw, 9);
  EXPECT_EQ(loop.fake.sleeps, std::vector<std::uint32_t>(10, 50));
  for (int i = 0; i < 10; ++i) AdvancePass(expected, random);
  EXPECT_EQ(AnimatedBits(loop.form), AnimatedBits(expected));
}

struct WrapCase {
  std::uint32_t drawing;  // milliseconds a frame's drawing takes
  std::vector<std::uint32_t> sleeps;
};

// With the clock starting just below 2^32, pacing goes on unchanged across
// its wrap to 0, whether the passes are short or long.
TEST(RunAnimation, PacingIsUnchangedAcrossTheClockWrap) {
  constexpr int kFrames = 6;
  const WrapCase cases[] = {
      {0, std::vector<std::uint32_t>(kFrames - 1, 50)},
      {7, std::vector<std::uint32_t>(kFrames - 1, 43)},
      {49, std::vector<std::uint32_t>(kFrames - 1, 1)},
      {50, {}},
      {60, {}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.drawing);
    Loop loop;
    loop.fake.now = 4294967293u;  // 3 ms before the wrap
    std::vector<std::uint32_t> readings;
    loop.onCall = [&](const std::string& call, int frames) {
      if (StartsWith(call, "timeGetTime:"))
        readings.push_back(static_cast<std::uint32_t>(std::stoul(call.substr(12))));
      if (!StartsWith(call, "SwapBuffers")) return;
      loop.fake.now += c.drawing;  // unsigned: wraps like the real counter
      if (frames == kFrames) loop.fake.PostKeyDown();
    };
    ASSERT_TRUE(loop.Run(kFrames));
    EXPECT_EQ(loop.fake.sleeps, c.sleeps);
    // The clock did wrap during the run.
    bool wrapped = false;
    for (std::size_t i = 1; i < readings.size(); ++i) wrapped = wrapped || readings[i] < readings[i - 1];
    EXPECT_TRUE(wrapped);
  }
}

}  // namespace
}  // namespace tovarin

// The benchmarks' frame counting: the watched platform hands every call on
// unchanged, notes each swap that shows a frame, and writes its report before
// the program ends; the recorder keeps what fits and counts the rest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/counting_platform.h"
#include "bench/swap_recorder.h"
#include "platform/fake/fake_platform.h"
#include "startup/module1.h"

namespace tovarin {
namespace {

// A report file of the test's own, removed afterwards.
class ReportFile {
 public:
  ReportFile() {
    char name[] = "/tmp/tovarin-bench-report-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~ReportFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }
  std::string Read() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// The fake, with swaps that show nothing (no drawing surface).
class FailingSwapPlatform : public FakePlatform {
 public:
  bool SwapBuffers(HDC hdc) override {
    FakePlatform::SwapBuffers(hdc);
    return false;
  }
};

// Every call reaches the inner platform once, with its arguments, and its
// answer comes back unchanged.
TEST(CountingPlatform, ForwardsEveryCallAndItsAnswer) {
  FakePlatform fake;
  fake.prevInstance = true;
  fake.commandLine = "/s 7";
  fake.width = 1920;
  fake.height = 1080;
  fake.pixelFormat = 3;
  fake.contextToCreate = 0x22;
  fake.clockReadings = {4294967290u};
  SwapRecorder recorder(nullptr, 4);
  CountingPlatform counted(fake, recorder);

  EXPECT_TRUE(counted.PrevInstance());
  EXPECT_EQ(counted.CommandLine(), "/s 7");
  counted.MsgBox("x");
  counted.CreateSaverWindow();
  counted.ShowWindow();
  counted.SetScaleModePixels();
  EXPECT_EQ(counted.ScaleWidth(), 1920.0f);
  EXPECT_EQ(counted.ScaleHeight(), 1080.0f);
  const HDC dc = counted.GetDC();
  EXPECT_EQ(dc, fake.dc);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.cColorBits = 24;
  EXPECT_EQ(counted.ChoosePixelFormat(dc, pfd), 3);
  ASSERT_TRUE(fake.chosenRequest.has_value());
  EXPECT_EQ(fake.chosenRequest->cColorBits, 24);
  EXPECT_EQ(counted.SetPixelFormat(dc, 3, pfd), fake.SetPixelFormat(dc, 3, pfd));
  EXPECT_EQ(counted.wglCreateContext(dc), 0x22u);
  counted.wglMakeCurrent(dc, 0x22);
  counted.wglDeleteContext(0x22);
  EXPECT_TRUE(counted.SwapBuffers(dc));
  EXPECT_EQ(counted.timeGetTime(), 4294967290u);
  counted.Sleep(39);
  fake.PostKeyDown(65);
  const std::optional<WindowEvent> event = counted.PeekMessage();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->KeyCode, 65);

  for (const char* name :
       {"PrevInstance", "CommandLine", "MsgBox", "CreateSaverWindow", "ShowWindow", "SetScaleModePixels",
        "ScaleWidth", "ScaleHeight", "GetDC", "ChoosePixelFormat", "wglCreateContext", "wglMakeCurrent",
        "wglDeleteContext", "SwapBuffers", "timeGetTime", "Sleep"}) {
    EXPECT_EQ(fake.CountCalls(name), 1u) << name;
  }
  EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{39});
  EXPECT_EQ(recorder.swaps(), 1u);
}

// A swap that shows a frame is noted once, at a moment no earlier than the
// one before; a swap that shows nothing is not a frame.
TEST(CountingPlatform, NotesOnlySwapsThatShowAFrame) {
  FakePlatform shows;
  FailingSwapPlatform showsNothing;
  SwapRecorder recorder(nullptr, 8);
  CountingPlatform counted(shows, recorder);
  CountingPlatform countedNothing(showsNothing, recorder);

  EXPECT_TRUE(counted.SwapBuffers(shows.dc));
  EXPECT_FALSE(countedNothing.SwapBuffers(showsNothing.dc));
  EXPECT_TRUE(counted.SwapBuffers(shows.dc));
  EXPECT_EQ(showsNothing.CountCalls("SwapBuffers"), 1u);
  ASSERT_EQ(recorder.swaps(), 2u);
  ASSERT_EQ(recorder.kept(), 2u);
  EXPECT_GT(recorder.timeAt(0), 0);
  EXPECT_LE(recorder.timeAt(0), recorder.timeAt(1));
}

// The whole saver, watched: a key after the third frame ends it, and the
// report written on the way out holds exactly those three frames.
TEST(CountingPlatform, TheSaverEndsWithItsReportWritten) {
  ReportFile report;
  FakePlatform fake;
  fake.commandLine = "/S";
  fake.onCall = [&fake](const std::string& call) {
    if (call.rfind("SwapBuffers", 0) == 0 && fake.CountCalls("SwapBuffers") == 3) fake.PostKeyDown();
  };
  SwapRecorder recorder(report.path());
  CountingPlatform counted(fake, recorder);

  EXPECT_THROW(Main(counted), Ended);
  EXPECT_EQ(fake.ended, 1);
  EXPECT_EQ(fake.CountCalls("SwapBuffers"), 3u);
  EXPECT_EQ(fake.CountCalls("wglDeleteContext"), 1u);
  const std::string text = report.Read();
  std::istringstream lines(text);
  std::string word;
  std::uint64_t swaps = 0;
  std::size_t kept = 0;
  lines >> word >> swaps;
  EXPECT_EQ(word, "swaps");
  lines >> word >> kept;
  EXPECT_EQ(word, "kept");
  EXPECT_EQ(swaps, 3u);
  ASSERT_EQ(kept, 3u);
  std::vector<long long> times(3);
  for (long long& time : times) lines >> time;
  EXPECT_TRUE(static_cast<bool>(lines));
  EXPECT_EQ(times[0], recorder.timeAt(0));
  EXPECT_EQ(times[2], recorder.timeAt(2));
}

// Past its room the recorder still counts every swap but keeps only the
// first times, and says so in the report.
TEST(SwapRecorder, CountsBeyondItsRoomAndKeepsTheFirstTimes) {
  SwapRecorder recorder(nullptr, 3);
  for (std::int64_t t : {10, 20, 30, 40, 50}) recorder.RecordSwapAt(t);
  EXPECT_EQ(recorder.swaps(), 5u);
  EXPECT_EQ(recorder.kept(), 3u);
  EXPECT_EQ(recorder.Report(), "swaps 5\nkept 3\n10\n20\n30\n");
}

// Without a report name nothing is written and that is no failure; a name
// that cannot be written is reported as a failure.
TEST(SwapRecorder, WritesOnlyWhereItCanAndSaysWhenItCannot) {
  SwapRecorder silent(nullptr, 2);
  silent.RecordSwapAt(1);
  EXPECT_TRUE(silent.WriteReport());
  SwapRecorder empty("", 2);
  EXPECT_TRUE(empty.WriteReport());
  SwapRecorder nowhere("/nonexistent-directory/report", 2);
  EXPECT_FALSE(nowhere.WriteReport());

  ReportFile report;
  SwapRecorder written(report.path(), 2);
  written.RecordSwapAt(7);
  EXPECT_TRUE(written.WriteReport());
  EXPECT_EQ(report.Read(), "swaps 1\nkept 1\n7\n");
}

}  // namespace
}  // namespace tovarin

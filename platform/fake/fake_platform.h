// The test double of the platform: records every call, plays scripted
// window messages into the pump, keeps a virtual millisecond clock, and turns
// "end at once" into an unwinding (the exception Ended) that the test
// catches, so a test sees that nothing ran after it.
//
// Checklist of what it supports:
//  - process: scripted previous instance and command line; End throws Ended
//  - message box: recorded, returns at once
//  - window: recorded; a client size and origin that a scripted Resize
//    changes, a fixed device context
//  - pump: a script of messages, with "queue empty" marks between pumps
//  - pixel format and context: scripted results, recorded with arguments
//  - timer and sleep: virtual; Sleep advances the clock by what it asked for
//  - GLUT's display: a scripted answer; glutInit on a thread of its own
//    where the test says so (not recorded: it is how the platform works)
//
// Not supported: drawing. The fake has no window and no OpenGL of its own;
// the tests that render make a real context themselves (gl_fixture.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tovarin {

// Thrown by FakePlatform::End(): the program has ended at once.
struct Ended {};

class FakePlatform : public Platform {
 public:
  // --- What the fake answers (set by the test) --------------------------
  bool prevInstance = false;
  std::string commandLine;
  float width = 1024;
  float height = 768;
  SurfacePoint origin;  // ClientOrigin's answer
  HDC dc = 0x44C;
  int pixelFormat = 1;           // ChoosePixelFormat's answer; 0 = none
  HGLRC contextToCreate = 0x10;  // wglCreateContext's answer; 0 = failure
  bool glutDisplayOpens = true;  // GlutDisplayOpens' answer
  // GlutInitOnOwnThread's answer. It tells how the platform works, not
  // what it did, so it is not recorded among the calls.
  bool glutInitOnOwnThread = false;
  // SurfaceVisible's answer. It tells what the platform sees, not what the
  // program did, so it is not recorded among the calls either.
  bool surfaceVisible = true;
  // Readings that timeGetTime returns first, in order; once they are used
  // up it returns the virtual clock `now`.
  std::deque<std::uint32_t> clockReadings;
  std::uint32_t now = 0;

  // --- What the program did (read by the test) --------------------------
  // Every call, in order, as "Name" or "Name:argument".
  std::vector<std::string> calls;
  std::vector<std::string> messages;  // message-box texts
  std::vector<std::uint32_t> sleeps;  // Sleep arguments
  int ended = 0;                      // times End was called

  // Called after each recorded call with its record; a test can end the run
  // or change the fake from here (for example from a SwapBuffers).
  std::function<void(const std::string& call)> onCall;

  // Queues one message for the pump.
  void Post(const WindowEvent& event) { script_.push_back(event); }
  // Marks the end of a pump's queue: the PeekMessage that reaches it answers
  // "none left", and the next one goes on with the messages after it.
  void PostQueueEmpty() { script_.push_back(std::nullopt); }
  void PostKeyDown(std::int16_t keyCode = 65, std::int16_t shift = 0);
  void PostMouseMove(float x, float y, std::int16_t button = 0);
  void PostClose();
  // Queues a change of the drawing area: once the pump hands it out, the
  // fake answers the new client size and origin.
  void PostResize(float newWidth, float newHeight, SurfacePoint newOrigin = {});

  std::size_t CountCalls(const std::string& prefix) const;

  // --- Platform ----------------------------------------------------------
  TOVARIN_PLATFORM_CALLS

  // The last request handed to ChoosePixelFormat and SetPixelFormat.
  std::optional<PIXELFORMATDESCRIPTOR> chosenRequest;
  std::optional<PIXELFORMATDESCRIPTOR> setRequest;

 private:
  void Record(std::string call);
  std::deque<std::optional<WindowEvent>> script_;
  struct Area {
    float width;
    float height;
    SurfacePoint origin;
  };
  std::deque<Area> resizes_;  // the areas of the queued Resize messages, in order
};

}  // namespace tovarin

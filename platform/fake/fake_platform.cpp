/*
 * Stands in for the window system by writing calls down as text and answering from fields that the
 * test sets. Record is the shared path: it appends to the list and then runs the test's hook, so a
 * hook can change the fake in the middle of a call. Window messages wait in script_ until
 * PeekMessage hands them out one at a time, while the areas of resizes wait in a parallel queue.
 */
#include "platform/fake/fake_platform.h"

#include <utility>

namespace tovarin {

namespace {
std::string Hex(std::uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Testing at the end gives zero its one digit, "0x0"; 0x44C comes out as "0x44c", built from the
  // last digit forwards.
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}
}  // namespace

void FakePlatform::Record(std::string call) {
  calls.push_back(std::move(call));
  // The hook gets a reference into the vector, which a further recorded call from inside the hook
  // can invalidate.
  if (onCall) onCall(calls.back());
}

void FakePlatform::PostKeyDown(std::int16_t keyCode, std::int16_t shift) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::KeyDown;
  event.KeyCode = keyCode;
  event.Shift = shift;
  Post(event);
}

void FakePlatform::PostMouseMove(float x, float y, std::int16_t button) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::MouseMove;
  event.Button = button;
  event.X = x;
  event.Y = y;
  Post(event);
}

void FakePlatform::PostClose() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::Close;
  Post(event);
}

void FakePlatform::PostResize(float newWidth, float newHeight, SurfacePoint newOrigin) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::Resize;
  // WindowEvent has no field for a size, so the area travels separately and is matched to its
  // message by order alone.
  resizes_.push_back({newWidth, newHeight, newOrigin});
  Post(event);
}

std::size_t FakePlatform::CountCalls(const std::string& prefix) const {
  std::size_t count = 0;
  for (const std::string& call : calls) {
    // The colon stops partial names from matching: "Sleep" counts "Sleep:10", but "Sle" counts
    // nothing.
    if (call == prefix || call.rfind(prefix + ":", 0) == 0) ++count;
  }
  return count;
}

bool FakePlatform::PrevInstance() {
  Record("PrevInstance");
  return prevInstance;
}

std::string FakePlatform::CommandLine() {
  Record("CommandLine");
  return commandLine;
}

void FakePlatform::End() {
  ++ended;
  Record("End");
  throw Ended{};
}

void FakePlatform::MsgBox(std::string_view text) {
  messages.emplace_back(text);
  Record("MsgBox:" + std::string(text));
}

void FakePlatform::CreateSaverWindow() { Record("CreateSaverWindow"); }
void FakePlatform::ShowWindow() { Record("ShowWindow"); }
void FakePlatform::SetScaleModePixels() { Record("SetScaleModePixels"); }

float FakePlatform::ScaleWidth() {
  Record("ScaleWidth");
  return width;
}

float FakePlatform::ScaleHeight() {
  Record("ScaleHeight");
  return height;
}

HDC FakePlatform::GetDC() {
  Record("GetDC");
  return dc;
}

std::optional<WindowEvent> FakePlatform::PeekMessage() {
  if (script_.empty()) return std::nullopt;
  // A queue-empty mark is taken off here and returned as nothing, unrecorded, so the next call
  // goes on behind it.
  std::optional<WindowEvent> next = script_.front();
  script_.pop_front();
  if (next) {
    // Indexed by the event's kind, so the order must follow WindowEvent::Kind.
    static const char* const names[] = {"KeyDown", "MouseMove", "Close", "Resize"};
    // A Resize queued directly through Post brings no area; if none is waiting, the size stays as
    // it is.
    if (next->kind == WindowEvent::Kind::Resize && !resizes_.empty()) {
      width = resizes_.front().width;
      height = resizes_.front().height;
      origin = resizes_.front().origin;
      resizes_.pop_front();
    }
    Record(std::string("PeekMessage:") + names[static_cast<int>(next->kind)]);
  }
  return next;
}

int FakePlatform::ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR& pfd) {
  chosenRequest = pfd;
  Record("ChoosePixelFormat:" + Hex(hdc));
  return pixelFormat;
}

bool FakePlatform::SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR& pfd) {
  setRequest = pfd;
  Record("SetPixelFormat:" + Hex(hdc) + "," + std::to_string(format));
  return true;
}

HGLRC FakePlatform::wglCreateContext(HDC hdc) {
  Record("wglCreateContext:" + Hex(hdc));
  // Read after the hook has run, so a hook on this very call can still make it fail by setting 0.
  return contextToCreate;
}

bool FakePlatform::wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  Record("wglMakeCurrent:" + Hex(hdc) + "," + Hex(hglrc));
  return hglrc == 0 || hglrc == contextToCreate;
}

bool FakePlatform::wglDeleteContext(HGLRC hglrc) {
  Record("wglDeleteContext:" + Hex(hglrc));
  return hglrc != 0;
}

bool FakePlatform::SwapBuffers(HDC hdc) {
  Record("SwapBuffers:" + Hex(hdc));
  return true;
}

std::uint32_t FakePlatform::timeGetTime() {
  // Fixed before Record, so a hook that moves the clock affects later readings only.
  std::uint32_t reading = now;
  if (!clockReadings.empty()) {
    reading = clockReadings.front();
    clockReadings.pop_front();
  }
  Record("timeGetTime:" + std::to_string(reading));
  return reading;
}

// Returns without waiting; from 4294967290, a sleep of 10 leaves the clock at 4, and the hook
// already sees that time.
void FakePlatform::Sleep(std::uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  now += milliseconds;  // unsigned: wraps like the real counter
  Record("Sleep:" + std::to_string(milliseconds));
}

// The scripted origin, which a Resize changes; not recorded, as it is a
// reading of the window's size.
SurfacePoint FakePlatform::ClientOrigin() { return origin; }

// The scripted answer; GLUT itself then opens the test's own display.
bool FakePlatform::GlutDisplayOpens() {
  Record("GlutDisplayOpens");
  return glutDisplayOpens;
}

bool FakePlatform::GlutInitOnOwnThread() { return glutInitOnOwnThread; }

bool FakePlatform::SurfaceVisible() { return surfaceVisible; }

}  // namespace tovarin

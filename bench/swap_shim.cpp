// A library that the benchmark preloads into the programs it compares with
// that are not ours (XScreenSaver's display modes), and into the real saver
// on Wayland: it keeps the moment of each buffer swap's return, through GLX
// or EGL, and writes the same report as our own programs write
// (swap_recorder.h): at once after the first swap, since a display mode is
// ended by a signal, and again, with every swap, when the process ends
// through _exit, as the saver does.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "bench/swap_recorder.h"

namespace {

// The report of the first swaps, to the file the environment names.
tovarin::SwapRecorder& Recorder() {
  static tovarin::SwapRecorder recorder(std::getenv(tovarin::kBenchReportVariable));
  return recorder;
}

// A swap has returned: the first one is reported at once. The clock is read
// before the recorder is first made, so that its room is not counted.
void NoteSwap() {
  const std::int64_t returned = tovarin::SwapRecorder::MonotonicNanoseconds();
  tovarin::SwapRecorder& recorder = Recorder();
  recorder.RecordSwapAt(returned);
  if (recorder.swaps() == 1) recorder.WriteReport();
}

// The next definition of a call, after this library's.
template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The process's end: the report of every swap, then the end itself.
extern "C" void _exit(int status) {
  static const auto next = Next<void (*)(int)>("_exit");
  Recorder().WriteReport();
  if (next != nullptr) next(status);
  std::abort();
}

// GLX's swap, the opaque types as the calls pass them.
extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
  static const auto next = Next<void (*)(void*, unsigned long)>("glXSwapBuffers");
  if (next != nullptr) next(display, drawable);
  NoteSwap();
}

// EGL's swap.
extern "C" unsigned int eglSwapBuffers(void* display, void* surface) {
  static const auto next = Next<unsigned int (*)(void*, void*)>("eglSwapBuffers");
  const unsigned int swapped = next != nullptr ? next(display, surface) : 0;
  NoteSwap();
  return swapped;
}

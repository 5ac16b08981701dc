// A record of the OpenGL and GLU calls that the saver makes, for the
// tests that check a call sequence argument by argument. The test program
// that links gl_recorder.cpp defines these entry points itself: each one
// notes the call and hands it on unchanged to the library's own.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tovarin {

// One call: its name and its arguments, each widened exactly to a double
// (enums and integers as their values, arrays element by element). Platform
// calls are noted by the fake's record text, with no arguments.
struct GlCall {
  std::string name;
  std::vector<double> args;
  bool operator==(const GlCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GlCall& call);

// While a log is set, every intercepted call is appended to it, whole, one
// at a time.
void SetGlLog(std::vector<GlCall>* log);

// Appends a call of the test's own (a platform call, say) to the log that is
// set, in its place among the intercepted ones.
void AppendToGlLog(GlCall call);

}  // namespace tovarin

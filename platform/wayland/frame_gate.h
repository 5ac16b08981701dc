// Whether the saver's next pass swaps a frame, from the drawing surface's
// frame callbacks: a frame is swapped only when the compositor has answered
// the callback that went with the last one, so that a surface that the
// compositor does not show (hidden under a lock, its output off) is sent
// no frames while the passes go on. A new drawing surface, or none, drops
// the callback awaited.
#pragma once

namespace tovarin {

class FrameGate {
 public:
  // True when a frame is to be swapped now: there is a drawing surface and
  // no callback is awaited. The caller then asks for the callback that
  // goes with the frame.
  bool TakeTurn(bool hasSurface) {
    if (!hasSurface || awaiting_) return false;
    awaiting_ = true;
    return true;
  }
  // The compositor answered the callback awaited: it shows the frames.
  void Answered() { awaiting_ = false; }
  // The drawing surface changed: its callback will not be answered.
  void Reset() { awaiting_ = false; }
  bool Awaiting() const { return awaiting_; }

 private:
  bool awaiting_ = false;
};

}  // namespace tovarin

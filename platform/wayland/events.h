// The saver's input on Wayland: the seat's keyboard and pointer, their
// events turned into the contract's plain WindowEvents.
//
//  - any key that goes down is a KeyDown (keys already held when the
//    keyboard came to the saver are not); its code is the evdev code + 8,
//    as X numbers the same keys; Shift, Ctrl and Alt from the core
//    modifiers' bits, which XKB numbers as X does
//  - the pointer's entering a surface and its motion are MouseMoves at its
//    position in the drawing surface's coordinates (screen_layout.h); the
//    buttons held go with them; buttons and the wheel make no event
//  - the pointer has no image over the saver's surfaces
//  - the keyboard map that the compositor sends is not read: the saver
//    needs no symbols
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/platform.h"
#include "platform/wayland/screen_layout.h"

struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_surface;

namespace tovarin {

// Shift, Ctrl and Alt from wl_keyboard's modifier masks (depressed or
// latched): XKB's core modifiers Shift (bit 0), Control (bit 2), Mod1 (bit 3).
std::int16_t ShiftFromWayland(std::uint32_t depressed, std::uint32_t latched);

// The contract's bit for a pointer button's evdev code, 0 for the others.
std::int16_t ButtonBit(std::uint32_t evdevButton);

// The seat's keyboard and pointer for as long as the seat offers them.
class SeatInput {
 public:
  // Where a surface of the saver lies, and the drawing surface's output:
  // both are asked for at each pointer event, so outputs that come and go
  // are placed as they are now. Nothing for a surface that is not the
  // saver's (any more).
  struct Places {
    std::function<std::optional<OutputLayout>(wl_surface*)> outputOf;
    std::function<std::optional<OutputLayout>()> drawing;
    // The keyboard left the saver's surfaces for another client (false; a
    // locker took it) or came back (true).
    std::function<void(bool)> keyboardHeld;
  };
  SeatInput(wl_seat* seat, std::deque<WindowEvent>& events, Places places);
  ~SeatInput();
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  // The listeners' ends (events.cpp).
  void OnCapabilities(std::uint32_t capabilities);
  void OnKey(std::uint32_t key, std::uint32_t state);
  void OnModifiers(std::uint32_t depressed, std::uint32_t latched);
  void OnKeyboardFocus(wl_surface* surface, bool entered);
  void OnPointerAt(std::uint32_t serial, wl_surface* surface, double x, double y, bool entered);
  void OnPointerLeft(wl_surface* surface);
  void OnButton(std::uint32_t button, std::uint32_t state);

 private:
  void Move(double x, double y);

  wl_seat* seat_;
  std::deque<WindowEvent>& events_;
  Places places_;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_surface* pointerSurface_ = nullptr;  // the saver's surface under the pointer
  std::int16_t shift_ = 0;
  std::int16_t buttons_ = 0;
};

}  // namespace tovarin

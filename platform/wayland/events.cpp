/*
 * Turns a Wayland seat's keyboard and pointer events into WindowEvents on a queue that the caller
 * owns. Free functions registered as listeners drop the arguments that are not needed and pass the
 * rest to the SeatInput behind the data pointer. Modifier and button events make no entry of their
 * own: they update shift_ and buttons_, which later key and motion entries carry. Pointer
 * positions are moved from the surface under the pointer to the drawing surface before they are
 * queued.
 */
#include "platform/wayland/events.h"

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <utility>

namespace tovarin {

namespace {

// XKB's core modifier bits, the same as X's masks.
constexpr std::uint32_t kXkbShift = 1u << 0;
constexpr std::uint32_t kXkbControl = 1u << 2;
constexpr std::uint32_t kXkbMod1 = 1u << 3;

SeatInput& Input(void* data) { return *static_cast<SeatInput*>(data); }

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  Input(data).OnCapabilities(capabilities);
}
// Events of no interest still need a handler, since libwayland ends the process when an event
// arrives for a null listener entry.
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// The map comes as a file descriptor that the saver closes unread.
void OnKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
  Input(data).OnKeyboardFocus(surface, true);
}
void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  Input(data).OnKeyboardFocus(surface, false);
}
void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
  Input(data).OnKey(key, state);
}
// The locked modifiers and the layout group are dropped here, so a Caps Lock that is on does not
// count as Shift.
void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t, std::uint32_t) {
  Input(data).OnModifiers(depressed, latched);
}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

void OnPointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
  Input(data).OnPointerAt(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y), true);
}
void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
  Input(data).OnPointerLeft(surface);
}
// A motion event names no surface. The 0 and the null only fill the places of the serial and the
// surface, which OnPointerAt leaves unread when entered is false.
void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  Input(data).OnPointerAt(0, nullptr, wl_fixed_to_double(x), wl_fixed_to_double(y), false);
}
void OnPointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state) {
  Input(data).OnButton(button, state);
}
void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// The handlers stand in the order of the protocol's events, as the fields of wl_pointer_listener
// do.
const wl_pointer_listener kPointerListener = {
    OnPointerEnter, OnPointerLeave,      OnPointerMotion,   OnPointerButton,       OnPointerAxis,
    OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete, OnPointerAxisValue120};

}  // namespace

// Either mask is enough for a modifier to count: depressed 1 (Shift) with latched 4 (Control)
// gives 5, and so both kShiftMask and kCtrlMask.
std::int16_t ShiftFromWayland(std::uint32_t depressed, std::uint32_t latched) {
  const std::uint32_t held = depressed | latched;
  std::int16_t shift = 0;
  if (held & kXkbShift) shift |= kShiftMask;
  if (held & kXkbControl) shift |= kCtrlMask;
  if (held & kXkbMod1) shift |= kAltMask;
  return shift;
}

std::int16_t ButtonBit(std::uint32_t evdevButton) {
  switch (evdevButton) {
    case BTN_LEFT:
      return kLeftButton;
    case BTN_RIGHT:
      return kRightButton;
    case BTN_MIDDLE:
      return kMiddleButton;
    default:
      return 0;
  }
}

// Takes over the seat, which the destructor destroys, but only refers to the event queue, which
// must outlive this object. The listeners keep the address of this object, so it must stay where
// it is.
SeatInput::SeatInput(wl_seat* seat, std::deque<WindowEvent>& events, Places places)
    : seat_(seat), events_(events), places_(std::move(places)) {
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

SeatInput::~SeatInput() {
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
  if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
  wl_seat_destroy(seat_);
}

// The keyboard and the pointer are taken as the seat gains them (a pointer
// plugged in while the saver runs counts at once) and let go as it loses them.
void SeatInput::OnCapabilities(std::uint32_t capabilities) {
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (keyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
  }
  if (pointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_ != nullptr) {
    // No leave event follows for a pointer that is let go here, so the surface under it is
    // forgotten too.
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointerSurface_ = nullptr;
  }
}

void SeatInput::OnKey(std::uint32_t key, std::uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  WindowEvent down;
  down.kind = WindowEvent::Kind::KeyDown;
  // The evdev code 30 (KEY_A) becomes 38, X's keycode for the same key. The mask keeps the value
  // within a positive 16-bit number.
  down.KeyCode = static_cast<std::int16_t>((key + 8) & 0x7fff);
  down.Shift = shift_;
  events_.push_back(down);
}

void SeatInput::OnModifiers(std::uint32_t depressed, std::uint32_t latched) {
  shift_ = ShiftFromWayland(depressed, latched);
}

// Only the saver's own surfaces count; a surface already gone is null here.
void SeatInput::OnKeyboardFocus(wl_surface* surface, bool entered) {
  // keyboardHeld may be left unset, and focus changes are then ignored. outputOf is called without
  // such a check, so it has to be set.
  if (surface == nullptr || !places_.outputOf(surface) || !places_.keyboardHeld) return;
  places_.keyboardHeld(entered);
}

// An entering pointer gets no image and tells where it is; a motion tells
// where it is on the surface it entered last.
void SeatInput::OnPointerAt(std::uint32_t serial, wl_surface* surface, double x, double y, bool entered) {
  if (entered) {
    pointerSurface_ = surface;
    // Hides the pointer. The compositor accepts this only with the serial of the latest enter
    // event, and the image is undefined after each enter, so it is done every time.
    if (pointer_ != nullptr) wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
  }
  Move(x, y);
}

void SeatInput::OnPointerLeft(wl_surface* surface) {
  if (surface == pointerSurface_) pointerSurface_ = nullptr;
}

// Keeps the set of held buttons as bits: with 1 held, pressing the button of bit 2 gives 3, and
// releasing the first leaves 2. A button that ButtonBit does not know has bit 0 and changes
// nothing.
void SeatInput::OnButton(std::uint32_t button, std::uint32_t state) {
  const std::int16_t bit = ButtonBit(button);
  // The bits are 1, 2 and 4: the sums stay within the 16 bits.
  const int held = state == WL_POINTER_BUTTON_STATE_PRESSED ? (buttons_ | bit) : (buttons_ & ~bit);
  buttons_ = static_cast<std::int16_t>(held);
}

// Only positions on the saver's own surfaces count.
void SeatInput::Move(double x, double y) {
  if (pointerSurface_ == nullptr) return;
  // Both layouts are looked up for each move, since outputs may have come, gone or moved since the
  // pointer entered. Without either one the position has no meaning on the drawing surface, and
  // the move is dropped.
  const std::optional<OutputLayout> under = places_.outputOf(pointerSurface_);
  const std::optional<OutputLayout> drawing = places_.drawing();
  if (!under || !drawing) return;
  const PointerPlace place = PlaceOnDrawing(*under, *drawing, x, y);
  WindowEvent move;
  move.kind = WindowEvent::Kind::MouseMove;
  move.Button = buttons_;
  move.Shift = shift_;
  move.X = static_cast<float>(place.x);
  move.Y = static_cast<float>(place.y);
  events_.push_back(move);
}

}  // namespace tovarin

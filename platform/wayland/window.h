// The saver window on Wayland: one surface per output, the model drawn on
// one of them and the others black.
//
//  - with layer-shell: a layer surface per output on the overlay layer,
//    anchored to all four edges, exclusive zone -1 (over panels), the
//    drawing one with the keyboard (exclusive interactivity)
//  - without it (GNOME's compositor, weston): a fullscreen xdg-shell
//    toplevel per output; with neither, one line and exit code 1
//  - the model on the compositor's current output: with layer-shell the
//    drawing surface is made for no output, so that the compositor puts it
//    where the user is (sway: the focused output), and the output that it
//    enters when shown is the drawing one; every other output is covered
//    black from then on. Without layer-shell (or where the compositor never
//    says), the first output in the compositor's order. Outputs added
//    while the saver runs are covered at once, removed ones let go;
//    when the drawing output goes the model moves to the next one (the view
//    set again as after a resize), and the saver ends when none is left
//  - while the keyboard is another client's (a locker on the overlay
//    layer), the surfaces are on the top layer, so that the locker stands
//    above them; on the overlay again once the keyboard is back
//  - hidden until shown: no buffer is attached before Show, so a saver
//    that cannot draw never covers anything
//  - black surfaces: a small buffer stretched by wp_viewporter, or a
//    buffer of the output's size where the compositor has no viewporter
//  - buffer scale: the output's, so the model is drawn in the output's
//    own pixels
//  - the drawing surface's frame callbacks tell whether the compositor
//    shows it: while one is awaited, no frame is swapped (frame_gate.h)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/frame_gate.h"
#include "platform/wayland/screen_layout.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_surface;
struct wl_output;
struct wl_callback;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct wp_viewporter;

namespace tovarin {

class SeatInput;
struct WaylandOutput;

class SaverWindow {
 public:
  // Binds the compositor's globals and covers every output with a surface,
  // hidden, the drawing one configured; ends the saver with one line where
  // the compositor lacks what it needs. Events go to `events`;
  // `releaseDrawing` lets go of what draws on the drawing surface before
  // that surface goes.
  SaverWindow(wl_display* display, std::deque<WindowEvent>& events, std::function<void()> releaseDrawing);
  ~SaverWindow();
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // True on layer-shell, false on the xdg-shell toplevels.
  bool OnLayerShell() const { return layerShell_ != nullptr; }

  // Attaches the black buffers and commits: the outputs are covered.
  void Show();
  // What the events since the last call changed: new outputs covered,
  // gone ones let go. Returns true when the drawing surface is another
  // wl_surface now (or none), so that its drawing surface is made again.
  bool Update();

  // The drawing surface and its size in buffer pixels; null and 0 when
  // there is none.
  wl_surface* DrawingSurface() const;
  int DrawingWidth() const;
  int DrawingHeight() const;
  // True while some output is still there to draw on.
  bool HasOutputs() const;
  // True once the size of the drawing surface changed since the last call.
  bool TakeResize();

  // A frame callback asked for before the next swap; false while the last
  // one has not come yet (nothing is to be swapped then).
  bool FrameWanted();
  // True while a frame would be shown: there is a drawing surface and the
  // compositor has answered the last frame callback. Asks nothing.
  bool FrameAnswered() const;

  // The listeners' ends (window.cpp).
  void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void OnGlobalRemoved(std::uint32_t name);
  void OnFrameDone();
  void OnSurfaceConfigured(WaylandOutput& output, std::uint32_t width, std::uint32_t height);
  void OnSurfaceClosed(WaylandOutput& output);
  void OnSurfaceEntered(wl_surface* surface, wl_output* output);
  void OnKeyboardHeld(bool held);

 private:
  void Cover(WaylandOutput& output);
  void LetGo(WaylandOutput& output);
  void MapBlack(WaylandOutput& output);
  // Shows the drawing surface made for no output and learns where the
  // compositor put it; that output draws from then on.
  void PlaceDrawing();
  // Drops the frame callback awaited (the drawing surface changed).
  void DropFrame();
  WaylandOutput* Drawing() const;
  std::optional<OutputLayout> LayoutOf(wl_surface* surface) const;

  wl_display* display_;
  std::deque<WindowEvent>& events_;
  std::function<void()> releaseDrawing_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  zxdg_output_manager_v1* outputManager_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  std::unique_ptr<SeatInput> seat_;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::optional<std::uint32_t> drawingName_;  // the drawing output's global name
  // The drawing surface until the compositor says which output it is on
  // (layer-shell only); while it is there, no other output is covered.
  std::unique_ptr<WaylandOutput> unplaced_;
  wl_output* entered_ = nullptr;          // the output that the unplaced surface entered
  wl_surface* drawingSurface_ = nullptr;  // as the last Update left it
  wl_callback* frame_ = nullptr;          // the frame callback awaited
  FrameGate gate_;
  bool shown_ = false;
  bool underLocker_ = false;  // the keyboard is another client's: on the top layer
  bool resized_ = false;
};

}  // namespace tovarin

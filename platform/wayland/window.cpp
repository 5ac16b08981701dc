#include "platform/wayland/window.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/wayland/errors.h"
#include "platform/wayland/events.h"
#include "platform/wayland/viewporter-client.h"
#include "platform/wayland/wlr-layer-shell-client.h"
#include "platform/wayland/xdg-output-client.h"
#include "platform/wayland/xdg-shell-client.h"

namespace tovarin {

// One output and the saver's surface on it.
struct WaylandOutput {
  SaverWindow* window = nullptr;
  wl_output* output = nullptr;
  std::uint32_t version = 0;
  zxdg_output_v1* xdgOutput = nullptr;
  OutputLayout layout;
  bool logicalSize = false;  // xdg-output told the logical size
  int modeWidth = 0;         // the current mode, in pixels
  int modeHeight = 0;
  bool gone = false;  // its global was removed

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wp_viewport* viewport = nullptr;
  wl_buffer* black = nullptr;
  int blackWidth = 0;  // the black buffer's size in pixels
  int blackHeight = 0;
  int width = 0;  // the configured size, logical
  int height = 0;
  int pendingWidth = 0;  // a toplevel's size until its surface's configure
  int pendingHeight = 0;
  int surfaceScale = 1;  // the buffer scale set on the surface
  int blackScale = 0;    // the output's scale when its black was last mapped
  bool configured = false;
  bool closed = false;  // the compositor let the surface go: never covered again
};

namespace {

constexpr const char* kNamespace = "tovarin";
// The side of a black surface's buffer, in pixels, where the viewporter
// stretches it over the output.
constexpr int kBlackSide = 16;

WaylandOutput& Out(void* data) { return *static_cast<WaylandOutput*>(data); }
SaverWindow& Window(void* data) { return *static_cast<SaverWindow*>(data); }

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  Window(data).OnGlobal(registry, name, interface, version);
}
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) { Window(data).OnGlobalRemoved(name); }
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {
  WaylandOutput& output = Out(data);
  if (output.xdgOutput == nullptr) {
    output.layout.x = x;
    output.layout.y = y;
  }
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  Out(data).modeWidth = width;
  Out(data).modeHeight = height;
}
// The description is complete: the logical size from the mode where no
// xdg-output told it.
void OnOutputDone(void* data, wl_output*) {
  WaylandOutput& output = Out(data);
  if (!output.logicalSize) {
    output.layout.width = output.modeWidth / output.layout.scale;
    output.layout.height = output.modeHeight / output.layout.scale;
  }
  output.layout.ready = true;
}
void OnScale(void* data, wl_output*, std::int32_t factor) { Out(data).layout.scale = std::max(1, factor); }
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnGeometry, OnMode,       OnOutputDone,
                                            OnScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  Out(data).layout.x = x;
  Out(data).layout.y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  Out(data).layout.width = width;
  Out(data).layout.height = height;
  Out(data).logicalSize = true;
}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgOutputDone,
                                                    OnXdgOutputName, OnXdgOutputDescription};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                      std::uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  Out(data).window->OnSurfaceConfigured(Out(data), width, height);
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { Out(data).window->OnSurfaceClosed(Out(data)); }
const zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  WaylandOutput& output = Out(data);
  output.window->OnSurfaceConfigured(output, static_cast<std::uint32_t>(std::max(0, output.pendingWidth)),
                                     static_cast<std::uint32_t>(std::max(0, output.pendingHeight)));
}
const xdg_surface_listener kXdgSurfaceListener = {OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  Out(data).pendingWidth = width;
  Out(data).pendingHeight = height;
}
// The compositor asks the toplevel to close: the saver's window is being
// closed by someone else.
void OnToplevelClose(void* data, xdg_toplevel*) { Out(data).window->OnSurfaceClosed(Out(data)); }
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                 OnToplevelCapabilities};

void OnFrameDone(void* data, wl_callback*, std::uint32_t) { Window(data).OnFrameDone(); }
const wl_callback_listener kFrameListener = {OnFrameDone};

void OnSurfaceEnter(void* data, wl_surface* surface, wl_output* output) {
  Window(data).OnSurfaceEntered(surface, output);
}
void OnSurfaceLeave(void*, wl_surface*, wl_output*) {}
const wl_surface_listener kSurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// A buffer of black pixels (zeroes, XRGB), width by height; null where no
// memory can be had.
wl_buffer* BlackBuffer(wl_shm* shm, int width, int height) {
  const int stride = width * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = memfd_create("tovarin-black", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

SaverWindow::SaverWindow(wl_display* display, std::deque<WindowEvent>& events,
                         std::function<void()> releaseDrawing)
    : display_(display), events_(events), releaseDrawing_(std::move(releaseDrawing)) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  RoundTrip(display_);
  if (compositor_ == nullptr || shm_ == nullptr) {
    EndWithLine("the Wayland compositor offers no wl_compositor or no wl_shm");
  }
  if (layerShell_ == nullptr && wmBase_ == nullptr) {
    EndWithLine(
        "the Wayland compositor offers neither layer-shell nor xdg-shell, so the saver cannot cover its "
        "outputs");
  }
  // The outputs' descriptions (xdg-output's included, for outputs that were
  // announced before its manager).
  for (const auto& output : outputs_) {
    if (output->xdgOutput == nullptr && outputManager_ != nullptr) {
      output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, output->output);
      zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output.get());
    }
  }
  RoundTrip(display_);
  const bool anyOutput =
      std::any_of(outputs_.begin(), outputs_.end(),
                  [](const std::unique_ptr<WaylandOutput>& output) { return output->layout.ready; });
  if (anyOutput && layerShell_ != nullptr) {
    // The drawing surface for no output: the compositor puts it on its
    // current one. The black surfaces wait until it says which.
    unplaced_ = std::make_unique<WaylandOutput>();
    unplaced_->window = this;
    Cover(*unplaced_);
    wl_surface_add_listener(unplaced_->surface, &kSurfaceListener, this);
  }
  Update();
  if (Drawing() == nullptr) EndWithLine("the Wayland compositor has no output to cover");
  // The drawing surface's first size, from its first configure.
  for (int round = 0; round < 20 && DrawingSurface() == nullptr && HasOutputs(); ++round) {
    RoundTrip(display_);
    Update();
  }
  if (DrawingSurface() == nullptr) EndWithLine("the Wayland compositor gave the saver's surface no size");
  resized_ = false;
}

SaverWindow::~SaverWindow() {
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  if (unplaced_) LetGo(*unplaced_);
  for (const auto& output : outputs_) LetGo(*output);
  seat_.reset();
}

void SaverWindow::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
  const std::string_view kind(interface);
  if (kind == wl_compositor_interface.name && compositor_ == nullptr) {
    compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, std::min<std::uint32_t>(version, 4)));
  } else if (kind == wl_shm_interface.name && shm_ == nullptr) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name && layerShell_ == nullptr) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, name, &zwlr_layer_shell_v1_interface, std::min<std::uint32_t>(version, 4)));
  } else if (kind == xdg_wm_base_interface.name && wmBase_ == nullptr) {
    wmBase_ = static_cast<xdg_wm_base*>(
        wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min<std::uint32_t>(version, 3)));
    xdg_wm_base_add_listener(wmBase_, &kWmBaseListener, this);
  } else if (kind == zxdg_output_manager_v1_interface.name && outputManager_ == nullptr) {
    outputManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 3)));
  } else if (kind == wp_viewporter_interface.name && viewporter_ == nullptr) {
    viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (kind == wl_seat_interface.name && seat_ == nullptr) {
    auto* seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
    SeatInput::Places places;
    places.outputOf = [this](wl_surface* surface) { return LayoutOf(surface); };
    places.drawing = [this]() -> std::optional<OutputLayout> {
      const WaylandOutput* drawing = Drawing();
      if (drawing == nullptr) return std::nullopt;
      return drawing->layout;
    };
    places.keyboardHeld = [this](bool held) { OnKeyboardHeld(held); };
    seat_ = std::make_unique<SeatInput>(seat, events_, std::move(places));
  } else if (kind == wl_output_interface.name && version >= 2) {
    auto output = std::make_unique<WaylandOutput>();
    output->window = this;
    output->version = std::min<std::uint32_t>(version, 3);
    output->layout.name = name;
    output->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, output->version));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    if (outputManager_ != nullptr) {
      output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, output->output);
      zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output.get());
    }
    outputs_.push_back(std::move(output));
  }
}

void SaverWindow::OnGlobalRemoved(std::uint32_t name) {
  for (const auto& output : outputs_) {
    if (output->layout.name == name) output->gone = true;
  }
}

void SaverWindow::OnFrameDone() {
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  frame_ = nullptr;
  gate_.Answered();
}

// A locker that stands on the overlay layer too (swaylock on a compositor
// without ext-session-lock) takes the keyboard when it starts; where the
// compositor keeps the older overlay surface on top, it would be hidden
// under the saver. So while the keyboard is away, the saver's surfaces are
// on the top layer (still over panels' windows, under the overlay), and back
// on the overlay once the keyboard returns.
void SaverWindow::OnKeyboardHeld(bool held) {
  if (layerShell_ == nullptr || underLocker_ == !held) return;
  underLocker_ = !held;
  const std::uint32_t layer = held ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP;
  const auto move = [layer](WaylandOutput& output) {
    if (output.layer == nullptr ||
        zwlr_layer_surface_v1_get_version(output.layer) < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
      return;
    }
    zwlr_layer_surface_v1_set_layer(output.layer, layer);
    wl_surface_commit(output.surface);
  };
  if (unplaced_) move(*unplaced_);
  for (const auto& output : outputs_) move(*output);
}

void SaverWindow::OnSurfaceEntered(wl_surface* surface, wl_output* output) {
  if (unplaced_ && surface == unplaced_->surface && entered_ == nullptr) entered_ = output;
}

void SaverWindow::OnSurfaceConfigured(WaylandOutput& output, std::uint32_t width, std::uint32_t height) {
  const int newWidth =
      width > 0 ? static_cast<int>(std::min<std::uint32_t>(width, 1u << 16)) : output.layout.width;
  const int newHeight =
      height > 0 ? static_cast<int>(std::min<std::uint32_t>(height, 1u << 16)) : output.layout.height;
  if (&output == Drawing() && output.configured && (newWidth != output.width || newHeight != output.height)) {
    resized_ = true;
  }
  output.width = newWidth;
  output.height = newHeight;
  output.configured = true;
  MapBlack(output);
}

void SaverWindow::OnSurfaceClosed(WaylandOutput& output) {
  if (output.toplevel != nullptr) {
    events_.push_back(WindowEvent{WindowEvent::Kind::Close});
    return;
  }
  output.closed = true;
}

void SaverWindow::Show() {
  shown_ = true;
  if (unplaced_) PlaceDrawing();
  for (const auto& output : outputs_) MapBlack(*output);
  CheckConnection(display_, wl_display_flush(display_));
}

// The compositor says which output a surface is on once it is mapped: the
// drawing surface is shown black (its first frame replaces that), and the
// output that it enters draws. A compositor that does not say within a few
// round trips has it on the output of its size, else on the first one.
void SaverWindow::PlaceDrawing() {
  WaylandOutput& unplaced = *unplaced_;
  if (unplaced.configured) {
    const int width = BufferPixels(unplaced.width, 1);
    const int height = BufferPixels(unplaced.height, 1);
    unplaced.black = BlackBuffer(shm_, width, height);
    if (unplaced.black != nullptr) {
      unplaced.blackWidth = width;
      unplaced.blackHeight = height;
      wl_surface_attach(unplaced.surface, unplaced.black, 0, 0);
      wl_surface_damage(unplaced.surface, 0, 0, unplaced.width, unplaced.height);
      wl_surface_commit(unplaced.surface);
    }
  }
  for (int round = 0; round < 4 && entered_ == nullptr && !unplaced.closed; ++round) RoundTrip(display_);
  WaylandOutput* target = nullptr;
  const auto usable = [](const std::unique_ptr<WaylandOutput>& output) {
    return output->layout.ready && !output->gone && !output->closed && output->surface == nullptr;
  };
  for (const auto& output : outputs_) {
    if (usable(output) && entered_ != nullptr && output->output == entered_) target = output.get();
  }
  for (const auto& output : outputs_) {
    if (target == nullptr && usable(output) && output->layout.width == unplaced.width &&
        output->layout.height == unplaced.height) {
      target = output.get();
    }
  }
  for (const auto& output : outputs_) {
    if (target == nullptr && usable(output)) target = output.get();
  }
  if (target == nullptr || unplaced.closed) {
    // Nowhere to draw: let Update cover the outputs as they are.
    if (releaseDrawing_) releaseDrawing_();
    DropFrame();
    LetGo(unplaced);
    unplaced_.reset();
    Update();
    return;
  }
  // The surface is the target's from now on, its listener's data with it.
  target->surface = std::exchange(unplaced.surface, nullptr);
  target->layer = std::exchange(unplaced.layer, nullptr);
  target->viewport = std::exchange(unplaced.viewport, nullptr);
  target->black = std::exchange(unplaced.black, nullptr);
  target->blackWidth = unplaced.blackWidth;
  target->blackHeight = unplaced.blackHeight;
  target->width = unplaced.width;
  target->height = unplaced.height;
  target->surfaceScale = unplaced.surfaceScale;
  target->configured = unplaced.configured;
  zwlr_layer_surface_v1_set_user_data(target->layer, target);
  drawingName_ = target->layout.name;
  unplaced_.reset();
  // The others covered, and their black buffers mapped as they are
  // configured.
  Update();
  RoundTrip(display_);
}

void SaverWindow::DropFrame() {
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  frame_ = nullptr;
  gate_.Reset();
}

bool SaverWindow::Update() {
  // A drawing surface for no output that the compositor let go before it
  // was placed: the outputs are covered one by one from now on.
  if (unplaced_ && unplaced_->closed) {
    if (releaseDrawing_) releaseDrawing_();
    DropFrame();
    LetGo(*unplaced_);
    unplaced_.reset();
  }
  // Outputs that went, and surfaces that the compositor let go.
  for (const auto& output : outputs_) {
    if ((output->gone || output->closed) && output->surface != nullptr) {
      if (output.get() == Drawing()) {
        if (releaseDrawing_) releaseDrawing_();
        DropFrame();
        drawingName_.reset();
      }
      LetGo(*output);
    }
  }
  std::erase_if(outputs_, [](const std::unique_ptr<WaylandOutput>& output) {
    if (!output->gone) return false;
    if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
    if (output->version >= 3) {
      wl_output_release(output->output);
    } else {
      wl_output_destroy(output->output);
    }
    return true;
  });
  // The drawing output: the one that draws while it is there, else the
  // first one that is (and whose surface the compositor has not let go).
  std::vector<OutputLayout> candidates;
  for (const auto& output : outputs_) {
    OutputLayout layout = output->layout;
    layout.ready = layout.ready && !output->closed;
    candidates.push_back(layout);
  }
  const std::optional<std::size_t> chosen =
      unplaced_ ? std::nullopt : DrawingOutput(candidates, drawingName_);
  if (const std::optional<std::size_t> index = chosen) {
    WaylandOutput& drawing = *outputs_[*index];
    if (!drawingName_ || *drawingName_ != drawing.layout.name) {
      drawingName_ = drawing.layout.name;
      if (drawing.surface != nullptr) {
        // A black surface that draws from now on: the keyboard with it, and
        // its buffer no longer stretched.
        if (drawing.layer != nullptr) {
          zwlr_layer_surface_v1_set_keyboard_interactivity(
              drawing.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        }
        if (drawing.viewport != nullptr) {
          wp_viewport_set_source(drawing.viewport, wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                                 wl_fixed_from_int(-1), wl_fixed_from_int(-1));
          wp_viewport_set_destination(drawing.viewport, -1, -1);
        }
        wl_surface_commit(drawing.surface);
      }
    }
  }
  // New outputs covered (once the drawing surface is placed).
  for (const auto& output : outputs_) {
    if (!unplaced_ && output->surface == nullptr && output->layout.ready && !output->closed) Cover(*output);
  }
  // The drawing surface follows its output's scale.
  if (WaylandOutput* drawing = Drawing();
      drawing != nullptr && drawing->surface != nullptr && drawing->surfaceScale != drawing->layout.scale) {
    drawing->surfaceScale = drawing->layout.scale;
    wl_surface_set_buffer_scale(drawing->surface, drawing->surfaceScale);
    resized_ = true;
  }
  for (const auto& output : outputs_) {
    if (output.get() != Drawing() && output->configured && output->blackScale != output->layout.scale) {
      MapBlack(*output);
    }
  }
  CheckConnection(display_, wl_display_flush(display_));
  wl_surface* const now = DrawingSurface();
  const bool changed = now != drawingSurface_;
  drawingSurface_ = now;
  if (changed) DropFrame();
  return changed;
}

// A surface for the output, hidden until a buffer is attached.
void SaverWindow::Cover(WaylandOutput& output) {
  output.surface = wl_compositor_create_surface(compositor_);
  output.surfaceScale = 1;
  const bool drawing = &output == unplaced_.get() || (drawingName_ && *drawingName_ == output.layout.name);
  if (viewporter_ != nullptr) output.viewport = wp_viewporter_get_viewport(viewporter_, output.surface);
  if (layerShell_ != nullptr) {
    output.layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, output.surface, output.output,
        underLocker_ ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kNamespace);
    zwlr_layer_surface_v1_add_listener(output.layer, &kLayerListener, &output);
    zwlr_layer_surface_v1_set_size(output.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        output.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(output.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        output.layer, drawing ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    output.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, output.surface);
    xdg_surface_add_listener(output.xdgSurface, &kXdgSurfaceListener, &output);
    output.toplevel = xdg_surface_get_toplevel(output.xdgSurface);
    xdg_toplevel_add_listener(output.toplevel, &kToplevelListener, &output);
    xdg_toplevel_set_title(output.toplevel, kApplicationTitle);
    xdg_toplevel_set_app_id(output.toplevel, kNamespace);
    xdg_toplevel_set_fullscreen(output.toplevel, output.output);
  }
  wl_surface_commit(output.surface);
}

void SaverWindow::LetGo(WaylandOutput& output) {
  if (output.black != nullptr) wl_buffer_destroy(output.black);
  if (output.viewport != nullptr) wp_viewport_destroy(output.viewport);
  if (output.layer != nullptr) zwlr_layer_surface_v1_destroy(output.layer);
  if (output.toplevel != nullptr) xdg_toplevel_destroy(output.toplevel);
  if (output.xdgSurface != nullptr) xdg_surface_destroy(output.xdgSurface);
  if (output.surface != nullptr) wl_surface_destroy(output.surface);
  output.black = nullptr;
  output.viewport = nullptr;
  output.layer = nullptr;
  output.toplevel = nullptr;
  output.xdgSurface = nullptr;
  output.surface = nullptr;
  output.configured = false;
}

// Black over the whole output, once shown: a small buffer stretched where
// the compositor has a viewporter, else a buffer of the output's size.
void SaverWindow::MapBlack(WaylandOutput& output) {
  if (!shown_ || !output.configured || output.surface == nullptr || &output == Drawing()) return;
  const int scale = output.viewport != nullptr ? 1 : output.layout.scale;
  const int width = output.viewport != nullptr ? kBlackSide : BufferPixels(output.width, scale);
  const int height = output.viewport != nullptr ? kBlackSide : BufferPixels(output.height, scale);
  if (width <= 0 || height <= 0) return;
  if (output.black == nullptr || output.blackWidth != width || output.blackHeight != height) {
    wl_buffer* const black = BlackBuffer(shm_, width, height);
    if (black == nullptr) return;
    if (output.black != nullptr) wl_buffer_destroy(output.black);
    output.black = black;
    output.blackWidth = width;
    output.blackHeight = height;
  }
  if (output.viewport != nullptr) {
    // The middle of the small buffer only: a compositor that samples past
    // a stretched buffer's edge would leave the output's last rows bare.
    const wl_fixed_t quarter = wl_fixed_from_int(kBlackSide / 4);
    const wl_fixed_t half = wl_fixed_from_int(kBlackSide / 2);
    wp_viewport_set_source(output.viewport, quarter, quarter, half, half);
    wp_viewport_set_destination(output.viewport, output.width, output.height);
  }
  wl_surface_set_buffer_scale(output.surface, scale);
  output.surfaceScale = scale;
  output.blackScale = output.layout.scale;
  wl_surface_attach(output.surface, output.black, 0, 0);
  wl_surface_damage(output.surface, 0, 0, output.width, output.height);
  wl_surface_commit(output.surface);
}

WaylandOutput* SaverWindow::Drawing() const {
  if (unplaced_) return unplaced_.get();
  if (!drawingName_) return nullptr;
  for (const auto& output : outputs_) {
    if (output->layout.name == *drawingName_) return output.get();
  }
  return nullptr;
}

wl_surface* SaverWindow::DrawingSurface() const {
  const WaylandOutput* drawing = Drawing();
  return drawing != nullptr && drawing->configured ? drawing->surface : nullptr;
}

int SaverWindow::DrawingWidth() const {
  const WaylandOutput* drawing = Drawing();
  return drawing != nullptr ? BufferPixels(drawing->width, drawing->surfaceScale) : 0;
}

int SaverWindow::DrawingHeight() const {
  const WaylandOutput* drawing = Drawing();
  return drawing != nullptr ? BufferPixels(drawing->height, drawing->surfaceScale) : 0;
}

bool SaverWindow::HasOutputs() const {
  if (unplaced_ && !unplaced_->closed) return true;
  return std::any_of(outputs_.begin(), outputs_.end(), [](const std::unique_ptr<WaylandOutput>& output) {
    return !output->gone && !output->closed;
  });
}

bool SaverWindow::TakeResize() { return std::exchange(resized_, false); }

bool SaverWindow::FrameWanted() {
  wl_surface* const surface = DrawingSurface();
  if (!gate_.TakeTurn(surface != nullptr)) return false;
  frame_ = wl_surface_frame(surface);
  wl_callback_add_listener(frame_, &kFrameListener, this);
  return true;
}

bool SaverWindow::FrameAnswered() const { return !gate_.Awaiting() && DrawingSurface() != nullptr; }

std::optional<OutputLayout> SaverWindow::LayoutOf(wl_surface* surface) const {
  // The drawing surface before it is placed: its own coordinates are the
  // drawing ones.
  if (unplaced_ && unplaced_->surface == surface) return unplaced_->layout;
  for (const auto& output : outputs_) {
    if (output->surface == surface) return output->layout;
  }
  return std::nullopt;
}

}  // namespace tovarin

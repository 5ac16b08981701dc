"""What only an X client of the harness's own can tell or do, through
python3-xlib: connections that count X errors instead of ending the
program, damage reports (frames), map events, the screen's pixels."""
import select
import time

import Xlib.error
from Xlib import X
from Xlib import display as xdisplay
from Xlib.ext import damage


# The root window's colour in the tests: the live desktop, which the saver
# must hide.
DESKTOP = (0, 255, 0)


def paint_root(x, rgb):
    """Gives the root window of a server's screen a solid colour, as a
    desktop's background."""
    connection = connect(x.env["DISPLAY"])
    try:
        screen = connection.screen()
        pixel = screen.default_colormap.alloc_color(*(c * 257 for c in rgb)).pixel
        screen.root.change_attributes(background_pixel=pixel)
        screen.root.clear_area(0, 0, 0, 0)
        connection.sync()
    finally:
        connection.close()


def region(pixels, left, top, width, height, step=7):
    """The colours of a rectangle of the screen (pixels as XServer.pixels()
    gives them), every step-th pixel of every step-th row."""
    screen_width, _height, rgb = pixels
    return [tuple(rgb[(y * screen_width + px) * 3:(y * screen_width + px) * 3 + 3])
            for y in range(top, top + height, step) for px in range(left, left + width, step)]


def model_colours(connection, area):
    """How many pixels of an area (x, y, width, height) of the screen show
    the model's colours: the blue octahedron, and the red cube, orange
    spheres and green cube."""
    x, y, width, height = area
    image = connection.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    blue = warm = 0
    for i in range(0, len(data) - 3, 4 * 3):  # every third pixel is enough
        b, g, r = data[i], data[i + 1], data[i + 2]
        if b > 40 and b > r + 20 and b > g + 10:
            blue += 1
        elif r > 120 and r > b + 60:
            warm += 1
    return blue, warm


def shows_model(connection, area):
    """True when the area shows the model: blue and warm pixels, each more
    than a stray pixel could be."""
    blue, warm = model_colours(connection, area)
    return blue > 200 and warm > 200


class FrameCounter:
    """Counts the frames that a program shows in a window, from the X
    server's damage reports, on a connection of its own: each time the
    window's contents change, one report comes, and the count is cleared
    for the next. A frame that came while the last report was still being
    read counts with it, so the count never exceeds the frames shown.

        counter = x.frame_counter(window)
        counter.poll(10)          # reads reports for 10 s
        counter.frames            # frames counted so far
    """

    def __init__(self, display_name, window):
        # An X error (the window went away meanwhile) is counted, not
        # raised: connect() keeps it, and nothing here asks for it.
        self._connection = connect(display_name)
        info = self._connection.query_extension("DAMAGE")
        if info is None:
            self.close()
            raise RuntimeError("the X server has no DAMAGE extension")
        self._notify = info.first_event  # DamageNotify
        self._connection.damage_query_version()  # the server answers nothing else of DAMAGE before it
        drawable = self._connection.create_resource_object("window", window.id)
        self._handle = drawable.damage_create(damage.DamageReportNonEmpty)
        self._connection.sync()
        self._fd = self._connection.fileno()
        self.frames = 0

    def poll(self, seconds):
        """Reads damage reports for that long, counting frames."""
        connection = self._connection
        deadline = time.monotonic() + seconds
        while True:
            while connection.pending_events():
                if connection.next_event().type == self._notify:
                    self.frames += 1
                    connection.damage_subtract(self._handle, X.NONE, X.NONE)
                    connection.flush()
            left = deadline - time.monotonic()
            if left <= 0:
                return self.frames
            select.select([self._fd], [], [], left)

    def close(self):
        """Closes its connection (the server drops the damage object with it)."""
        if self._connection:
            self._connection.close()
            self._connection = None


class MapWatcher:
    """Notes every top-level window that is mapped, even for a moment, from
    its start on, on a connection of its own.

        watcher = x.map_watcher()
        ...
        watcher.mapped()          # ids of the windows mapped so far
    """

    def __init__(self, display_name):
        self._connection = connect(display_name)
        self._connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._connection.sync()
        self._mapped = []

    def mapped(self):
        """The ids of the top-level windows mapped so far, in order."""
        connection = self._connection
        connection.sync()
        while connection.pending_events():
            event = connection.next_event()
            if event.type == X.MapNotify:
                self._mapped.append(event.window.id)
        return list(self._mapped)

    def close(self):
        if self._connection:
            self._connection.close()
            self._connection = None


# How many X errors the harness's connections (those that connect() opened)
# have had: each is counted here, and kept on its connection for sync().
X_ERRORS = [0]


def connect(display_name):
    """A connection of python-xlib to an X server (`display_name` as DISPLAY
    spells it; its X screen 0 unless the name says another). An X error on
    it never ends the program: it is counted in X_ERRORS and kept in the
    connection's `x_errors`, where sync() finds it."""
    try:
        connection = xdisplay.Display(display_name)
    except (Xlib.error.DisplayError, Xlib.error.ConnectionClosedError) as error:
        raise RuntimeError(f"cannot open {display_name}: {error}") from None
    # python-xlib keeps the extensions' opcodes, events and errors in tables
    # that every connection shares, filled by the one opened last: a
    # connection to another server (Xephyr beside Xvfb) would send this one
    # its opcodes. Each connection keeps the tables of its own server.
    protocol = connection.display
    protocol.extension_major_opcodes = dict(protocol.extension_major_opcodes)
    protocol.error_classes = dict(protocol.error_classes)
    protocol.event_classes = {code: dict(kind) if isinstance(kind, dict) else kind
                              for code, kind in protocol.event_classes.items()}
    connection.x_errors = []

    def count(error, _request):
        X_ERRORS[0] += 1
        connection.x_errors.append(error)

    connection.set_error_handler(count)
    return connection


def sync(connection):
    """Waits until the server has handled every request sent on a connection
    that connect() opened; an X error that one of them caused fails the
    test here, with the error."""
    connection.sync()
    if connection.x_errors:
        errors = list(connection.x_errors)
        connection.x_errors.clear()
        raise AssertionError("X error: " + "; ".join(str(error) for error in errors))


def simple_window(connection, width, height):
    """A plain window at the top left of the screen, not yet mapped: black,
    without a border, of the root's depth and visual."""
    return connection.screen().root.create_window(0, 0, width, height, 0, X.CopyFromParent, X.CopyFromParent,
                                                  X.CopyFromParent, background_pixel=0, border_pixel=0)


class WindowEvents:
    """The events of one window on a connection, taken one kind at a time
    in the order they came; those of other kinds wait for their turn."""

    def __init__(self, connection, window):
        self._connection, self._window = connection, window
        self._waiting = []

    def take(self, kind):
        """True when an event of that kind (X.KeyPress, X.MapNotify) has
        come for the window, which is then taken; it never blocks."""
        while self._connection.pending_events():
            self._waiting.append(self._connection.next_event())
        for i, event in enumerate(self._waiting):
            window = getattr(event, "window", None)  # the window an event is for (X.AnyEvent has none)
            if event.type == kind and window is not None and window.id == self._window.id:
                del self._waiting[i]
                return True
        return False

    def drop_all(self):
        """Drops every event that has come on the connection."""
        while self._connection.pending_events():
            self._connection.next_event()
        self._waiting = []

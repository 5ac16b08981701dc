"""Private X servers and the tools that act on them: Xvfb (XServer), two
monitors (TwoHeads: Xephyr in an outer Xvfb) and a Wayland desktop's X
server (WestonXwayland)."""
import copy
import os
import re
import select
import subprocess
import tempfile
import time

import Xlib.error
import Xlib.protocol.event
from Xlib import X

from .processes import DEFAULT_TIMEOUT, TOOL_TIMEOUT, Closing, Program, stop, wait_until
from .xclient import FrameCounter, MapWatcher, WindowEvents, connect, shows_model, simple_window, sync


# The screen of a private Xvfb unless the test asks for others.
SCREEN = (1024, 768)


class Window:
    """A top-level window as xwininfo lists it."""

    def __init__(self, wid, name, x, y, width, height):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"Window({self.id:#x} {self.name!r} {self.width}x{self.height}+{self.x}+{self.y})"


def start_server(command, env, timeout=DEFAULT_TIMEOUT):
    """Starts an X server (command without -displayfd) and gives the process
    and its display's name once the server says it is ready."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([command[0], "-displayfd", str(write_end), *command[1:]], env=env,
                               pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise TimeoutError(f"{command[0]} did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError(f"{command[0]} ended before reporting its display")
            number += chunk
    except BaseException:
        stop(process)
        raise
    finally:
        os.close(read_end)
    return process, ":" + number.decode().strip()


def row_bands(rows):
    """Bands of rows that follow one another, as (top, bottom, left, right),
    from (y, xs) in order of y, xs being the marked pixels' x in that row,
    left to right; a row with none ends a band."""
    bands = []
    for y, xs in rows:
        if not xs:
            continue
        if bands and bands[-1][1] >= y - 1:
            top, _bottom, left, right = bands[-1]
            bands[-1] = (top, y, min(left, xs[0]), max(right, xs[-1]))
        else:
            bands.append((y, y, xs[0], xs[-1]))
    return bands


def end_all(programs, server):
    """Kills the programs that a test started on a server, then ends the
    server: asked first, killed after ten seconds."""
    for program in programs:
        if program.running():
            program.kill()
    stop(server, grace=10)


class XServer(Closing):
    """A private Xvfb with a 1024x768x24 screen (or the screens given, one X
    screen each, as (width, height)), and tools that act on it."""

    def __init__(self, extra_args=(), timeout=DEFAULT_TIMEOUT, screens=(SCREEN,)):
        screen_args = []
        for number, (width, height) in enumerate(screens):
            screen_args += ["-screen", str(number), "%dx%dx24" % (width, height)]
        # -noreset: a server that resets when its last client leaves would
        # put the pointer back in the middle between two tools' calls.
        process, display = start_server(["Xvfb", *screen_args, "-nolisten", "tcp", "-noreset", *extra_args],
                                        os.environ, timeout)
        self._serve(process, display)

    def _serve(self, process, display):
        """Takes a started server as this one."""
        self.process = process
        self.display = display
        self.env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")
        self.env.pop("XAUTHORITY", None)
        # A test run from a Wayland session: the saver here is X11's.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.programs = []
        self._own_connection = None  # the harness's own (python-xlib), opened when first needed
        self._wake_pointer()

    def on_screen(self, number):
        """The same server seen through its X screen `number` (DISPLAY=:N.number):
        programs and tools started from it go there. It closes with this one."""
        view = copy.copy(self)
        view.env = dict(self.env, DISPLAY=f"{self.display}.{number}")
        view._own_connection = None
        return view

    def close(self):
        """Kills what the tests started on this display, then the server."""
        self._drop_connection()
        end_all(self.programs, self.process)

    # --- Programs ------------------------------------------------------------

    def start(self, binary, *args, env=None):
        """Starts tovarin (or any program) on this display."""
        popen = subprocess.Popen([binary, *args], env=env or self.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        program = Program(popen)
        self.programs.append(program)
        return program

    def tool(self, *args):
        """Runs an X tool on this display and gives its standard output."""
        return subprocess.run(args, env=self.env, check=True, capture_output=True,
                              timeout=TOOL_TIMEOUT).stdout.decode(errors="replace")

    def start_together(self, binary, *args, count=2, env=None):
        """Starts `count` copies of a program at the same moment: each waits,
        already forked, on one pipe (its standard input), and all are let go
        by closing it."""
        read_end, write_end = os.pipe()
        programs = []
        try:
            for _ in range(count):
                popen = subprocess.Popen(
                    ["sh", "-c", 'read -r _; exec "$@" </dev/null', "sh", binary, *args],
                    env=env or self.env, stdin=read_end, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                program = Program(popen)
                self.programs.append(program)
                programs.append(program)
        finally:
            os.close(read_end)
            os.close(write_end)  # the start signal: every reader sees the end of the pipe
        return programs

    def die(self):
        """Kills the X server at once, as a crash would. The harness's own
        connection to it is let go: a broken connection is good for nothing."""
        stop(self.process)
        self._drop_connection()

    # --- Windows -------------------------------------------------------------

    def windows(self):
        """Every window below the root, mapped or not, top-level ones first
        (under a window manager a program's window sits inside its frame)."""
        found = []
        pattern = re.compile(r'^(\s{5,})(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?'
                             r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$')
        for line in self._window_tree().splitlines():
            match = pattern.match(line)
            if match:
                indent, wid, name, w, h, _x, _y, ax, ay = match.groups()
                found.append((len(indent), Window(int(wid, 16), name or "", int(ax), int(ay), int(w), int(h))))
        return [window for _depth, window in sorted(found, key=lambda pair: pair[0])]

    def _window_tree(self):
        """xwininfo's tree of windows; asked again when a window vanished
        while it was being read (xwininfo then fails)."""
        for _attempt in range(9):
            try:
                return self.tool("xwininfo", "-root", "-tree")
            except subprocess.CalledProcessError:
                time.sleep(0.05)
        return self.tool("xwininfo", "-root", "-tree")

    def viewable(self, window):
        """True when the window is mapped and so can be seen."""
        try:
            info = self.tool("xwininfo", "-id", hex(window.id))
        except subprocess.CalledProcessError:
            return False  # it has gone
        return "Map State: IsViewable" in info

    def mapped_windows(self, name=None):
        """The windows that are mapped (can be seen), optionally only those of
        a name. Each one's place and size are read after it was seen mapped:
        the tree of windows may be older than a window's mapping, and a
        program that places its window while hidden and then shows it would
        be listed at the size it had before."""
        found = []
        for window in self.windows():
            if (name is None or window.name == name) and self.viewable(window):
                now = self._placed_now(window)
                if now is not None:
                    found.append(now)
        return found

    def _placed_now(self, window):
        """The window with its place on the screen and its size as they are
        now (as xwininfo gives them: the outer corner), or None when it has
        gone meanwhile."""
        connection = self.connection()
        try:
            own = connection.create_resource_object("window", window.id)
            geometry = own.get_geometry()
            border = geometry.border_width
            corner = geometry.root.translate_coords(own, -border, -border)
        except Xlib.error.XError:
            return None
        return Window(window.id, window.name, corner.x, corner.y, geometry.width, geometry.height)

    def wait_for_window(self, name, timeout=DEFAULT_TIMEOUT, program=None):
        """The mapped window of that name, once it is there. If a
        program is given and it ends meanwhile, the wait fails at once."""
        def ready():
            if program is not None and not program.running():
                raise AssertionError(f"tovarin ended (code {program.popen.returncode}) "
                                     f"before showing {name!r}")
            found = self.mapped_windows(name)
            return found[0] if found else None
        return wait_until(ready, timeout, f"window {name!r}", interval=0.1)

    def wait_for_box(self, timeout=DEFAULT_TIMEOUT, program=None):
        """One of SDL's message boxes (a window named "Tovarin"), once it is in
        its place and drawn: its button can be seen and it has stopped moving."""
        def ready():
            if program is not None and not program.running():
                raise AssertionError(f"tovarin ended (code {program.popen.returncode}) before its box")
            found = self.mapped_windows("Tovarin")
            if not found:
                return None
            box = found[0]
            try:
                self.box_button(box)
            except AssertionError:
                return None  # not drawn yet
            again = self.mapped_windows("Tovarin")
            if not again or (again[0].x, again[0].y) != (box.x, box.y):
                return None  # still being placed
            return box
        return wait_until(ready, timeout, "a drawn message box", interval=0.1)

    def focus(self):
        """The id of the window that has the keyboard focus now."""
        return int(self.tool("xdotool", "getwindowfocus", "-f").strip())

    def override_redirect(self, window):
        """True when the window passes the window manager by."""
        return "Override Redirect State: yes" in self.tool("xwininfo", "-id", hex(window.id))

    def window_property(self, window, prop):
        """One property of a window, as xprop prints it."""
        return self.tool("xprop", "-id", hex(window.id), prop)

    # --- Input ---------------------------------------------------------------

    def key(self, *keys):
        """Presses and releases keys (X key names: a, Return, Shift_L)."""
        self.tool("xdotool", "key", *keys)

    def move_pointer(self, x, y):
        """Moves the pointer to a screen position, in one motion."""
        self.tool("xdotool", "mousemove", str(x), str(y))
        if self.pointer() != (x, y):
            raise AssertionError(f"the pointer did not move to {x}, {y}")

    def pointer(self):
        """The pointer's screen position. xdotool also names the window
        under the pointer, and fails when that window vanishes while it asks
        (a saver that a move has just ended): it is asked again then."""
        for _attempt in range(9):
            try:
                out = self.tool("xdotool", "getmouselocation", "--shell")
                break
            except subprocess.CalledProcessError:
                time.sleep(0.05)
        else:
            out = self.tool("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def click(self, x=None, y=None, button=1):
        """Clicks a mouse button, after moving there if a position is given."""
        if x is not None:
            self.move_pointer(x, y)
        self.tool("xdotool", "click", str(button))

    def click_box_button(self, box):
        """Clicks the button of one of SDL's message boxes (found by its colour)."""
        x, y = self.box_button(box)
        self.click(x, y)

    # --- Screenshots ---------------------------------------------------------

    def screenshot(self, path, window=None, margin=0):
        """Saves the screen (or a window with a margin around it) as PNG."""
        args = ["import", "-window", "root"]
        if window is not None:
            x, y = max(window.x - margin, 0), max(window.y - margin, 0)
            args += ["-crop", "%dx%d+%d+%d" % (window.width + 2 * margin, window.height + 2 * margin, x, y),
                     "+repage"]
        self.tool(*args, path)
        return path

    def pixels(self):
        """The screen as (width, height, RGB bytes), row after row."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              check=True, capture_output=True, timeout=TOOL_TIMEOUT).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height = int(header.group(1)), int(header.group(2))
        return width, height, data[header.end():]

    def box_button(self, box):
        """The centre of a message box's button: the largest run of rows in
        the box with SDL's button colour."""
        width, _height, rgb = self.pixels()
        rows = []
        for y in range(box.y, box.y + box.height):
            xs = [x for x in range(box.x, box.x + box.width)
                  if _near(rgb, (y * width + x) * 3, BUTTON_COLOUR)]
            if len(xs) >= 20:
                rows.append((y, min(xs), max(xs)))
        if not rows:
            raise AssertionError(f"no button found in {box}")
        y0, y1 = rows[0][0], rows[-1][0]
        x0, x1 = min(r[1] for r in rows), max(r[2] for r in rows)
        return (x0 + x1) // 2, (y0 + y1) // 2

    def text_lines(self, box):
        """The lines of text of a message box above its button, as (top,
        bottom, left, right) of each band of rows with text-coloured pixels."""
        width, _height, rgb = self.pixels()
        _bx, button_y = self.box_button(box)
        return row_bands((y, [x for x in range(box.x, box.x + box.width) if _bright(rgb, (y * width + x) * 3)])
                         for y in range(box.y, button_y - 20))

    # --- What only Xlib can tell ---------------------------------------------

    def keyboard_grabbed_by_another(self):
        """True when another client holds the keyboard grab: a grab of our own
        then fails with AlreadyGrabbed."""
        connection = self.connection()
        status = connection.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        if status == X.GrabSuccess:
            connection.ungrab_keyboard(X.CurrentTime)
        sync(connection)
        return status == X.AlreadyGrabbed

    def cursor_image(self):
        """The pointer image now shown, as (width, height, ARGB values)."""
        connection = self.connection()
        if not connection.has_extension("XFIXES"):
            raise AssertionError("no cursor image: the X server has no XFIXES extension")
        try:
            connection.xfixes_query_version()  # the server answers nothing else of XFIXES before it
            image = connection.xfixes_get_cursor_image(connection.screen().root)
        except Xlib.error.XError as error:
            raise AssertionError(f"no cursor image: {error}") from None
        width, height = image.width, image.height
        argb = [pixel & 0xFFFFFFFF for pixel in image.cursor_image[:width * height]]
        return width, height, argb

    def intern_atom(self, name):
        """Makes an atom exist on the server, as a window manager's would."""
        connection = self.connection()
        atom = connection.intern_atom(name)
        sync(connection)
        return atom

    def close_window(self, window):
        """Asks a window to close, as a window manager does (WM_DELETE_WINDOW)."""
        connection = self.connection()
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        message = Xlib.protocol.event.ClientMessage(window=window.id, client_type=protocols,
                                                    data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        connection.send_event(window.id, message, event_mask=0, propagate=False)
        sync(connection)

    def key_reaches_own_window(self, key="a", timeout=5.0, settle=0.0):
        """True when a key pressed now reaches a small window of the harness's
        own that has the keyboard focus, so no other client holds the
        keyboard. The window keeps the focus for `settle` seconds before the
        key, long enough for a client that lost the focus to react. The
        window is gone again afterwards."""
        connection = self.connection()
        window = simple_window(connection, 64, 64)
        events = WindowEvents(connection, window)
        try:
            window.change_attributes(event_mask=X.KeyPressMask | X.StructureNotifyMask)
            window.configure(stack_mode=X.Above)  # mapped on top, as XMapRaised does
            window.map()
            sync(connection)
            wait_until(lambda: events.take(X.MapNotify), timeout, "the harness's window to be mapped", interval=0.01)
            window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
            sync(connection)
            time.sleep(settle)
            self.key(key)
            try:
                wait_until(lambda: events.take(X.KeyPress), timeout, "the key", interval=0.01)
                return True
            except AssertionError:
                return False
        finally:
            window.destroy()
            try:
                sync(connection)
            finally:
                events.drop_all()  # and its events, those still queued for other windows too

    def frame_counter(self, window):
        """Counts the frames that reach a window from now on (FrameCounter)."""
        return FrameCounter(self.display, window)

    def wait_for_frames(self, window, count=3):
        """Waits until `count` frames have reached the window from now on."""
        counter = self.frame_counter(window)
        try:
            wait_until(lambda: counter.poll(0.2) >= count, what="frames on the screen")
        finally:
            counter.close()

    def map_watcher(self):
        """Notes the top-level windows mapped from now on (MapWatcher)."""
        return MapWatcher(self.display)

    def _wake_pointer(self):
        """Maps and destroys a small window: until a first window has been
        mapped, Xvfb ignores every pointer move."""
        connection = self.connection()
        window = simple_window(connection, 1, 1)
        window.map()
        sync(connection)
        window.destroy()
        sync(connection)

    def connection(self):
        """The harness's own connection to this server (screen 0), opened on
        first use."""
        if self._own_connection is None:
            self._own_connection = connect(self.display)
        return self._own_connection

    def _drop_connection(self):
        """Closes the harness's connection, if it has one; one that the
        server's end broke is only let go."""
        if self._own_connection is not None:
            connection, self._own_connection = self._own_connection, None
            try:
                connection.close()
            except (Xlib.error.ConnectionClosedError, OSError):
                pass  # the server has gone: nothing is left to close


class TwoHeads(XServer):
    """Two monitors side by side, as a desktop with two heads has them: a
    nested Xephyr with two 800x600 heads joined by Xinerama into one X screen
    of 1600x600, inside a private Xvfb that shows it."""

    HEADS = ((0, 0, 800, 600), (800, 0, 800, 600))

    def __init__(self, timeout=DEFAULT_TIMEOUT):
        self.outer = XServer(screens=((1700, 700),))
        try:
            # Xephyr moves its own pointer wherever the outer one goes over its
            # windows: the outer pointer waits outside them.
            self.outer.move_pointer(1690, 690)
            process, display = start_server(
                ["Xephyr", "-ac", "-noreset", "+xinerama", "-screen", "800x600", "-screen", "800x600",
                 "-nolisten", "tcp"], self.outer.env, timeout)
        except BaseException:
            self.outer.close()
            raise
        self._serve(process, display)

    def close(self):
        super().close()
        self.outer.close()

    def xinerama_heads(self):
        """The heads as the server reports them (xdpyinfo's Xinerama lines)."""
        out = self.tool("xdpyinfo", "-ext", "XINERAMA")
        return [line.split(":", 1)[1].strip() for line in out.splitlines() if line.strip().startswith("head #")]

    def shows_model(self, head):
        """True when the head (one of HEADS) shows the model (shows_model())."""
        return shows_model(self.connection(), head)

    def top_windows(self):
        """The viewable windows right below the root, as (id, WM_CLASS) pairs."""
        found = []
        for window in self.connection().screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                found.append((window.id, window.get_wm_class()))
            except Exception:  # it has gone meanwhile
                continue
        return found


class WestonXwayland(XServer):
    """A Wayland desktop's X server: weston (its X11 back end, in a private
    Xvfb that stands for the monitor, keyboard and mouse) with Xwayland,
    which weston starts when the first X client connects. `outer` is the
    outer Xvfb, where real input to weston is made; `display` is Xwayland's.
    Programs and tools started here run on Xwayland (the saver with its X11
    backend forced)."""

    def __init__(self, timeout=DEFAULT_TIMEOUT):
        self.outer = XServer(screens=((800, 600),))
        self.runtime = tempfile.TemporaryDirectory(prefix="tovarin-wayland-")
        os.chmod(self.runtime.name, 0o700)
        self.log = open(os.path.join(self.runtime.name, "weston.log"), "w+")
        env = dict(self.outer.env, XDG_RUNTIME_DIR=self.runtime.name)
        self.programs = []
        # The harness's own connection to Xwayland, made only when a helper
        # needs it: none is made here, so that a test's first X client
        # starts Xwayland.
        self._own_connection = None
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--xwayland", "--socket=tovarin-test", "--width=800",
             "--height=600", "--idle-time=0"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            def listening():
                if self.process.poll() is not None:
                    raise AssertionError("weston ended: " + self._log_text())
                match = re.search(r"xserver listening on display (:\d+)", self._log_text())
                return match.group(1) if match else None
            self.display = wait_until(listening, timeout, "weston's Xwayland display", interval=0.1)
        except BaseException:
            self.close()
            raise
        # The saver's X11 backend, forced: WAYLAND_DISPLAY alone would choose
        # its native Wayland one (tests/e2e/test_wayland.py tests that).
        self.env = dict(env, DISPLAY=self.display, WAYLAND_DISPLAY="tovarin-test", TOVARIN_BACKEND="x11")

    def _log_text(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read()

    def close(self):
        """Ends the programs, weston and Xwayland, then the outer Xvfb."""
        super().close()
        self.log.close()
        self.runtime.cleanup()
        self.outer.close()


# The colours of SDL's message box: the button's face and the text.
BUTTON_COLOUR = (105, 102, 99)


def _near(rgb, i, colour, slack=3):
    return all(abs(rgb[i + k] - colour[k]) <= slack for k in range(3))


def _bright(rgb, i):
    return rgb[i] > 150 and rgb[i + 1] > 150 and rgb[i + 2] > 150

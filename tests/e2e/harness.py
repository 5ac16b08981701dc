"""The end-to-end test harness: the real tovarin binary on a private X server.

    with harness.XServer() as x:                 # Xvfb 1024x768x24, its own display
        saver = x.start(binary, "/s")            # tovarin with Mesa's software OpenGL
        window = x.wait_for_window("Form1")      # a mapped top-level window
        x.key("a")                               # xdotool, on this display only
        self.assertEqual(saver.wait(), 0)        # exit code, within a time limit
        x.screenshot("shot.png")

    box = x.wait_for_box(program=about)          # one of SDL's message boxes, drawn
    x.text_lines(box)                            # its lines of text, as pixel bands
    x.click_box_button(box)                      # its OK button

    a, b = x.start_together(binary, "/s")        # two copies let go at one moment
    x.key_reaches_own_window()                   # no other client holds the keyboard
    x.frame_counter(window).poll(10)             # frames shown in 10 s (X damage)
    x.map_watcher().mapped()                     # every window mapped since, if only briefly
    x.die()                                      # the X server is killed, as in a crash

    harness.TwoHeads()                           # two monitors: Xephyr in an outer Xvfb
    harness.WestonXwayland()                     # a Wayland desktop's X server
    with harness.UnixUser("tovarin-other") as user:   # another user, made for the test
        user.start(["xscreensaver"], x.display)  # a program run as that user
    harness.XScreenSaverDaemon(x, user, binary)  # the real XScreenSaver, as a user
    harness.ended(pid)                           # the process has ended (or is a zombie)
    harness.savers_of(user, binary)              # {pid: XSCREENSAVER_WINDOW} of a user's savers
    harness.shows_model(x.connection(), area)    # the model's colours in an area of the screen

A test script ends with harness.main(), which takes tovarin's path and a
folder for screenshots from the command line (see CMakeLists.txt here).
Each XServer is started with -displayfd, so tests can run side by side, and
takes extra server arguments (XServer(extra_args=["-extension", "GLX"])).
Every wait is bounded: a wait that runs out raises TimeoutError (or
AssertionError where it waits for something that should happen), it never
hangs. Nothing here needs a window manager.

What only an X client of its own can tell (a grab, the cursor image, damage
reports, map events) the harness asks through python3-xlib, which speaks the
X protocol itself; connect() opens every such connection, here and in the
tests, and x.connection() is the harness's own. A server that runs inside
another one (Xephyr, weston) names that one `outer`. An X error never ends
the process: it is counted, and where the harness waits on its own
connection (sync()) it fails the test.

Another user: UnixUser makes one for the test (root only; skipped
otherwise), UnprivilegedUser is nobody under root and the test's own user
otherwise; both are a User, whose start() and run() are the one way a
program runs as someone else (setpriv, in the user's home, with a plain
environment of its own).
"""
import copy
import os
import pwd
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import Xlib.error
import Xlib.protocol.event
from Xlib import X
from Xlib import display as xdisplay
from Xlib.ext import damage

SCREEN = (1024, 768)
# Set by main(): the tovarin binary under test, and where screenshots go.
BINARY = None
OUTPUT_DIR = None
# How long a wait lasts at most unless told otherwise: long enough for a
# sanitizer build on a busy two-core machine.
DEFAULT_TIMEOUT = 30.0
# How long an external tool (xdotool, xwininfo, import) may take.
TOOL_TIMEOUT = 30.0


class Closing:
    """What a with-block closes at its end: close() is each class's own."""

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()


class DaemonLog(Closing):
    """What a daemon run as `user` writes, in a file of its own under the
    temporary folder, read back for a failure's message; removed at the
    end."""

    def __init__(self, user, daemon):
        self.path = os.path.join(tempfile.gettempdir(), f"{user.name}-{daemon}-{os.getpid()}.log")
        self.file = open(self.path, "wb")

    def text(self):
        self.file.flush()
        with open(self.path, errors="replace") as log:
            return log.read()

    def close(self):
        self.file.close()
        os.unlink(self.path)


class Window:
    """A top-level window as xwininfo lists it."""

    def __init__(self, wid, name, x, y, width, height):
        self.id, self.name = wid, name
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"Window({self.id:#x} {self.name!r} {self.width}x{self.height}+{self.x}+{self.y})"


class Program:
    """A started tovarin process; its output is collected when it ends."""

    def __init__(self, popen):
        self.popen = popen
        self.stdout = ""
        self.stderr = ""

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The exit code; raises TimeoutError (and kills it) if it is still running."""
        try:
            out, err = self.popen.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"tovarin still running after {timeout} s") from None
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")
        return self.popen.returncode

    def kill(self):
        if self.running():
            self.popen.kill()
        out, err = self.popen.communicate(timeout=TOOL_TIMEOUT)
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")


def main():
    """Runs the calling script's tests: tovarin's path first, then the folder
    for screenshots (a temporary one if left out)."""
    global BINARY, OUTPUT_DIR
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} TOVARIN [SCREENSHOT_DIR]")
    BINARY = os.path.abspath(sys.argv[1])
    OUTPUT_DIR = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="tovarin-e2e-")
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what="condition", interval=0.05):
    """Polls condition() until it gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (the state letter
    first), or None once the process has gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return parse_stat(stat.read())
    except OSError:
        return None


def parse_stat(text):
    """The fields of a /proc/PID/stat text after the command name, which may
    hold blanks and brackets of its own: they follow the last ")"."""
    return text.rsplit(")", 1)[1].split()


def process_state(pid):
    """The state letter of a process (R, S, T, Z, ...), "" once it has gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else ""


def ended(pid):
    """True once the process has ended (gone, or a zombie not yet reaped)."""
    return process_state(pid) in ("", "Z", "X")


def environment_of(pid):
    """A process's environment variables (raises OSError once it has gone,
    or where it may not be read)."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
    return {key.decode(errors="replace"): value.decode(errors="replace") for key, value in pairs}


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
        process.kill()
        process.wait(timeout=TOOL_TIMEOUT)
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
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=TOOL_TIMEOUT)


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
        self.process.kill()
        self.process.wait(timeout=TOOL_TIMEOUT)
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
        """The windows that are mapped (can be seen), optionally only those of a name."""
        return [w for w in self.windows() if (name is None or w.name == name) and self.viewable(w)]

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
        """The pointer's screen position."""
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
        events = _WindowEvents(connection, window)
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
    Programs and tools started here run on Xwayland."""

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
        self.env = dict(env, DISPLAY=self.display, WAYLAND_DISPLAY="tovarin-test")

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


class User(Closing):
    """Someone that programs run as, with a home folder of its own: every
    program started here runs as that user (through setpriv, when it is not
    the test's own user), in that home, with a plain environment of its own.
    The user's processes are those of its uid whose HOME is that home, so
    that a uid shared with other programs (nobody) is no trouble.

        with harness.UnixUser("tovarin-other") as user:
            process = user.start(["xscreensaver"], x.display)   # a Popen
            code, said = user.run(["xscreensaver-command", "-version"], x.display)

    Closing ends every process of the user, those started here first."""

    def __init__(self, name, uid, gid, home):
        self.name, self.uid, self.gid, self.home = name, uid, gid, home
        self.started = []

    def command(self, args):
        """A command line that runs `args` as the user."""
        if self.uid == os.geteuid():
            return list(args)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--", *args]

    def env(self, display):
        """A plain environment of the user's own on a display."""
        return {"PATH": "/usr/bin:/bin", "HOME": self.home, "USER": self.name, "LOGNAME": self.name,
                "DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1"}

    def start(self, args, display, **popen):
        """Starts a program as the user, in its home folder: its Popen."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(self.command(args), env=self.env(display), cwd=self.home, **popen)
        self.started.append(process)
        return process

    def run(self, args, display):
        """Runs a program as the user: its exit code and what it said."""
        result = subprocess.run(self.command(args), env=self.env(display), cwd=self.home, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TOOL_TIMEOUT)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def can_run(self, path):
        """True when the user may run the program at that path."""
        return subprocess.run(self.command(["test", "-x", path]), timeout=TOOL_TIMEOUT).returncode == 0

    def runnable(self, binary):
        """A path of the program that the user may run: its own, or where the
        build lies out of the user's reach, a copy in the user's home."""
        if self.can_run(binary):
            return binary
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, os.path.basename(binary))
        shutil.copy2(binary, copy)
        os.chown(folder, self.uid, self.gid)
        return copy

    def processes(self):
        """The pids of every process that runs as the user now."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if (os.stat(f"/proc/{entry}").st_uid == self.uid
                            and environment_of(entry).get("HOME") == self.home):
                        found.append(int(entry))
                except OSError:
                    pass  # it has gone, or is another user's
        return found

    def close(self):
        """Ends what was started as the user, then what those started in
        turn, each by its pid."""
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait(timeout=TOOL_TIMEOUT)
        self.started = []
        for pid in self.processes():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        wait_until(lambda: not self.processes(), what=f"the processes of {self.name} to end")


class UnixUser(User):
    """An unprivileged Unix user made for the test, with a home folder that
    useradd makes, removed with everything it left; the test is skipped
    (with the reason) where users cannot be made."""

    def __init__(self, name):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making a Unix user for the test needs root")
        if shutil.which("useradd") is None or shutil.which("setpriv") is None:
            raise unittest.SkipTest("useradd and setpriv are needed to make a Unix user")
        self._remove(name)  # one left behind by a run that was killed
        home = tempfile.mkdtemp(prefix=f"{name}-")
        os.rmdir(home)  # useradd makes it, owned by the user
        subprocess.run(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group", name],
                       check=True, capture_output=True, timeout=TOOL_TIMEOUT)
        entry = pwd.getpwnam(name)
        super().__init__(name, entry.pw_uid, entry.pw_gid, home)

    def close(self):
        """Ends the user's processes, then removes the user and its home."""
        try:
            super().close()
            self._remove_left_in_tmp()
        finally:
            self._remove(self.name)

    def _remove_left_in_tmp(self):
        """Removes what the user left directly under /tmp (the saver's lock
        folder, when the user had no runtime folder), its home aside."""
        for name in os.listdir("/tmp"):
            path = os.path.join("/tmp", name)
            try:
                if os.lstat(path).st_uid != self.uid:
                    continue
                if not os.path.islink(path) and os.path.samefile(path, self.home):
                    continue
            except OSError:
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)

    @staticmethod
    def _remove(name):
        try:
            pwd.getpwnam(name)
        except KeyError:
            return
        subprocess.run(["userdel", "--remove", name], capture_output=True, timeout=TOOL_TIMEOUT)


class UnprivilegedUser(User):
    """The user nobody where the test runs as root (XScreenSaver runs no
    display mode for root), the test's own user otherwise, with a fresh
    home folder of its own that closing removes."""

    NOBODY = 65534

    def __init__(self, prefix="tovarin-home-"):
        home = tempfile.mkdtemp(prefix=prefix)
        if os.geteuid() == 0:
            os.chown(home, self.NOBODY, self.NOBODY)
            os.chmod(home, 0o755)
            super().__init__(pwd.getpwuid(self.NOBODY).pw_name, self.NOBODY, self.NOBODY, home)
        else:
            super().__init__(pwd.getpwuid(os.geteuid()).pw_name, os.geteuid(), os.getegid(), home)

    def close(self):
        """Ends the user's processes, then removes its home folder."""
        try:
            super().close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)


class XScreenSaverDaemon(Closing):
    """The real XScreenSaver, run as `user` on `server`, with settings that
    run only our saver (a copy of `binary` in the user's home, which the
    user may run wherever the build is), named by its full path so that no
    installed copy is found first, and that blank, lock or fade nothing by
    themselves. Started, it answers commands.

        with harness.XScreenSaverDaemon(x, user, harness.BINARY) as daemon:
            daemon.command("-activate")
            daemon.savers()                    # {pid: window id} of our savers
    """

    SETTINGS = ("mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\n"
                "fade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                "grabDesktopImages:\tFalse\nprograms:\tGL: {binary} --root \\n\n")

    def __init__(self, server, user, binary):
        self.server, self.user = server, user
        folder = os.path.join(user.home, "bin")
        os.makedirs(folder, exist_ok=True)
        self.binary = os.path.join(folder, "tovarin")
        shutil.copy2(binary, self.binary)
        settings = os.path.join(user.home, ".xscreensaver")
        with open(settings, "w") as out:
            out.write(self.SETTINGS.format(binary=self.binary))
        for path in (folder, self.binary, settings):
            os.chown(path, user.uid, user.gid)
        self.log = DaemonLog(user, "xscreensaver")
        self.daemon = user.start(["xscreensaver", "-no-splash", "-verbose"], server.display, stdout=self.log.file,
                                 stderr=subprocess.STDOUT)
        try:
            wait_until(self._ready, what="xscreensaver to answer", interval=0.2)
        except BaseException:
            self.close()
            raise

    def command(self, *args):
        """Runs xscreensaver-command as the user: its exit code and output."""
        return self.user.run(["xscreensaver-command", *args], self.server.display)

    def savers(self, args=None):
        """Our savers that run now, as {pid: the window named in their
        XSCREENSAVER_WINDOW}; with `args`, only those with that command line.
        A tovarin of the user's that is not the copy named in the settings
        fails the test."""
        found = savers_of(self.user, self.binary, args)
        for pid in self.user.processes():
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() != "tovarin" or pid in found or ended(pid):
                        continue
                exe = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                continue  # it has gone
            if not same_file(exe, self.binary):
                raise AssertionError(f"XScreenSaver ran {exe}, not the fresh build named in its settings")
        return found

    def read_log(self):
        return self.log.text()

    def close(self):
        """Asks the daemon to exit, then ends whatever of our savers is left."""
        try:
            if self.daemon.poll() is None:
                self.command("-exit")
                try:
                    self.daemon.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.daemon.kill()
                    self.daemon.wait(timeout=TOOL_TIMEOUT)
        finally:
            for pid in savers_of(self.user, self.binary):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            self.log.close()

    def _ready(self):
        if self.daemon.poll() is not None:
            raise AssertionError(f"xscreensaver ended (code {self.daemon.returncode}):\n{self.read_log()}")
        return self.command("-version")[0] == 0


def same_file(path, other):
    """True when two paths name one file (its device and inode), whatever
    the paths say."""
    try:
        first, second = os.stat(path), os.stat(other)
    except OSError:
        return False
    return (first.st_dev, first.st_ino) == (second.st_dev, second.st_ino)


def savers_of(user, binary, args=None):
    """The processes of `user` that run the program file `binary` now (the
    same file, whatever path it was started by), as {pid: the window named
    in their XSCREENSAVER_WINDOW}; with `args`, only those with that command
    line after the program's name."""
    found = {}
    for pid in user.processes():
        try:
            if not same_file(f"/proc/{pid}/exe", binary) or ended(pid):
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                argv = [a.decode() for a in cmdline.read().split(b"\0")[1:-1]]
            window = environment_of(pid).get("XSCREENSAVER_WINDOW")
        except OSError:
            continue  # it has gone
        if args is not None and argv != list(args):
            continue
        found[pid] = int(window, 0) if window else None
    return found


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


class _WindowEvents:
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


# The colours of SDL's message box: the button's face and the text.
BUTTON_COLOUR = (105, 102, 99)


def _near(rgb, i, colour, slack=3):
    return all(abs(rgb[i + k] - colour[k]) <= slack for k in range(3))


def _bright(rgb, i):
    return rgb[i] > 150 and rgb[i + 1] > 150 and rgb[i + 2] > 150


# The names of the saver's previous-instance lock files.
LOCK_NAME = re.compile(r"tovarin-[0-9a-f]{16}")


def descriptor(pid, fd):
    """What a process's descriptor is open on, "" for a closed one or once
    the process has gone."""
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        return ""


def lock_files_of(pid):
    """The saver's lock files that a process holds open ([] once it has gone)."""
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return []
    targets = (descriptor(pid, fd) for fd in descriptors)
    return [target for target in targets if LOCK_NAME.fullmatch(os.path.basename(target))]

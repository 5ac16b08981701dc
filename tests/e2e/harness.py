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

A test script ends with harness.main(), which takes tovarin's path and a
folder for screenshots from the command line (see CMakeLists.txt here).
Each XServer is started with -displayfd, so tests can run side by side, and
takes extra server arguments (XServer(extra_args=["-extension", "GLX"])).
Every wait is bounded: a wait that runs out raises TimeoutError (or
AssertionError where it waits for something that should happen), it never
hangs. Nothing here needs a window manager.
"""
import copy
import ctypes
import ctypes.util
import os
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

SCREEN = (1024, 768)
# Set by main(): the tovarin binary under test, and where screenshots go.
BINARY = None
OUTPUT_DIR = None
# How long a wait lasts at most unless told otherwise: long enough for a
# sanitizer build on a busy two-core machine.
DEFAULT_TIMEOUT = 30.0
# How long an external tool (xdotool, xwininfo, import) may take.
TOOL_TIMEOUT = 30.0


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


class XServer:
    """A private Xvfb with a 1024x768x24 screen (or the screens given, one X
    screen each, as (width, height)), and tools that act on it."""

    def __init__(self, extra_args=(), timeout=DEFAULT_TIMEOUT, screens=(SCREEN,)):
        screen_args = []
        for number, (width, height) in enumerate(screens):
            screen_args += ["-screen", str(number), "%dx%dx24" % (width, height)]
        process, display = start_server(["Xvfb", *screen_args, "-nolisten", "tcp", *extra_args], os.environ,
                                        timeout)
        self._serve(process, display)

    def _serve(self, process, display):
        """Takes a started server as this one."""
        self.process = process
        self.display = display
        self.env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")
        self.env.pop("XAUTHORITY", None)
        self.programs = []
        self._xlib = None
        self._wake_pointer()

    def on_screen(self, number):
        """The same server seen through its X screen `number` (DISPLAY=:N.number):
        programs and tools started from it go there. It closes with this one."""
        view = copy.copy(self)
        view.env = dict(self.env, DISPLAY=f"{self.display}.{number}")
        view._xlib = None
        return view

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()

    def close(self):
        """Kills what the tests started on this display, then the server."""
        for program in self.programs:
            if program.running():
                program.kill()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=TOOL_TIMEOUT)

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
        connection to it is dropped unused: Xlib ends a program that uses a
        broken connection."""
        self.process.kill()
        self.process.wait(timeout=TOOL_TIMEOUT)
        self._xlib = None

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
        bands = []
        for y in range(box.y, button_y - 20):
            xs = [x for x in range(box.x, box.x + box.width) if _bright(rgb, (y * width + x) * 3)]
            if not xs:
                continue
            if bands and bands[-1][1] >= y - 1:
                top, _bottom, left, right = bands[-1]
                bands[-1] = (top, y, min(left, xs[0]), max(right, xs[-1]))
            else:
                bands.append((y, y, xs[0], xs[-1]))
        return bands

    # --- What only Xlib can tell ---------------------------------------------

    def keyboard_grabbed_by_another(self):
        """True when another client holds the keyboard grab: a grab of our own
        then fails with AlreadyGrabbed."""
        xlib, display = self._open_xlib()
        root = xlib.XDefaultRootWindow(display)
        status = xlib.XGrabKeyboard(display, root, 0, 1, 1, 0)  # GrabModeAsync, CurrentTime
        if status == 0:  # GrabSuccess
            xlib.XUngrabKeyboard(display, 0)
        xlib.XSync(display, 0)
        return status == 1  # AlreadyGrabbed

    def cursor_image(self):
        """The pointer image now shown, as (width, height, ARGB values)."""
        xlib, display = self._open_xlib()
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            raise AssertionError("no cursor image")
        width, height = image.contents.width, image.contents.height
        argb = [image.contents.pixels[i] & 0xFFFFFFFF for i in range(width * height)]
        xlib.XFree(image)
        return width, height, argb

    def intern_atom(self, name):
        """Makes an atom exist on the server, as a window manager's would."""
        xlib, display = self._open_xlib()
        atom = xlib.XInternAtom(display, name.encode(), 0)
        xlib.XSync(display, 0)
        return atom

    def close_window(self, window):
        """Asks a window to close, as a window manager does (WM_DELETE_WINDOW)."""
        xlib, display = self._open_xlib()
        protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event = _XClientMessageEvent()
        event.type = 33  # ClientMessage
        event.window = window.id
        event.message_type = protocols
        event.format = 32
        event.data[0] = delete
        event.data[1] = 0  # CurrentTime
        xlib.XSendEvent(display, window.id, 0, 0, ctypes.byref(_XEvent(client=event)))
        xlib.XSync(display, 0)

    def key_reaches_own_window(self, key="a", timeout=5.0, settle=0.0):
        """True when a key pressed now reaches a small window of the harness's
        own that has the keyboard focus, so no other client holds the
        keyboard. The window keeps the focus for `settle` seconds before the
        key, long enough for a client that lost the focus to react. The
        window is gone again afterwards."""
        xlib, display = self._open_xlib()
        _declare_window_calls(xlib)
        window = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0)
        event = _XEvent()
        try:
            xlib.XSelectInput(display, window, _KEY_PRESS_MASK | _STRUCTURE_NOTIFY_MASK)
            xlib.XMapRaised(display, window)
            xlib.XSync(display, 0)
            wait_until(lambda: xlib.XCheckTypedWindowEvent(display, window, _MAP_NOTIFY, ctypes.byref(event)),
                       timeout, "the harness's window to be mapped", interval=0.01)
            xlib.XSetInputFocus(display, window, _REVERT_TO_POINTER_ROOT, 0)  # CurrentTime
            xlib.XSync(display, 0)
            time.sleep(settle)
            self.key(key)
            try:
                wait_until(lambda: xlib.XCheckTypedWindowEvent(display, window, _KEY_PRESS, ctypes.byref(event)),
                           timeout, "the key", interval=0.01)
                return True
            except AssertionError:
                return False
        finally:
            xlib.XDestroyWindow(display, window)
            xlib.XSync(display, 1)  # and its events

    def frame_counter(self, window):
        """Counts the frames that reach a window from now on (FrameCounter)."""
        return FrameCounter(self.display, window)

    def map_watcher(self):
        """Notes the top-level windows mapped from now on (MapWatcher)."""
        return MapWatcher(self.display)

    def _wake_pointer(self):
        """Maps and destroys a small window: until a first window has been
        mapped, Xvfb ignores every pointer move."""
        xlib, display = self._open_xlib()
        window = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        xlib.XMapWindow(display, window)
        xlib.XSync(display, 0)
        xlib.XDestroyWindow(display, window)
        xlib.XSync(display, 0)

    def _open_xlib(self):
        if self._xlib is None:
            xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            xlib.XOpenDisplay.restype = ctypes.c_void_p
            xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            xlib.XDefaultRootWindow.restype = ctypes.c_ulong
            xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            xlib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
            xlib.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            xlib.XFree.argtypes = [ctypes.c_void_p]
            xlib.XInternAtom.restype = ctypes.c_ulong
            xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
            xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
            xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                                 ctypes.c_ulong]
            xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            display = xlib.XOpenDisplay(self.display.encode())
            if not display:
                raise RuntimeError(f"cannot open {self.display}")
            self._xlib = (xlib, display)
        return self._xlib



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


class WestonXwayland:
    """A Wayland desktop's X server: weston (its X11 back end, in a private
    Xvfb that stands for the monitor, keyboard and mouse) with Xwayland,
    which weston starts when the first X client connects. `x` is the outer
    Xvfb, where real input to weston is made; `display` is Xwayland's.
    Programs started here run on Xwayland."""

    def __init__(self, timeout=DEFAULT_TIMEOUT):
        self.x = XServer(screens=((800, 600),))
        self.runtime = tempfile.TemporaryDirectory(prefix="tovarin-wayland-")
        os.chmod(self.runtime.name, 0o700)
        self.log = open(os.path.join(self.runtime.name, "weston.log"), "w+")
        env = dict(self.x.env, XDG_RUNTIME_DIR=self.runtime.name)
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
        self.programs = []

    def _log_text(self):
        self.log.flush()
        with open(self.log.name) as log:
            return log.read()

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()

    def start(self, binary, *args):
        """Starts a program on Xwayland."""
        popen = subprocess.Popen([binary, *args], env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        program = Program(popen)
        self.programs.append(program)
        return program

    def tool(self, *args):
        """Runs an X tool on Xwayland and gives its standard output."""
        return subprocess.run(args, env=self.env, check=True, capture_output=True,
                              timeout=TOOL_TIMEOUT).stdout.decode(errors="replace")

    def close(self):
        for program in self.programs:
            if program.running():
                program.kill()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=TOOL_TIMEOUT)
        self.log.close()
        self.runtime.cleanup()
        self.x.close()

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
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XConnectionNumber", "XPending", "XFlush", "XCloseDisplay"):
            getattr(xlib, name).argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self._xlib, self._damage = xlib, damage
        # An X error (the window went away meanwhile) is counted, not fatal
        # as Xlib's own handler would make it. The handler is the process's.
        xlib.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        xlib.XSetErrorHandler.restype = ctypes.c_void_p
        xlib.XSetErrorHandler(_COUNT_X_ERROR)
        self._display = xlib.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open {display_name}")
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self._display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self._notify = event_base.value  # XDamageNotify
        self._handle = damage.XDamageCreate(self._display, window.id, 3)  # XDamageReportNonEmpty
        xlib.XSync(self._display, 0)
        self._fd = xlib.XConnectionNumber(self._display)
        self._event = _XEvent()
        self.frames = 0

    def poll(self, seconds):
        """Reads damage reports for that long, counting frames."""
        xlib = self._xlib
        deadline = time.monotonic() + seconds
        while True:
            while xlib.XPending(self._display):
                xlib.XNextEvent(self._display, ctypes.byref(self._event))
                if self._event.client.type == self._notify:
                    self.frames += 1
                    self._damage.XDamageSubtract(self._display, self._handle, 0, 0)
                    xlib.XFlush(self._display)
            left = deadline - time.monotonic()
            if left <= 0:
                return self.frames
            select.select([self._fd], [], [], left)

    def close(self):
        """Closes its connection (the server drops the damage object with it)."""
        if self._display:
            self._xlib.XCloseDisplay(self._display)
            self._display = None


class MapWatcher:
    """Notes every top-level window that is mapped, even for a moment, from
    its start on, on a connection of its own.

        watcher = x.map_watcher()
        ...
        watcher.mapped()          # ids of the windows mapped so far
    """

    def __init__(self, display_name):
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        for name in ("XPending", "XCloseDisplay"):
            getattr(xlib, name).argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._xlib = xlib
        self._display = xlib.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open {display_name}")
        xlib.XSelectInput(self._display, xlib.XDefaultRootWindow(self._display), _SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(self._display, 0)
        self._event = _XEvent()
        self._mapped = []

    def mapped(self):
        """The ids of the top-level windows mapped so far, in order."""
        xlib = self._xlib
        xlib.XSync(self._display, 0)
        while xlib.XPending(self._display):
            xlib.XNextEvent(self._display, ctypes.byref(self._event))
            if self._event.client.type == _MAP_NOTIFY:
                self._mapped.append(_XMapEvent.from_buffer(self._event).window)
        return list(self._mapped)

    def close(self):
        if self._display:
            self._xlib.XCloseDisplay(self._display)
            self._display = None


def _declare_window_calls(xlib):
    """Argument types of the Xlib calls that key_reaches_own_window makes."""
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    xlib.XCheckTypedWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p]


# Xlib's event types and masks that the harness uses.
_KEY_PRESS, _MAP_NOTIFY = 2, 19
_KEY_PRESS_MASK, _STRUCTURE_NOTIFY_MASK, _SUBSTRUCTURE_NOTIFY_MASK = 1 << 0, 1 << 17, 1 << 19
_REVERT_TO_POINTER_ROOT = 1
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# How many X errors the harness's connections have had since a FrameCounter
# put this handler in place of Xlib's, which ends the program.
X_ERRORS = [0]


def _count_x_error(_display, _error):
    X_ERRORS[0] += 1
    return 0


_COUNT_X_ERROR = _X_ERROR_HANDLER(_count_x_error)


# The colours of SDL's message box: the button's face and the text.
BUTTON_COLOUR = (105, 102, 99)


def _near(rgb, i, colour, slack=3):
    return all(abs(rgb[i + k] - colour[k]) <= slack for k in range(3))


def _bright(rgb, i):
    return rgb[i] > 150 and rgb[i + 1] > 150 and rgb[i + 2] > 150


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]

"""The Windows end-to-end harness: tovarin.scr under Wine on a private X server.

    from harness import wine
    session = wine.session()                     # one Xvfb and one fresh Wine prefix for the suite
    saver = session.start(wine.SCR, "/s")
    window = session.x.wait_for_window("Form1", program=saver)
    session.x.key("a")                           # the X server's tools, as in tests/e2e
    self.assertEqual(saver.wait(), 0)            # the Windows exit code

The suite shares one session, made on first use and ended when the runner
(tests/windows/run_tests.py) ends: an X server started with -displayfd and -noreset, and a
Wine prefix made afresh with wineboot -i, whose wineserver is kept running
(wineserver -p) so that every start is quick. For the tests only, the prefix
gets "Managed" = "N" in HKCU\\Software\\Wine\\X11 Driver (without a window
manager Wine otherwise waits 2 s on every window that closes) and a font
replacement for "MS UI Gothic" to an installed Japanese font (else the
Japanese texts show as boxes). Every wait is bounded.

Every program that the harness's process starts from its first session on
(Wine's, and the tests' own calls of wine) starts with its address layout
fixed, as `setarch -R` starts one (fixed_address_layout()): Debian's Wine has
no preloader to keep the low addresses free, and with the layout randomised
a program's heap now and then lies where Wine maps the shared user data, at
0x7ffe0000; that program then ends at once with code 1 and, under
WINEDEBUG=-all, without a word ("failed to map the shared user data").
"""
import atexit
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X

from . import processes, xclient, xserver

# Set by run_tests.py: what is under test, and where screenshots go.
SCR = None
SETUP = None
STATE_PATH_LINUX = None
STATE_PATH_WINDOWS = None
DISPLAY_MODE = None
PROBE = None
OUTPUT_DIR = None
# A Windows program takes a while to start under Wine, and about 1.5 s to end
# after its last window has closed.
TIMEOUT = 60.0
# The Japanese font that stands in for "MS UI Gothic" (fonts-ipafont-gothic).
JAPANESE_FONT = "IPAGothic"

_session = None

# personality(2): the flag that starts programs without address space layout
# randomisation, and the request that only reads the process's personality.
ADDR_NO_RANDOMIZE = 0x0040000
PERSONALITY_QUERY = 0xFFFFFFFF
_layout_refused = False


def fixed_address_layout():
    """Has every program that this process starts from now on run with its
    address layout fixed (the personality flag ADDR_NO_RANDOMIZE, which
    children inherit). Where the system refuses the flag, says so once on
    standard error: the tests still run, but a Wine program may then fail to
    start now and then."""
    global _layout_refused
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(ctypes.c_ulong(PERSONALITY_QUERY))
    if current != -1 and current & ADDR_NO_RANDOMIZE:
        return
    if current == -1 or libc.personality(ctypes.c_ulong(current | ADDR_NO_RANDOMIZE)) == -1:
        error = ctypes.get_errno()
        if not _layout_refused:
            print(f"harness: the address layout of Wine's programs stays randomised: {os.strerror(error)}",
                  file=sys.stderr)
        _layout_refused = True


class WineProgram:
    """A started Windows program. Its output goes to files, not pipes: a
    process that Wine starts beside it (the desktop's explorer) would hold
    pipes open after the program has ended."""

    def __init__(self, command, env):
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        self.popen = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        self.stdout = ""
        self.stderr = ""

    def running(self):
        return self.popen.poll() is None

    def _collect(self):
        for stream, name in ((self.out, "stdout"), (self.err, "stderr")):
            stream.seek(0)
            setattr(self, name, stream.read().decode(errors="replace"))

    def wait(self, timeout=None):
        """The exit code; raises TimeoutError (and kills it) if it is still running."""
        try:
            self.popen.wait(timeout=TIMEOUT if timeout is None else timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"still running after {timeout} s") from None
        self._collect()
        return self.popen.returncode

    def kill(self):
        """Kills the process at once (SIGKILL), as a crash would."""
        processes.stop(self.popen, timeout=TIMEOUT)
        self._collect()


class WineSession:
    """One X server and one Wine prefix, with a wineserver kept warm. The
    X server is a private Xvfb, or the one given (started already; the
    session then ends it), such as xserver.TwoHeads; `registry` holds the
    prefix's further values for the tests, as (key, name, value)."""

    def __init__(self, extra_args=(), server=None, registry=()):
        fixed_address_layout()
        self.x = server or xserver.XServer(extra_args=["-noreset", *extra_args])
        self.prefix = tempfile.mkdtemp(prefix="tovarin-wine-")
        self.env = dict(self.x.env, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEARCH="win64",
                        # No Mono or Gecko: nothing here needs them, and asking would hang.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        try:
            # The server first, persistent: it then outlives every program.
            self._run("wineserver", "-p")
            self._run("wineboot", "-i", timeout=180)
            self.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")
            self.reg_add(r"HKCU\Software\Wine\Fonts\Replacements", "MS UI Gothic", JAPANESE_FONT)
            for key, name, value in registry:
                self.reg_add(key, name, value)
            if registry:
                # Wine reads the display's settings when its desktop starts:
                # the prefix starts afresh to take them.
                self._run("wineserver", "-k")
                self._run("wineserver", "-w")
                self._run("wineserver", "-p")
        except BaseException:
            self.close()
            raise

    def _run(self, *args, timeout=TIMEOUT):
        # No pipes: the wineserver that Wine starts in the background would
        # hold them open, and the wait for the end of its output would not end.
        return subprocess.run(args, env=self.env, check=True, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)

    def reg_add(self, key, name, value):
        """Sets one string value in the prefix's registry."""
        self._run("wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f")

    def reg_query(self, key, name):
        """One value of the prefix's registry, or None when it is not there."""
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(["wine", "reg", "query", key, "/v", name], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            out.seek(0)
            text = out.read().decode(errors="replace")
        if done.returncode != 0:
            return None
        for line in text.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[2].strip()
        return None

    def start(self, exe, *args, env=None):
        """Starts a Windows program under Wine on the session's display
        (with the session's environment, or one based on it)."""
        program = WineProgram(["wine", exe, *args], env or self.env)
        self.x.programs.append(program)
        return program

    def windows_path(self, unix_path):
        """The Windows path of a file in the prefix's drive C."""
        relative = os.path.relpath(unix_path, os.path.join(self.prefix, "drive_c"))
        return "C:\\" + relative.replace("/", "\\")

    def system_folder(self):
        """The prefix's Windows system folder, as a Unix path."""
        return os.path.join(self.prefix, "drive_c", "windows", "system32")

    def close(self):
        """Ends what the tests started, the wineserver, the X server, and the prefix."""
        try:
            self.x.close()
        finally:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            shutil.rmtree(self.prefix, ignore_errors=True)


def session():
    """The suite's session, made on first use."""
    global _session
    if _session is None:
        _session = WineSession()
        atexit.register(_session.close)
    return _session


def wait_for_exit(program, timeout=TIMEOUT):
    """The program's exit code, once it has ended (within the time limit)."""
    return program.wait(timeout=timeout)


def probe(*args, where=None):
    """Starts the tests' own Windows program (window_probe.cpp) with a request."""
    return (where or session()).start(PROBE, *args)


def probe_output(*args, where=None):
    """What the probe prints for a request that ends by itself, as lines."""
    program = probe(*args, where=where)
    code = program.wait()
    if code != 0:
        raise AssertionError(f"the probe failed (code {code}): {program.stdout} {program.stderr}")
    return program.stdout.splitlines()


def probe_values(lines):
    """The name=value lines of the probe's output, as a dict."""
    return dict(line.strip().split("=", 1) for line in lines if "=" in line)


class FirstMappings:
    """The place and size of every top-level window at the moment it was
    first mapped, from the X server's own notifications (created, configured,
    mapped) on a connection of its own, from its start on.

        mappings = FirstMappings(x.display)
        ...
        mappings.geometry(window.id)   # (x, y, width, height) when first mapped
    """

    def __init__(self, display_name):
        self._connection = xclient.connect(display_name)
        self._connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        xclient.sync(self._connection)
        self._now = {}
        self._first = {}

    def geometry(self, window_id):
        """The window's geometry at its first mapping, or None if not mapped yet."""
        connection = self._connection
        connection.sync()
        while connection.pending_events():
            event = connection.next_event()
            if event.type in (X.CreateNotify, X.ConfigureNotify):
                self._now[event.window.id] = (event.x, event.y, event.width, event.height)
            elif event.type == X.MapNotify and event.window.id not in self._first:
                self._first[event.window.id] = self._now.get(event.window.id)
        return self._first.get(window_id)

    def close(self):
        if self._connection:
            self._connection.close()
            self._connection = None


def screenshot(name, window=None, where=None):
    """Saves the screen (or a window) under the suite's screenshot folder."""
    return (where or session()).x.screenshot(os.path.join(OUTPUT_DIR, name), window=window)


def box_bands(box, where=None):
    """The bands of dark rows of one of Wine's message boxes below its title
    bar, as (top, bottom, left, right): its lines of text, then its OK
    button. Bands of one or two rows are the box's own lines, not text."""
    width, _height, rgb = (where or session()).x.pixels()

    def pixel(x, y):
        i = (y * width + x) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    def dark(x, y):
        return sum(pixel(x, y)) < 3 * 96

    inner = range(box.x + 4, box.x + box.width - 4)
    y = box.y
    while y < box.y + box.height and sum(pixel(box.x + box.width // 2, y)) < 3 * 200:
        y += 1  # the frame and the title bar
    bands = xserver.row_bands((row, [x for x in inner if dark(x, row)])
                              for row in range(y, box.y + box.height - 4))
    return [band for band in bands if band[1] - band[0] >= 2]


def box_text_lines(box, where=None):
    """The lines of text of a message box: its bands without the button."""
    return box_bands(box, where)[:-1]


def click_box_button(box, where=None):
    """Clicks the middle of a message box's OK button."""
    top, bottom, left, right = box_bands(box, where)[-1]
    (where or session()).x.click((left + right) // 2, (top + bottom) // 2)


def wait_for_box(program, timeout=TIMEOUT, where=None):
    """The message box (the window named "Tovarin") once it is drawn: its
    text and its button can be seen. `where` is a session other than the
    suite's (all the helpers below take one)."""
    x = (where or session()).x

    def ready():
        if not program.running():
            raise AssertionError(f"ended (code {program.popen.returncode}) before its box: {program.stderr}")
        found = x.mapped_windows("Tovarin")
        if not found:
            return None
        return found[0] if box_text_lines(found[0], where) else None
    return processes.wait_until(ready, timeout, "a drawn message box", interval=0.2)


def no_window_while_running(program, names=("Form1", "Tovarin"), timeout=TIMEOUT, where=None):
    """Watches a program until it ends; fails if it shows a window meanwhile."""
    x = (where or session()).x
    deadline = time.monotonic() + timeout
    while program.running():
        shown = [w for w in x.windows() if w.name in names and x.viewable(w)]
        if shown:
            raise AssertionError(f"a window was shown: {shown}")
        if time.monotonic() > deadline:
            raise AssertionError(f"still running after {timeout} s")
        time.sleep(0.05)
    return program.wait()

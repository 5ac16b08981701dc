"""The test harness: the real tovarin binary on a private X server, for the
end-to-end tests, the Windows tests and the benchmarks alike.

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

    harness.stop(process, grace=10)              # the one way to stop a process (processes.py)

A test script ends with harness.main(), which takes tovarin's path and a
folder for screenshots from the command line (see tests/e2e/CMakeLists.txt).
The package is found through PYTHONPATH (this folder's parent, tests/support),
which CMake sets for the tests and the scripts for what they run; `import harness` gives
every name below, each module its part:

    processes    bounded waits, /proc (the saver's lock files a process holds), stop(), Program
    xserver      XServer, TwoHeads, WestonXwayland and their tools
    xclient      the harness's own X connections (python3-xlib), pixels
    users        User, UnixUser, UnprivilegedUser
    hosts        XScreenSaverDaemon, DaemonLog, savers_of
    foreign_host the tests' own screen-saver host (foreign_host.cpp)
    wine         tovarin.scr under Wine (the Windows tests, bench/windows_bench.py)
    pe_resources a Windows program's resources, read with pefile
    wayland      Sway, Weston (headless, as a Unix user), grim's Screenshot, the VirtualPointer
    soak         the soak run and its figures (tests/e2e/test_soak.py, scripts/soak)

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
import os
import sys
import tempfile
import unittest

from .hosts import DaemonLog, XScreenSaverDaemon, savers_of
from .processes import (DEFAULT_TIMEOUT, LOCK_NAME, TOOL_TIMEOUT, Closing, Program, descriptor, ended, environment_of,
                        lock_files_of, parse_stat, process_state, same_file, stat_fields, stop, wait_until)
from .users import UnixUser, UnprivilegedUser, User
from .wayland import OUTPUT_MODE, Screenshot, Sway, VirtualPointer, Weston
from .xclient import (DESKTOP, X_ERRORS, FrameCounter, MapWatcher, connect, model_colours, paint_root, region,
                      shows_model, simple_window, sync)
from .xserver import SCREEN, TwoHeads, WestonXwayland, Window, XServer, end_all, row_bands, start_server

__all__ = [
    "BINARY", "OUTPUT_DIR", "main", "script_main",
    "DaemonLog", "XScreenSaverDaemon", "savers_of",
    "DEFAULT_TIMEOUT", "LOCK_NAME", "TOOL_TIMEOUT", "Closing", "Program", "descriptor", "ended", "environment_of",
    "lock_files_of", "parse_stat", "process_state", "same_file", "stat_fields", "stop", "wait_until",
    "UnixUser", "UnprivilegedUser", "User",
    "OUTPUT_MODE", "Screenshot", "Sway", "VirtualPointer", "Weston",
    "DESKTOP", "X_ERRORS", "FrameCounter", "MapWatcher", "connect", "model_colours", "paint_root", "region",
    "shows_model", "simple_window", "sync",
    "SCREEN", "TwoHeads", "WestonXwayland", "Window", "XServer", "end_all", "row_bands", "start_server",
]

# Set by main(): the tovarin binary under test, and where screenshots go.
BINARY = None
OUTPUT_DIR = None


USAGE = "usage: {script} TOVARIN [SCREENSHOT_DIR [TEST ... | -k PATTERN]]"
OPTIONS = """options:
  TOVARIN         the saver under test: a build's startup/tovarin
  SCREENSHOT_DIR  where screenshots go; left out or empty: a temporary folder
  TEST ...        unittest's test names (Class, Class.test_name) to run those only
  -k PATTERN      unittest's filter: only the tests whose name holds PATTERN
                  (or matches it, with * in it); a pattern or name that matches
                  no test is a failure, not a pass
  -h, --help      this text; runs nothing

Run with Debian's /usr/bin/python3 and tests/support on PYTHONPATH; each test
starts its own X server, so DISPLAY is not needed."""


def help_text(script, doc, usage, options):
    """A test driver's answer to -h and --help: what it tests (its docstring),
    how it is called and its options."""
    return "\n\n".join(part.strip("\n") for part in (usage.format(script=script), doc or "", options) if part)


def main():
    """Runs the calling script's tests: tovarin's path first, then the folder
    for screenshots (a temporary one if left out or empty), then what
    unittest takes (test names such as Class.test_name, or -k PATTERN) to
    run some of them only. Answers -h and --help without running anything; a
    run in which no test matched ends in failure, so that a mistyped name or
    pattern is never taken for a pass."""
    global BINARY, OUTPUT_DIR
    script = sys.argv[0]
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(help_text(script, sys.modules["__main__"].__doc__, USAGE, OPTIONS))
        sys.exit(0)
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(USAGE.format(script=script) + "\n(-h for help)")
    BINARY = os.path.abspath(sys.argv[1])
    OUTPUT_DIR = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else tempfile.mkdtemp(prefix="tovarin-e2e-")
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    program = unittest.main(argv=[script, *sys.argv[3:]], verbosity=2, exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    # A class skipped as a whole (setUpClass: no root, say) counts no test run,
    # only its skip.
    if result.testsRun == 0 and not result.skipped:
        sys.exit(f"{script}: no test matches {' '.join(sys.argv[3:])!r}")
    sys.exit(0)


SCRIPT_USAGE = "usage: {script} [TEST ... | -k PATTERN]"
SCRIPT_OPTIONS = "options: unittest's (test names, -k PATTERN, -v); -h, --help: this text, and nothing run"


def script_main():
    """Runs the calling script's tests where they need no saver binary (the
    tests of the project's scripts): what unittest takes, and -h and --help
    answered without running anything."""
    script = sys.argv[0]
    if sys.argv[1:2] in (["-h"], ["--help"]):
        print(help_text(script, sys.modules["__main__"].__doc__, SCRIPT_USAGE, SCRIPT_OPTIONS))
        sys.exit(0)
    unittest.main(verbosity=2)

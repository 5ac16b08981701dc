#!/usr/bin/python3
"""Without an X display: the switches that need one end with one line on
standard error that names the display, and a non-zero exit code; the
preview needs none and ends silently with 0. So it is wherever DISPLAY
points: at nothing, at garbage, at a server that hangs up (all within a
second), or at one that never answers (given up after five seconds)."""
import os
import socket
import subprocess
import threading
import time
import unittest

import harness

# Far more than the program needs; it only bounds the wait.
LIMIT = 20


def run(args, display):
    """Runs tovarin with DISPLAY set to `display` (unset if None)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = display
    return subprocess.run([harness.BINARY, *args], env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=LIMIT)


def timed_run(args, display):
    """run(), and how long it took in seconds. `display` may be bytes."""
    started = time.monotonic()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["DISPLAY"] = display
    result = subprocess.run([harness.BINARY, *args], env=env, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=LIMIT)
    return result, time.monotonic() - started


class FakeServer:
    """A local X display, the first free number from `number` on, that takes
    connections and then never answers them (or, with hang_up, closes each
    one at once)."""

    def __init__(self, number, hang_up=False):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for tried in range(number, number + 100):
            try:
                self.socket.bind(f"\0/tmp/.X11-unix/X{tried}")  # where Xlib looks first
                break
            except OSError:
                continue
        else:
            raise RuntimeError(f"no free display number from {number} on")
        self.display = f":{tried}"
        self.socket.listen(16)
        self.accepted = []
        if hang_up:
            threading.Thread(target=self._hang_up, daemon=True).start()

    def _hang_up(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.close()

    def close(self):
        self.socket.close()


class NoDisplay(unittest.TestCase):
    # The saver (/s, any other text) cannot start: one line that names the
    # display, exit code 1.
    def test_saver_names_the_display(self):
        for display, named in ((None, "DISPLAY is not set"), (":4091", '":4091"')):
            for args in (["/s"], ["x"]):
                with self.subTest(display=display, args=args):
                    result = run(args, display)
                    self.assertEqual(result.returncode, 1)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn("display", lines[0])
                    self.assertIn(named, lines[0])
                    self.assertEqual(result.stdout, "")

    # On a Wayland desktop without an X display the saver runs on Wayland: a
    # compositor that is not there is told in one line, exit code 1; with
    # X11 forced (TOVARIN_BACKEND=x11), also where SDL is asked for its
    # Wayland driver, one line says that X11 cannot be had there.
    def test_wayland_without_an_x_display(self):
        for backend, driver, said in ((None, None, "cannot connect to the Wayland compositor"),
                                      ("x11", None, "DISPLAY is not set"), ("x11", "wayland", "DISPLAY is not set")):
            with self.subTest(backend=backend, driver=driver):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "SDL_VIDEODRIVER", "TOVARIN_BACKEND")}
                env["WAYLAND_DISPLAY"] = "wayland-tovarin-none"
                if backend:
                    env["TOVARIN_BACKEND"] = backend
                if driver:
                    env["SDL_VIDEODRIVER"] = driver
                result = subprocess.run([harness.BINARY, "/s"], env=env, capture_output=True, text=True,
                                        stdin=subprocess.DEVNULL, timeout=LIMIT)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(said, lines[0])
                self.assertIn("wayland-tovarin-none" if backend is None else "Xwayland", lines[0])
                self.assertEqual(result.stdout, "")

    # A message box (/c, no switch, /a) that cannot be shown is told on
    # standard error instead, followed by the line that names the display.
    def test_message_goes_to_standard_error(self):
        cases = ((["/c"], ["Tovarin", "by Selbrik"]), ([], ["Tovarin", "by Selbrik"]),
                 (["/a"], ["パスワードには対応していません"]))
        for display in (None, ":4091"):
            for args, text in cases:
                with self.subTest(display=display, args=args):
                    result = run(args, display)
                    self.assertEqual(result.returncode, 1)
                    lines = result.stderr.splitlines()
                    self.assertEqual(lines[:-1], text)
                    self.assertIn("cannot open", lines[-1])
                    self.assertIn("display", lines[-1])

    # The preview needs no display: it ends at once with 0 and says nothing.
    def test_preview_needs_no_display(self):
        for display in (None, ":4091"):
            with self.subTest(display=display):
                result = run(["/p"], display)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout + result.stderr, "")


# Displays that point at nothing, or at garbage: (DISPLAY, how the message
# names it). None of them has a server behind it.
NOWHERE = [
    (":4095", '":4095"'),
    (":4095.7", '":4095.7"'),
    ("unix:4095", '"unix:4095"'),
    ("localhost:4095", '"localhost:4095"'),
    ("garbage", '"garbage"'),
    ("::::", '"::::"'),
    (":-1", '":-1"'),
    (":99999999999999999999", '":99999999999999999999"'),
    (b"\xff\xfe:1", r'"\xff\xfe:1"'),
    (":0\nsecond line", r'":0\x0asecond line"'),
    ("\x1b[2J", r'"\x1b[2J"'),
    ("x" * 100000 + ":0", '"' + "x" * 200 + '"... (100002 bytes)'),
]
# Every switch but the preview needs the display; the preview ends silently.
NEEDS_DISPLAY = (["/s"], ["x"], ["/c"], [], ["/a"])


class HostileDisplay(unittest.TestCase):
    # Wherever DISPLAY points, the switches that need it end within a second
    # with exit code 1 (no crash, no core dump) and a last line on standard
    # error that names the display, quoted so that it stays one line; the
    # saver's switches say that one line only. The preview ends silently.
    def test_nowhere_ends_within_a_second(self):
        for display, named in NOWHERE:
            for args in NEEDS_DISPLAY:
                with self.subTest(display=display[:20], args=args):
                    result, took = timed_run(args, display)
                    self.assertLess(took, 1.0)
                    self.assertEqual(result.returncode, 1, result.stderr[-500:])
                    lines = result.stderr.decode().splitlines()
                    self.assertTrue(lines[-1].startswith(f"tovarin: cannot open display {named} "), lines[-1])
                    self.assertLess(len(lines[-1]), 400)
                    if args in (["/s"], ["x"]):
                        self.assertEqual(len(lines), 1, lines)
            with self.subTest(display=display[:20], args=["/p"]):
                result, took = timed_run(["/p"], display)
                self.assertLess(took, 1.0)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, b""))

    # A display whose server hangs up at once cannot be opened: the same
    # one line within a second.
    def test_server_that_hangs_up(self):
        server = FakeServer(5100, hang_up=True)
        try:
            for args in (["/s"], ["/c"]):
                with self.subTest(args=args):
                    result, took = timed_run(args, server.display)
                    self.assertLess(took, 1.0)
                    self.assertEqual(result.returncode, 1)
                    last = result.stderr.decode().splitlines()[-1]
                    self.assertTrue(last.startswith(f'tovarin: cannot open display "{server.display}" '), last)
        finally:
            server.close()

    # A display that takes the connection and then never answers is given up
    # after five seconds, with one line that says so and exit code 1: the
    # program does not hang on it.
    def test_server_that_never_answers(self):
        server = FakeServer(5200)
        try:
            for args in (["/s"], ["/c"]):
                with self.subTest(args=args):
                    result, took = timed_run(args, server.display)
                    self.assertGreaterEqual(took, 4.9)
                    self.assertLess(took, 7.0)
                    self.assertEqual(result.returncode, 1)
                    last = result.stderr.decode().splitlines()[-1]
                    self.assertEqual(last, f'tovarin: display "{server.display}" does not answer (gave up after 5 s)')
                    if args == ["/s"]:
                        self.assertEqual(result.stderr.decode().count("\n"), 1)
        finally:
            server.close()


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The native Wayland backend under real compositors: sway 1.7 headless
(layer-shell) and weston 10 headless (xdg-shell only), each run as a Unix
user that the test makes, with a runtime folder of its own and no X server.
Screenshots (grim) show the outputs covered and the bar under the saver;
wtype's keys and the tests' own virtual pointer end it; a second start, an
output added, the compositor killed, swayidle, the boxes, and the X11 path
kept under a host whatever the Wayland variables say."""
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import harness
from harness.foreign_host import ForeignHost

USER = "tovarin-wl"
# The tests' virtual pointer (tests/e2e/wayland), beside the build's tests.
POINTER = os.environ.get("TOVARIN_VIRTUAL_POINTER", "")


def model_drawn_on_wayland():
    """True where the program draws the model's shapes itself; a program
    that takes them from freeglut draws them only on an X display, which a
    Wayland session without Xwayland does not give: its drawing output is
    checked for covering only."""
    libraries = subprocess.run(["ldd", harness.BINARY], capture_output=True, text=True, timeout=60).stdout
    return "libglut" not in libraries


def covered(shot):
    """True when nothing of the desktop shows: no bar, no background (the
    model may show)."""
    return shot.bar_pixels() == 0 and shot.background_pixels() == 0


def black(shot):
    """True when the output is all black."""
    return shot.lit_pixels() == 0


class Sway(unittest.TestCase):
    def setUp(self):
        self.user = self.enterContext(harness.UnixUser(USER))
        self.sway = self.enterContext(harness.Sway(self.user))

    def start(self, *args, extra_env=None):
        saver = self.sway.start(harness.BINARY, *(args or ("/s",)), extra_env=extra_env)
        self.addCleanup(lambda: saver.running() and saver.kill())
        return saver

    def wait_covered(self, saver, output):
        def done():
            if not saver.running():
                raise AssertionError(f"the saver ended: {saver.wait()} {saver.stderr}")
            return covered(self.sway.screenshot(output))
        harness.wait_until(done, what=f"{output} covered")

    def lock_files(self):
        return [n for n in os.listdir(self.sway.runtime) if harness.LOCK_NAME.fullmatch(n)]

    # Two outputs: both covered, the bar (a colour that the model never has)
    # under the saver on each; the saver holds its lock in the runtime folder.
    def test_covers_every_output_over_the_bar(self):
        second = self.sway.create_output()
        first = self.sway.outputs()[0]
        before = self.sway.screenshot(first)
        self.assertGreater(before.bar_pixels(), 1000, "the bar shows before the saver")
        saver = self.start()
        for output in (first, second):
            self.wait_covered(saver, output)
        harness.wait_until(lambda: black(self.sway.screenshot(second)), what="the second output black")
        if model_drawn_on_wayland():
            # The model drifts, bobs and pulses: seen within a few seconds.
            harness.wait_until(lambda: min(self.sway.screenshot(first).model_pixels()) > 50,
                               what="the model on the first output")
        for output in (first, second):
            self.sway.screenshot(output, os.path.join(harness.OUTPUT_DIR, f"wayland-{output}.ppm"))
        self.assertTrue(black(self.sway.screenshot(second)), "the second output stays black")
        self.assertEqual(len(self.lock_files()), 1, os.listdir(self.sway.runtime))
        self.sway.key("a")
        self.assertEqual(saver.wait(), 0, saver.stderr)
        self.assertEqual(saver.stderr, "")
        self.assertEqual(self.lock_files(), [], "the lock file goes with the saver")
        harness.wait_until(lambda: self.sway.screenshot(first).bar_pixels() > 1000, what="the bar back")

    # The model goes where the user is: with the second output focused, the
    # drawing surface (asked for with no output, so that sway puts it on its
    # focused one) lands there and the first output is black. The protocol's
    # trace shows the layer surface made for no output and entering the
    # second output.
    def test_draws_on_the_focused_output(self):
        second = self.sway.create_output()
        first = self.sway.outputs()[0]
        self.sway.swaymsg("focus", "output", second)
        saver = self.start(extra_env={"WAYLAND_DEBUG": "client"})
        for output in (first, second):
            self.wait_covered(saver, output)
        harness.wait_until(lambda: black(self.sway.screenshot(first)), what="the first output black")
        if model_drawn_on_wayland():
            harness.wait_until(lambda: min(self.sway.screenshot(second).model_pixels()) > 50,
                               what="the model on the focused output")
        for output in (first, second):
            self.sway.screenshot(output, os.path.join(harness.OUTPUT_DIR, f"wayland-focused-{output}.ppm"))
        self.assertTrue(black(self.sway.screenshot(first)), "the unfocused output stays black")
        self.sway.key("a")
        self.assertEqual(saver.wait(), 0, saver.stderr[-2000:])
        trace = saver.stderr
        outputs = dict(re.findall(r"get_xdg_output\(new id zxdg_output_v1@(\d+), wl_output@(\d+)\)", trace))
        names = {outputs[xdg]: name for xdg, name in re.findall(r"zxdg_output_v1@(\d+)\.name\(\"([^\"]+)\"\)", trace)
                 if xdg in outputs}
        unplaced = re.findall(r"get_layer_surface\(new id zwlr_layer_surface_v1@\d+, wl_surface@(\d+), nil,", trace)
        self.assertEqual(len(unplaced), 1, "one layer surface made for no output")
        entered = re.findall(rf"wl_surface@{unplaced[0]}\.enter\(wl_output@(\d+)\)", trace)
        self.assertTrue(entered, "the drawing surface entered an output")
        self.assertEqual(names.get(entered[0]), second, names)
        # Every other output has a layer surface of its own.
        self.assertRegex(trace, r"get_layer_surface\(new id zwlr_layer_surface_v1@\d+, wl_surface@\d+, wl_output@\d+,")

    # Any key ends it, modifiers alone included.
    def test_a_key_ends_it(self):
        for key in ("a", "Shift_L", "Escape"):
            with self.subTest(key=key):
                saver = self.start()
                self.wait_covered(saver, self.sway.outputs()[0])
                self.sway.key(key)
                self.assertEqual(saver.wait(), 0, saver.stderr)

    # The pointer may go 30 pixels from where it was first seen, along either
    # axis, also onto the other output's surface (placed beside the drawing
    # one through the outputs' logical positions); one more ends it. Buttons
    # do nothing.
    def test_pointer_moved_31_pixels_ends_it_30_do_not(self):
        if not os.path.exists(POINTER):
            self.skipTest("the tests' virtual pointer is not built (TOVARIN_VIRTUAL_POINTER)")
        second = self.sway.create_output()
        self.sway.swaymsg("output", self.sway.outputs()[0], "position", "0", "0")
        self.sway.swaymsg("output", second, "position", str(harness.OUTPUT_MODE[0]), "0")
        width, height = harness.OUTPUT_MODE
        for axis in ("x", "y", "across"):
            with self.subTest(axis=axis), harness.VirtualPointer(self.sway, POINTER) as pointer:
                # Where the saver first sees the pointer: as its surfaces
                # map under it.
                start = (width - 10, 200) if axis == "across" else (200, 200)
                pointer.to(start[0], start[1], 2 * width, height)
                saver = self.start()
                self.wait_covered(saver, second)
                time.sleep(0.5)
                step = (0, 30) if axis == "y" else (30, 0)
                pointer.move(*step)
                pointer.click()
                time.sleep(1.0)
                self.assertTrue(saver.running(), f"30 px along {axis} ends nothing: {saver.stderr}")
                pointer.move(*((0, 1) if axis == "y" else (1, 0)))
                self.assertEqual(saver.wait(), 0, saver.stderr)

    # A second start ends at once, and the first goes on.
    def test_a_second_start_ends_at_once(self):
        first = self.start()
        self.wait_covered(first, self.sway.outputs()[0])
        began = time.monotonic()
        second = self.start()
        self.assertEqual(second.wait(), 0, second.stderr)
        self.assertLess(time.monotonic() - began, 10)
        self.assertTrue(first.running())

    # An output added while the saver runs is covered too.
    def test_an_output_added_is_covered(self):
        saver = self.start()
        self.wait_covered(saver, self.sway.outputs()[0])
        added = self.sway.create_output()
        self.wait_covered(saver, added)
        harness.wait_until(lambda: black(self.sway.screenshot(added)), what="the added output black")

    # The drawing output changes under the saver: at scale 2 its buffer
    # follows (and the other output stays black); powered off, so that the
    # compositor sends no frame callbacks, the passes go on and a key still
    # ends it at once. (sway 1.7 keeps a disabled output's wl_output and
    # cannot remove a headless one, so an output that goes is not tried.)
    def test_drawing_output_scaled_and_powered_off(self):
        second = self.sway.create_output()
        first = self.sway.outputs()[0]
        saver = self.start(extra_env={"WAYLAND_DEBUG": "client"})
        self.wait_covered(saver, second)
        self.sway.swaymsg("output", first, "scale", "2")
        time.sleep(1)
        self.wait_covered(saver, first)
        self.wait_covered(saver, second)
        if model_drawn_on_wayland():
            harness.wait_until(lambda: min(self.sway.screenshot(first).model_pixels()) > 50,
                               what="the model on the scaled output")
        self.sway.swaymsg("output", first, "dpms", "off")
        time.sleep(1)
        self.assertTrue(saver.running())
        began = time.monotonic()
        self.sway.key("a")
        self.assertEqual(saver.wait(), 0, saver.stderr[-2000:])
        self.assertLess(time.monotonic() - began, 10)
        # The protocol's trace: frames go with frame callbacks, a new one
        # asked for only once the last was answered, and they are answered
        # (headless sway answers them even with its output off, so a frame
        # held back for want of an answer is not seen here).
        pending, frames, answered = None, 0, 0
        for line in saver.stderr.splitlines():
            asked = re.search(r"-> wl_surface@\d+\.frame\(new id wl_callback@(\d+)\)", line)
            done = re.search(r"wl_callback@(\d+)\.done\(", line)
            if asked:
                self.assertIsNone(pending, f"a frame asked for before callback {pending} came")
                pending, frames = asked.group(1), frames + 1
            elif done and done.group(1) == pending:
                pending, answered = None, answered + 1
            self.assertNotIn("error", line.lower())
        self.assertGreater(answered, 5, "frames shown")
        # The drawing surface took its output's scale.
        self.assertRegex(saver.stderr, r"-> wl_surface@\d+\.set_buffer_scale\(2\)")

    # swaylock started while the saver runs stands above it (the lock's own
    # colour on the output, not the saver's black or model); the password
    # typed unlocks, and the saver is still there and ends on a key. Under
    # the lock sway sends no frame callbacks for the saver's surface: its
    # protocol trace shows no frame sent for as long as the lock stood, and
    # frames again after it.
    def test_swaylock_stands_above_it(self):
        harness.wayland.need("swaylock")
        password = "tovarin-unlock-7"
        self.user.set_password(password)
        output = self.sway.outputs()[0]
        # The headless seat has a keyboard only while a virtual one is
        # there: one held for the lock's start, as a real keyboard would be
        # (it is gone before its own key would be typed).
        held = self.sway.popen(["wtype", "-s", "60000", "x"])
        self.addCleanup(harness.stop, held)
        saver = self.start(extra_env={"WAYLAND_DEBUG": "client"})
        self.wait_covered(saver, output)
        lock_log = tempfile.TemporaryFile()
        self.addCleanup(lock_log.close)
        lock = self.sway.popen(["swaylock", "-c", "00ffff"], stdout=lock_log, stderr=lock_log)
        self.addCleanup(harness.stop, lock)

        def locked():
            if lock.poll() is not None:
                lock_log.seek(0)
                raise AssertionError(f"swaylock ended: {lock.returncode} {lock_log.read().decode(errors='replace')}")
            shot = self.sway.screenshot(output)
            return shot.count(lambda r, g, b: (r, g, b) == (0x00, 0xFF, 0xFF)) > shot.width * shot.height // 6
        harness.wait_until(locked, what="swaylock's colour over the saver")
        self.sway.screenshot(output, os.path.join(harness.OUTPUT_DIR, "wayland-swaylock.ppm"))
        time.sleep(3)
        self.assertTrue(saver.running(), "the saver goes on under the lock")
        harness.stop(held)
        # One virtual keyboard for the whole password, given time to reach
        # swaylock before the first key; Escape clears what a try before
        # left (a key lost on a loaded machine).
        for _ in range(3):
            code, said = self.sway.run(["wtype", "-s", "500", "-k", "Escape", "-s", "200", "-d", "30", password,
                                        "-s", "200", "-k", "Return"])
            self.assertEqual(code, 0, said)
            try:
                lock.wait(timeout=20)
                break
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(lock.wait(timeout=20), 0, "swaylock unlocked")
        time.sleep(1)
        self.assertTrue(saver.running(), f"the saver is still there after the unlock: {saver.stderr}")
        self.wait_covered(saver, output)
        time.sleep(1)
        self.sway.key("a")
        self.assertEqual(saver.wait(), 0, saver.stderr[-2000:])
        # The trace's times are milliseconds, counted modulo 10^6.
        asked = [float(m.group(1)) for m in re.finditer(r"^\[\s*(\d+\.\d+)\]\s+-> wl_surface@\d+\.frame\(",
                                                          saver.stderr, re.M)]
        gaps = [((b - a) % 1e6, i) for i, (a, b) in enumerate(zip(asked, asked[1:]))]
        longest, at = max(gaps)
        self.assertGreater(longest, 2500, "no frame sent while the lock stood")
        self.assertGreater(len(asked) - at, 5, "frames again after the unlock")

    # The compositor killed: one line, exit code 1, no lock file left.
    def test_compositor_killed(self):
        saver = self.start()
        self.wait_covered(saver, self.sway.outputs()[0])
        self.assertEqual(len(self.lock_files()), 1)
        self.sway.die()
        self.assertEqual(saver.wait(), 1, saver.stderr)
        lines = saver.stderr.splitlines()
        self.assertEqual(len(lines), 1, saver.stderr)
        self.assertIn("Wayland compositor", lines[0])
        self.assertEqual(self.lock_files(), [])

    # swayidle with a one-second timeout starts the saver as the README says,
    # and a key ends it.
    def test_started_by_swayidle(self):
        harness.wayland.need("swayidle")
        binary = self.user.runnable(harness.BINARY)
        idle = self.sway.popen(["swayidle", "-w", "timeout", "1", f"{binary} /s"])
        self.addCleanup(harness.stop, idle)

        def saver_pid():
            for pid in self.user.processes():
                try:
                    if os.readlink(f"/proc/{pid}/exe") == binary:
                        return pid
                except OSError:
                    pass
            return None
        pid = harness.wait_until(saver_pid, what="the saver started by swayidle")
        output = self.sway.outputs()[0]
        harness.wait_until(lambda: covered(self.sway.screenshot(output)), what="covered by swayidle's saver")
        self.sway.key("a")
        harness.wait_until(lambda: harness.ended(pid), what="the saver ended by the key")

    # The about box: no box can be shown here (no dialog program, no X), so
    # its text goes to standard error and the exit code is 1.
    def test_about_box_without_a_box_on_standard_error(self):
        saver = self.start("/c")
        self.assertEqual(saver.wait(), 1, saver.stderr)
        self.assertIn("Tovarin", saver.stderr)
        self.assertIn("cannot show a message box", saver.stderr)

    # No EGL: the failure path; nothing is covered, one line and exit code 1.
    def test_no_egl_leaves_the_outputs_alone(self):
        saver = self.start(extra_env={"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent.json"})
        self.assertEqual(saver.wait(), 1, saver.stderr)
        self.assertIn("ChoosePixelFormat", saver.stderr)
        self.assertGreater(self.sway.screenshot(self.sway.outputs()[0]).bar_pixels(), 1000)

    # The forcing variable: "x11" takes the X11 backend (here no X display:
    # its own line); a value that names no backend is refused in one line.
    def test_forcing_variable(self):
        saver = self.start(extra_env={"TOVARIN_BACKEND": "x11"})
        self.assertEqual(saver.wait(), 1, saver.stderr)
        self.assertIn("cannot open a display: DISPLAY is not set", saver.stderr)
        saver = self.start(extra_env={"TOVARIN_BACKEND": "mir"})
        self.assertEqual(saver.wait(), 1, saver.stderr)
        self.assertEqual(saver.stderr.strip().splitlines(),
                         ['tovarin: TOVARIN_BACKEND is "mir": it must be x11 or wayland'])


class OutputsThatGo(unittest.TestCase):
    # A nested sway, whose outputs are windows of an outer one: when the
    # drawing output goes, the model moves to the other output (the keyboard
    # with it), which stays covered, and a key still ends the saver; when the
    # last output goes, the saver ends.
    def test_drawing_output_goes(self):
        with harness.UnixUser(USER) as user, harness.Sway(user, bar=False) as outer, \
                harness.Sway(user, inside=outer) as sway:
            first, second = sway.outputs()
            saver = sway.start(harness.BINARY, "/s")
            for output in (first, second):
                harness.wait_until(lambda: not saver.running() or covered(sway.screenshot(output)),
                                   what=f"{output} covered")
            sway.close_output(first)
            time.sleep(1)
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            harness.wait_until(lambda: covered(sway.screenshot(second)), what=f"{second} still covered")
            if model_drawn_on_wayland():
                harness.wait_until(lambda: min(sway.screenshot(second).model_pixels()) > 50,
                                   what="the model moved to the other output")
            sway.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertEqual(saver.stderr, "")
            # The last output gone: nothing is left to cover, the saver ends.
            saver = sway.start(harness.BINARY, "/s")
            harness.wait_until(lambda: not saver.running() or covered(sway.screenshot(second)),
                               what=f"{second} covered")
            outer.swaymsg(f'[title="wlroots - {second}"]', "kill")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertEqual(saver.stderr, "")


class SilentCompositor(unittest.TestCase):
    # A socket that takes the connection and never answers: the saver gives
    # up within seconds with one line and exit code 1, its lock file gone.
    def test_gives_up_on_a_compositor_that_never_answers(self):
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(listener.close)
            listener.bind(os.path.join(runtime, "wayland-silent"))
            listener.listen(4)
            env = {"PATH": "/usr/bin:/bin", "HOME": runtime, "XDG_RUNTIME_DIR": runtime,
                   "WAYLAND_DISPLAY": "wayland-silent"}
            began = time.monotonic()
            result = subprocess.run([harness.BINARY, "/s"], env=env, capture_output=True, text=True,
                                    stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertLess(time.monotonic() - began, 30)
            self.assertEqual(result.stderr.splitlines(),
                             ["tovarin: the Wayland compositor does not answer (gave up after 5 s)"])
            self.assertEqual([n for n in os.listdir(runtime) if harness.LOCK_NAME.fullmatch(n)], [])


class Weston(unittest.TestCase):
    # Without layer-shell the saver covers the output with a fullscreen
    # xdg-shell toplevel, and runs until it is ended: the protocol's own
    # trace (WAYLAND_DEBUG) shows the toplevel made fullscreen on the output,
    # configured and acknowledged, and buffers attached to it.
    def test_fallback_toplevel(self):
        with harness.UnixUser(USER) as user, harness.Weston(user) as weston:
            saver = weston.start(harness.BINARY, "/s")
            time.sleep(3)
            self.assertTrue(saver.running(), f"{saver.popen.poll()} {saver.stderr if not saver.running() else ''}")
            saver.popen.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
            self.assertEqual(saver.stderr, "")
            traced = weston.start(harness.BINARY, "/s", extra_env={"WAYLAND_DEBUG": "client"})
            time.sleep(3)
            self.assertTrue(traced.running())
            traced.popen.send_signal(signal.SIGTERM)
            traced.wait()
            trace = traced.stderr
            self.assertNotIn("zwlr_layer_shell_v1", trace)
            self.assertRegex(trace, r"xdg_toplevel@\d+\.set_fullscreen\(wl_output@\d+\)")
            self.assertRegex(trace, r"xdg_surface@\d+\.ack_configure\(\d+\)")
            self.assertRegex(trace, r"wl_surface@\d+\.attach\(wl_buffer@\d+")
            self.assertNotIn("error", trace.lower())


class NoShell(unittest.TestCase):
    # weston with only its own fullscreen shell: neither layer-shell nor
    # xdg-shell. Where DISPLAY names an X server (here a private one, as
    # a compositor's Xwayland would be), the saver hands over to X11 before
    # anything is shown and draws the model there; asked for Wayland, or
    # without DISPLAY, it says why in one line and exits with code 1.
    def test_hands_over_to_x11_where_display_is_set(self):
        with harness.UnixUser(USER) as user, harness.Weston(user, shell="fullscreen-shell.so") as weston, \
                harness.XServer() as x:
            wayland = {"XDG_RUNTIME_DIR": weston.runtime, "WAYLAND_DISPLAY": weston.socket}
            saver = x.start(harness.BINARY, "/s", env=dict(x.env, **wayland))
            width, height = harness.SCREEN
            harness.wait_until(lambda: not saver.running() or harness.shows_model(x.connection(),
                                                                                 (0, 0, width, height)),
                               what="the model on the X server")
            self.assertTrue(saver.running(), saver.stderr)
            saver.popen.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
            self.assertEqual(saver.stderr, "")
            line = ["tovarin: the Wayland compositor offers neither layer-shell nor xdg-shell, so the saver "
                    "cannot cover its outputs"]
            for name, env in (("forced", dict(x.env, TOVARIN_BACKEND="wayland", **wayland)),
                              ("no DISPLAY", {k: v for k, v in weston.env().items() if k != "DISPLAY"})):
                with self.subTest(name):
                    saver = x.start(harness.BINARY, "/s", env=env)
                    self.assertEqual(saver.wait(), 1, saver.stderr)
                    self.assertEqual(saver.stderr.splitlines(), line)


class UnderAHost(unittest.TestCase):
    # Under a host's window the saver stays on X11 whatever WAYLAND_DISPLAY
    # and the forcing variable say: it draws the model in the host's window.
    def test_host_keeps_x11(self):
        if not os.environ.get("TOVARIN_FOREIGN_HOST"):
            self.skipTest("the tests' host (TOVARIN_FOREIGN_HOST) is not built")
        with harness.XServer() as x, ForeignHost(x, "320x240+0+0") as host:
            env = dict(host.saver_env(), WAYLAND_DISPLAY="wayland-tovarin-none", TOVARIN_BACKEND="wayland")
            saver = x.start(harness.BINARY, "--root", env=env)
            harness.wait_until(lambda: not saver.running() or harness.shows_model(x.connection(), (0, 0, 320, 240)),
                               what="the model in the host's window")
            self.assertTrue(saver.running(), saver.stderr)
            saver.popen.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
            self.assertEqual(saver.stderr, "")


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The saver on a host's window (XSCREENSAVER_WINDOW), with a small host of
our own (foreign_host.py): it draws into that window at the window's size,
leaves the window, its pointer and its input to the host, ends at once on
SIGTERM, draws on after a SIGSTOP/SIGCONT pause without catching up, and
ends with one line and exit code 1 when the value names no window, when the
window goes at any moment, and when the window can carry no OpenGL (never
with a box)."""
import os
import random
import signal
import time
import unittest

import harness
from harness.foreign_host import ForeignHost, suspend

# The host's window colour (foreign_host.cpp), which no frame of the saver has.
HOST_BACKGROUND = bytes((0x33, 0x66, 0x99))
# How long a saver that should keep running is watched: many frames' worth.
SETTLE = 1.5
# How soon a saver that cannot draw on the host's window must have ended
# (it ends at once; the rest is room for a sanitizer build on a loaded
# machine).
FAILS_WITHIN = 3.0


def window_pixels(x, host):
    """The host window's pixels on the screen, as a list of rows of RGB triples."""
    width, _height, rgb = x.pixels()
    rows = []
    for row in range(host.y, host.y + host.height):
        start = (row * width + host.x) * 3
        line = rgb[start:start + host.width * 3]
        rows.append([line[i:i + 3] for i in range(0, len(line), 3)])
    return rows


def outside(x, host):
    """The screen's pixels outside the host window, as one byte string."""
    width, height, rgb = x.pixels()
    kept = bytearray()
    for row in range(height):
        line = rgb[row * width * 3:(row + 1) * width * 3]
        if host.y <= row < host.y + host.height:
            kept += line[:host.x * 3] + line[(host.x + host.width) * 3:]
        else:
            kept += line
    return bytes(kept)


def quoted(value):
    """A value as the saver's messages show it: in quotes, with quotes and
    backslashes escaped and every other byte outside printable ASCII as \\xNN."""
    shown = ""
    for byte in value.encode():
        char = chr(byte)
        if char in '"\\':
            shown += "\\" + char
        elif 0x20 <= byte < 0x7F:
            shown += char
        else:
            shown += f"\\x{byte:02x}"
    return f'"{shown}"'


def destroyed_window(x):
    """The id of a window that has just been destroyed, by a client that
    stays connected (so its ids are not handed out again)."""
    connection = x.connection()
    window = harness.simple_window(connection, 8, 8)
    window.destroy()
    harness.sync(connection)
    return window.id


class HostWindow(unittest.TestCase):
    def start_saver(self, x, host, value=None, *args):
        """Starts the saver on the host's window, as XScreenSaver does."""
        return x.start(harness.BINARY, *(args or ("--root",)), env=host.saver_env(value))

    def assert_ended_by_sigterm(self, program):
        program.popen.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(), -signal.SIGTERM, program.stderr)

    # The first frames fill the whole window (nothing of the host's
    # background is left), show the model around the window's middle, and
    # change nothing outside the window; the saver shows no window of its
    # own. The window's id may be hexadecimal or decimal.
    def test_draws_into_the_window_at_its_size(self):
        for geometry, form in (("320x240+60+40", hex), ("200x360+600+200", str)):
            with self.subTest(geometry=geometry), harness.XServer() as x, ForeignHost(x, geometry) as host:
                before = outside(x, host)
                saver = self.start_saver(x, host, form(host.id))
                host.wait_for_damage(1, program=saver)
                # Frozen on one of its first frames, while the model is still
                # near the middle of the scene.
                suspend(saver)
                time.sleep(0.2)  # let the server finish the last frame it was sent
                rows = window_pixels(x, host)
                x.screenshot(os.path.join(harness.OUTPUT_DIR, f"host-window-{host.width}x{host.height}.png"))
                pixels = [p for row in rows for p in row]
                self.assertLess(pixels.count(HOST_BACKGROUND), len(pixels) // 200, "the frame covers the window")
                model = [(col, row) for row, line in enumerate(rows) for col, p in enumerate(line)
                         if p != b"\0\0\0" and p != HOST_BACKGROUND]
                self.assertGreater(len(model), 100, "the model is drawn in the window")
                cx = sum(col for col, _ in model) / len(model)
                cy = sum(row for _, row in model) / len(model)
                self.assertLess(abs(cx - host.width / 2), host.width / 4, (cx, cy))
                self.assertLess(abs(cy - host.height / 2), host.height / 4, (cx, cy))
                self.assertEqual(outside(x, host), before, "nothing drawn outside the window")
                self.assertEqual([w.name for w in x.mapped_windows()], ["foreign host"])
                self.assertNotIn("Form1", [w.name for w in x.windows()])
                os.kill(saver.popen.pid, signal.SIGCONT)
                self.assert_ended_by_sigterm(saver)

    # The host keeps its window and its input: the saver selects no input
    # event on the window (only its structure events, which the host selects
    # too, to follow its size), maps, moves and resizes nothing, grabs no
    # keyboard, leaves the pointer visible; keys, clicks and pointer moves
    # reach the host and do not end the saver.
    def test_leaves_the_window_and_its_input_to_the_host(self):
        with harness.XServer() as x, ForeignHost(x, "320x240+100+100") as host:
            x.move_pointer(200, 200)
            saver = self.start_saver(x, host)
            host.wait_for_damage(3, program=saver)
            events = x.tool("xwininfo", "-events", "-id", hex(host.id))
            wanted = events.split("Someone wants these events:", 1)[1].split("Do not propagate", 1)[0].split()
            self.assertEqual(sorted(wanted), sorted(["KeyPress", "ButtonPress", "PointerMotion", "Exposure",
                                                     "StructureNotify"]), events)
            self.assertFalse(x.keyboard_grabbed_by_another())
            _width, _height, argb = x.cursor_image()
            self.assertTrue([p for p in argb if p >> 24], "the pointer is still shown")
            x.move_pointer(300, 300)
            x.move_pointer(120, 110)
            x.click(button=1)
            x.key("a", "Escape", "Shift_L")
            time.sleep(SETTLE)
            self.assertTrue(saver.running(), saver.stderr)
            self.assertTrue(host.reports("motion") and host.reports("button") and host.reports("key"),
                            host.reports())
            self.assertEqual(host.reports("configure", "map", "unmap"), [])
            info = x.tool("xwininfo", "-id", hex(host.id))
            self.assertIn("Map State: IsViewable", info)
            self.assertIn("-geometry 320x240+100+100", info)
            before = len(host.damage_times())
            host.wait_for_damage(before + 3, program=saver)  # still drawing
            self.assert_ended_by_sigterm(saver)

    # SIGTERM ends the saver by its default action, at once: well under
    # 200 ms from the signal to the end of the process. (The best of three
    # runs counts, so that a busy machine cannot fail it.)
    def test_ends_promptly_on_sigterm(self):
        took = []
        for _attempt in range(3):
            with harness.XServer() as x, ForeignHost(x, "320x240+0+0") as host:
                saver = self.start_saver(x, host)
                host.wait_for_damage(3, program=saver)
                start = time.monotonic()
                saver.popen.send_signal(signal.SIGTERM)
                saver.popen.wait(timeout=harness.DEFAULT_TIMEOUT)
                took.append(time.monotonic() - start)
                self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
                if took[-1] < 0.2:
                    break
        self.assertLess(min(took), 0.2, took)

    # SDL's variable in the environment that would have SDL catch SIGTERM
    # (and turn it into a quit event, which the saver under a host never
    # reads) changes nothing: SIGTERM still ends the saver by its default
    # action.
    def test_sdl_variable_cannot_catch_sigterm(self):
        with harness.XServer() as x, ForeignHost(x, "320x240+0+0") as host:
            saver = x.start(harness.BINARY, "--root", env=dict(host.saver_env(), SDL_NO_SIGNAL_HANDLERS="0"))
            host.wait_for_damage(3, program=saver)
            saver.popen.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(timeout=2), -signal.SIGTERM, saver.stderr)

    # While stopped the saver draws nothing; after SIGCONT it draws on at its
    # usual pace: the pause is not made up for with a burst of frames. Each
    # pass draws one frame and the next pass waits at least 50 ms from its
    # own start, so half a second holds at most 11 frames; frames caught up
    # for a one-second pause would be 20 more.
    def test_pause_catches_nothing_up(self):
        with harness.XServer() as x, ForeignHost(x, "320x240+0+0") as host:
            saver = self.start_saver(x, host)
            host.wait_for_damage(5, program=saver)
            suspend(saver)
            time.sleep(0.3)  # the last frame sent before the stop lands
            stopped = len(host.damage_times())
            time.sleep(1.0)
            self.assertEqual(len(host.damage_times()), stopped, "no frame while stopped")
            resumed = time.monotonic()
            os.kill(saver.popen.pid, signal.SIGCONT)
            first = host.wait_for_damage(1, program=saver, since=resumed)[0]
            time.sleep(1.0)
            after = [t for t in host.damage_times() if t >= first]
            within = [t for t in after if t - first < 0.5]
            self.assertLessEqual(len(within), 11, after)
            self.assertGreaterEqual(len(after), 2, "it draws on")
            self.assertTrue(saver.running())
            self.assert_ended_by_sigterm(saver)

    # A value that is not a window id, or an id of no window (one that never
    # was, one that has just gone), ends the saver at once with one line that
    # names the value, exit code 1, and nothing shown.
    def test_values_that_name_no_window(self):
        not_ids = ("", "abc", "0x", "0x0", "0", "00", "-5", "+5", " 0x400001", "0x400001 ", "0x12g4",
                   "0x100000000", "4294967296", "1e5", "0b101", "0x400001\n")
        with harness.XServer() as x, ForeignHost(x, "64x64+0+0") as host:
            cases = [(value, "is not a window id") for value in not_ids]
            cases += [("0x1fffffff", "names no window"), (str(destroyed_window(x)), "names no window")]
            for value, said in cases:
                with self.subTest(value=value):
                    saver = self.start_saver(x, host, value)
                    self.assertEqual(saver.wait(), 1)
                    lines = saver.stderr.splitlines()
                    self.assertEqual(len(lines), 1, saver.stderr)
                    self.assertIn(f"XSCREENSAVER_WINDOW={quoted(value)} {said}", lines[0])
                    self.assertEqual([w.name for w in x.mapped_windows()], ["foreign host"])

    # Under a host the scope is the host's window: savers on two windows run
    # side by side and beside a saver started by hand, while a second saver
    # on one of the windows (its id written another way) ends at once.
    def test_one_saver_per_host_window(self):
        with harness.XServer() as x, ForeignHost(x, "200x150+0+0") as one, ForeignHost(x, "200x150+300+0") as two:
            savers = [self.start_saver(x, one), self.start_saver(x, two, str(two.id))]
            for host, saver in zip((one, two), savers):
                host.wait_for_damage(3, program=saver)
            by_hand = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=by_hand)
            again = self.start_saver(x, one, hex(one.id).upper().replace("X", "x"))
            self.assertEqual(again.wait(), 0, again.stderr)
            self.assertEqual(again.stdout + again.stderr, "")
            self.assertTrue(by_hand.running())
            x.key("a")
            self.assertEqual(by_hand.wait(), 0, by_hand.stderr)
            for host, saver in zip((one, two), savers):
                # Still drawing, now that the saver window no longer covers them.
                host.wait_for_damage(3, program=saver, since=time.monotonic())
            for saver in savers:
                self.assert_ended_by_sigterm(saver)

    # A host that goes away while the saver draws on its window destroys the
    # window under the saver: the saver ends with exit code 1 and one line
    # that names the window, not Xlib's report of the failed request.
    def test_window_destroyed_under_the_saver(self):
        with harness.XServer() as x, ForeignHost(x, "320x240+60+40") as host:
            saver = self.start_saver(x, host)
            host.wait_for_damage(3, program=saver)
            host.popen.kill()  # the server destroys the window with its client
            host.popen.wait(timeout=harness.TOOL_TIMEOUT)
            self.assertEqual(saver.wait(), 1, saver.stderr)
            self.assertEqual(saver.stderr.splitlines(), [f"tovarin: the host's window {host.id:#x} is gone"])
            self.assertEqual(saver.stdout, "")

    # The host's switches keep their meaning beside the variable: the
    # preview request still ends at once, whatever the variable holds.
    def test_switches_keep_their_meaning(self):
        with harness.XServer() as x, ForeignHost(x, "64x64+0+0") as host:
            for value in (hex(host.id), "abc"):
                with self.subTest(value=value):
                    saver = self.start_saver(x, host, value, "/p")
                    self.assertEqual(saver.wait(), 0)
                    self.assertEqual(saver.stdout + saver.stderr, "")

    # Without OpenGL on the host's window (an input-only window; a server
    # without GLX, also where SDL's variable asks for OpenGL on the window)
    # the saver shows no box, which would stand above the host's windows and
    # wait for an answer that no one can give: the box's text goes to
    # standard error as one line, no window is mapped beside the host's, and
    # the exit code is 1, within a second.
    def test_no_opengl_on_the_window(self):
        cases = [("input-only window", ["--input-only"], [], {}),
                 ("server without GLX", [], ["-extension", "GLX"], {}),
                 ("server without GLX, SDL asked for OpenGL", [], ["-extension", "GLX"],
                  {"SDL_VIDEO_FOREIGN_WINDOW_OPENGL": "1"})]
        for what, options, server_args, env in cases:
            with self.subTest(what), harness.XServer(extra_args=server_args) as x, \
                    ForeignHost(x, "320x240+0+0", *options) as host:
                watcher = x.map_watcher()
                started = time.monotonic()
                saver = x.start(harness.BINARY, "--root", env=dict(host.saver_env(), **env))
                self.assertEqual(saver.wait(timeout=5), 1, saver.stderr)
                self.assertLess(time.monotonic() - started, FAILS_WITHIN)
                self.assertEqual(saver.stderr.splitlines(), ["ChoosePixelFormat 失敗！"])
                self.assertEqual(saver.stdout, "")
                self.assertEqual(watcher.mapped(), [])
                self.assertEqual([w.name for w in x.mapped_windows()], ["foreign host"])
                watcher.close()

    # The host's window destroyed at any moment of the saver's start (20
    # moments spread over its first 0.3 s, while it opens the display, takes
    # the window and makes its OpenGL surface and context on it): each time
    # the saver ends with exit code 1 and one line that names the window,
    # never Xlib's report of a failed request, and never runs on unseen.
    def test_window_destroyed_during_the_start(self):
        moments = random.Random(16)
        with harness.XServer() as x:
            for attempt in range(20):
                delay = (attempt + moments.random()) * 0.3 / 20
                with self.subTest(delay=round(delay, 3)), ForeignHost(x, "320x240+0+0") as host:
                    saver = self.start_saver(x, host)
                    time.sleep(delay)
                    host.popen.kill()  # the server destroys the window with its client
                    host.popen.wait(timeout=harness.TOOL_TIMEOUT)
                    self.assertEqual(saver.wait(timeout=5), 1, saver.stderr)
                    lines = saver.stderr.splitlines()
                    self.assertEqual(len(lines), 1, saver.stderr)
                    self.assertRegex(lines[0], f"^tovarin: (the host's window {host.id:#x} is gone|"
                                               f"XSCREENSAVER_WINDOW=\"{host.id:#x}\" names no window)")
                    self.assertEqual(saver.stdout, "")

    # An unmapped window stays unmapped: mapping is the host's. The saver
    # runs on meanwhile, and its frames show once the host maps the window.
    def test_unmapped_window_is_left_to_the_host(self):
        with harness.XServer() as x, ForeignHost(x, "320x240+0+0", "--unmapped") as host:
            saver = self.start_saver(x, host)
            time.sleep(SETTLE)
            self.assertTrue(saver.running(), saver.stderr)
            self.assertIn("Map State: IsUnMapped", x.tool("xwininfo", "-id", hex(host.id)))
            self.assertEqual(host.reports("map", "configure"), [])
            host.map()
            host.wait_for_damage(3, program=saver)
            self.assertEqual(harness.process_state(saver.popen.pid) in ("R", "S"), True)
            self.assert_ended_by_sigterm(saver)


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The saver follows the area it draws on while it runs: the X screen under
its own window changed with RandR (a new size, monitors set and deleted,
another primary monitor), and a host's window resized. After each change
the whole new area is the saver's (no pixel of the desktop shows) and the
model is drawn in the middle of the new client area.

The model starts in the middle of the scene and roams from there, so where
the middle is drawn is seen on the first frames only: the saver is stopped
(SIGSTOP) a few frames after its start, the change is made while it stands,
and it is let go for a few frames more (SIGCONT) and stopped again."""
import os
import signal
import time
import unittest

import harness
from harness import DESKTOP, paint_root
from harness.foreign_host import ForeignHost, suspend

# The host window's colour (foreign_host.cpp), which no frame of the saver has.
HOST_BACKGROUND = (0x33, 0x66, 0x99)
# The largest screen of the tests; Xvfb's screen never grows beyond the size
# it starts with, so it starts with this one.
LARGE = (1920, 1080)
# A small mode that the tests add to Xvfb's one output (a modeline of cvt's).
SMALL = ("640x480", "23.75 640 664 720 800 480 483 487 500 -hsync +vsync")
# How long a change may take to be followed: a pump comes every 50 ms.
FOLLOW = 10.0


def add_small_mode(x):
    """Gives Xvfb's output the small mode beside its own large one."""
    name, modeline = SMALL
    x.tool("xrandr", "--newmode", name, *modeline.split())
    x.tool("xrandr", "--addmode", "screen", name)


def set_mode(x, name):
    """Sets the output's mode, and with it the screen's size."""
    x.tool("xrandr", "--output", "screen", "--mode", name)


def colours(pixels, left, top, width, height, step=5):
    """The colours of a rectangle of the screen, every step-th pixel of every
    step-th row, as {(x, y): (r, g, b)}."""
    screen_width, _height, rgb = pixels
    found = {}
    for y in range(top, top + height, step):
        for px in range(left, left + width, step):
            i = (y * screen_width + px) * 3
            found[(px, y)] = tuple(rgb[i:i + 3])
    return found


def is_model(rgb):
    """True for the model's colours: the blue octahedron, the red cube, the
    orange spheres, the green cube; not black, the saver's grey, the
    desktop's green or the host's background."""
    r, g, b = rgb
    if rgb in (DESKTOP, HOST_BACKGROUND, (200, 200, 200)):
        return False
    return (b > 40 and b > r + 20 and b > g + 10) or (r > 120 and r > b + 60) or (g > 120 and g > r + 40)


def model_points(found):
    """Where the model shows among the colours found."""
    return [point for point, rgb in found.items() if is_model(rgb)]


def centre(points):
    """The middle of the points, as (x, y)."""
    return sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)


def saver_window(x, program):
    """The saver's own window as it is now."""
    return x.wait_for_window("Form1", program=program)


def size_of(x, program):
    """The saver's own window's size now, as (width, height)."""
    window = saver_window(x, program)
    return window.width, window.height


def run_frames(saver, frames, count, timeout=FOLLOW):
    """Lets the saver run (goes on from a stop) for `count` more frames,
    then stops it again: until `count` more changes of its window's pixels
    have come, as `frames()` counts them, and `count` frames' time has
    passed (the background that a grown window shows at once changes its
    pixels too). A frame in flight has landed when this returns."""
    start, began = frames(), time.monotonic()
    if harness.process_state(saver.popen.pid) == "T":
        os.kill(saver.popen.pid, signal.SIGCONT)
    harness.wait_until(lambda: frames() - start >= count and time.monotonic() - began >= count * 0.05, timeout,
                       f"{count} frames", interval=0.005)
    suspend(saver)
    time.sleep(0.2)


def go_on(saver):
    """Lets a stopped saver run on."""
    os.kill(saver.popen.pid, signal.SIGCONT)


def own_frames(counter):
    """The frames counted on the saver's own window, read as they come."""
    def frames():
        return counter.poll(0.005)
    return frames


class ScreenSize(unittest.TestCase):
    # The screen grows from 640x480 to 1920x1080 under the running saver (a
    # laptop docked, a monitor switched on): the saver's window covers the
    # new screen, no pixel of the desktop shows, and the model is drawn in
    # the middle of the new screen, beyond the old 640x480 corner. Shrunk
    # back, the window is 640x480 again and the model still on the screen.
    # The pointer stays still all the while, so the saver runs on.
    def test_follows_the_screen_as_it_grows_and_shrinks(self):
        width, height = LARGE
        with harness.XServer(screens=(LARGE,)) as x:
            add_small_mode(x)
            set_mode(x, SMALL[0])
            paint_root(x, DESKTOP)
            x.move_pointer(100, 100)
            saver = x.start(harness.BINARY, "/s")
            window = saver_window(x, saver)
            self.assertEqual((window.width, window.height), (640, 480))
            counter = x.frame_counter(window)
            try:
                run_frames(saver, own_frames(counter), 2)
                self.assertTrue(model_points(colours(x.pixels(), 0, 0, 640, 480)), "the model on the small screen")
                set_mode(x, "1920x1080")
                run_frames(saver, own_frames(counter), 3)
            finally:
                counter.close()
            self.assertEqual(size_of(x, saver), LARGE)
            found = colours(x.pixels(), 0, 0, width, height)
            x.screenshot(f"{harness.OUTPUT_DIR}/screen-grown.png")
            self.assertNotIn(DESKTOP, found.values())
            model = model_points(found)
            self.assertTrue([p for p in model if p[0] >= 640 or p[1] >= 480], "the model beyond the old corner")
            cx, cy = centre(model)
            self.assertLess(abs(cx - width / 2), width / 4, (cx, cy))
            self.assertLess(abs(cy - height / 2), height / 4, (cx, cy))
            go_on(saver)
            for _look in range(4):
                self.assertNotIn(DESKTOP, colours(x.pixels(), 0, 0, width, height).values())
                time.sleep(0.1)

            set_mode(x, SMALL[0])
            harness.wait_until(lambda: size_of(x, saver) == (640, 480), FOLLOW,
                               "the saver's window to fit the small screen again")

            def drawn_small():
                found = colours(x.pixels(), 0, 0, 640, 480)
                return DESKTOP not in found.values() and model_points(found)
            harness.wait_until(drawn_small, FOLLOW, "the model on the small screen again")
            x.screenshot(f"{harness.OUTPUT_DIR}/screen-shrunk.png")
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


class Monitors(unittest.TestCase):
    # Monitors set and deleted with RandR 1.5 while the saver runs: the model
    # moves to the new primary monitor, drawn in its middle, and the others
    # are black; another monitor made primary takes the model; with the
    # monitors deleted again the model is back in the middle of the whole
    # screen.
    def test_moves_to_the_new_primary_monitor(self):
        width, height = LARGE
        whole = (0, 0, width, height)
        left, right = (0, 0, width // 2, height), (width // 2, 0, width // 2, height)

        def monitor(x, name, rect, primary=False):
            """Sets a monitor by hand, of no output, primary if asked."""
            mx, my, mw, mh = rect
            x.tool("xrandr", "--setmonitor", ("*" if primary else "") + name, f"{mw}/254x{mh}/286+{mx}+{my}", "none")

        def check(x, on, black, name):
            """The model drawn about the middle of `on` (across; it roams up
            and down faster), and `black` all black."""
            shot = x.pixels()
            x.screenshot(f"{harness.OUTPUT_DIR}/monitors-{name}.png")
            model = model_points(colours(shot, *on))
            self.assertTrue(model, f"the model on {name}")
            cx, _cy = centre(model)
            self.assertLess(abs(cx - (on[0] + on[2] / 2)), on[2] / 4, (name, cx))
            if black:
                self.assertEqual(set(colours(shot, *black).values()), {(0, 0, 0)}, f"beside {name}")
            self.assertNotIn(DESKTOP, colours(shot, *whole).values())

        with harness.XServer(screens=(LARGE,)) as x:
            paint_root(x, DESKTOP)
            x.move_pointer(100, 100)
            saver = x.start(harness.BINARY, "/s")
            counter = x.frame_counter(saver_window(x, saver))
            try:
                frames = own_frames(counter)
                run_frames(saver, frames, 2)
                check(x, whole, None, "whole-screen")
                monitor(x, "left", left)
                monitor(x, "right", right, primary=True)
                run_frames(saver, frames, 3)
                check(x, right, left, "right")
                x.tool("xrandr", "--delmonitor", "left")
                monitor(x, "left", left, primary=True)
                run_frames(saver, frames, 3)
                check(x, left, right, "left")
                x.tool("xrandr", "--delmonitor", "left")
                x.tool("xrandr", "--delmonitor", "right")
                run_frames(saver, frames, 3)
                check(x, whole, None, "whole-screen-again")
            finally:
                counter.close()
            go_on(saver)
            time.sleep(0.3)
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


class HostWindowSize(unittest.TestCase):
    # A host's window resized under the saver from 320x240 to 1600x900 (a
    # settings preview made larger, XScreenSaver's window after a new
    # resolution): the saver draws at the new size, the model in the middle
    # of the window and so outside the old 320x240 corner at its lower left.
    def test_follows_the_host_windows_size(self):
        with harness.XServer(screens=(LARGE,)) as x, ForeignHost(x, "320x240+40+30") as host:
            saver = x.start(harness.BINARY, "--root", env=host.saver_env())

            def frames():
                return len(host.damage_times())
            run_frames(saver, frames, 2)
            x.tool("xdotool", "windowsize", hex(host.id), "1600", "900")
            harness.wait_until(lambda: "configure 1600x900+40+30" in host.reports("configure"),
                               what="the host's window resized")
            run_frames(saver, frames, 3)
            found = colours(x.pixels(), host.x, host.y, 1600, 900)
            x.screenshot(f"{harness.OUTPUT_DIR}/host-resized.png")
            self.assertNotIn(HOST_BACKGROUND, found.values(), "the frame covers the window")
            model = model_points(found)
            old_corner = (host.x, host.y + 900 - 240, 320, 240)
            outside = [p for p in model if not (old_corner[0] <= p[0] < old_corner[0] + old_corner[2]
                                                and old_corner[1] <= p[1] < old_corner[1] + old_corner[3])]
            self.assertTrue(outside, "the model outside the old corner")
            cx, cy = centre(model)
            self.assertLess(abs(cx - (host.x + 800)), 400, (cx, cy))
            self.assertLess(abs(cy - (host.y + 450)), 225, (cx, cy))
            go_on(saver)
            saver.popen.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)


if __name__ == "__main__":
    harness.main()

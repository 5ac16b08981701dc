#!/usr/bin/python3
"""The saver among other programs on a desktop: several monitors, a second X
screen, a screen locker's keyboard grab, a window that takes the focus, and
a window moved under a pointer that stays still."""
import shutil
import time
import unittest

from Xlib import X

import harness
from harness import DESKTOP, paint_root, region
from harness.foreign_host import ForeignHost

# How long a saver that should keep running is watched: many frames' worth.
SETTLE = 1.5


def start_saver(test, x, pointer=(300, 300), *args, env=None):
    """Puts the pointer somewhere known, starts the saver and waits for its
    window and for the keyboard focus on it."""
    x.move_pointer(*pointer)
    program = x.start(harness.BINARY, *(args or ("/s",)), env=env)
    window = x.wait_for_window("Form1", program=program)
    harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
    return program, window


def key_arrives(connection, timeout=5.0):
    """True when a key press reaches a window of this connection in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while connection.pending_events():
            if connection.next_event().type == X.KeyPress:
                return True
        time.sleep(0.02)
    return False


class SeveralMonitors(unittest.TestCase):
    # By hand on two monitors the saver's one window covers both from its
    # first frame on: the model is drawn on the primary monitor (the first
    # head), the other one is black, and the desktop shows on neither. The
    # pointer over the second head counts by the same rule. (The pointer
    # starts near the heads' border: Xephyr moves a pointer that waits on its
    # second head when a window is mapped.)
    def test_covers_both_heads_and_draws_on_the_primary(self):
        with harness.TwoHeads() as x:
            paint_root(x, DESKTOP)
            left, right = harness.TwoHeads.HEADS
            program, window = start_saver(self, x, pointer=(790, 300))
            self.assertEqual((window.x, window.y, window.width, window.height), (0, 0, 1600, 600))
            drawn_on_primary = False
            for _shot in range(12):
                shot = x.pixels()
                self.assertNotIn(DESKTOP, set(region(shot, *left)) | set(region(shot, *right)))
                self.assertLessEqual(set(region(shot, *right)), {(0, 0, 0), (200, 200, 200)},
                                     "the second head is black (grey before the first frame)")
                drawn_on_primary = drawn_on_primary or len(set(region(shot, *left))) > 2
                time.sleep(0.1)
            self.assertTrue(drawn_on_primary, "the model on the primary head")
            x.screenshot(f"{harness.OUTPUT_DIR}/two_heads.png")
            x.move_pointer(805, 320)
            x.move_pointer(820, 330)
            time.sleep(SETTLE)
            self.assertTrue(program.running(), "30 pixels over the second head ended the saver")
            x.move_pointer(821, 300)
            self.assertEqual(program.wait(), 0, program.stderr)

    # The about box on two monitors stands on the primary one, not across
    # the border between the two.
    def test_about_box_on_the_primary_head(self):
        with harness.TwoHeads() as x:
            about = x.start(harness.BINARY, "/c")
            box = x.wait_for_box(program=about)
            left = harness.TwoHeads.HEADS[0]
            self.assertGreaterEqual(box.x, left[0])
            self.assertLessEqual(box.x + box.width, left[0] + left[2], box)
            x.click_box_button(box)
            self.assertEqual(about.wait(), 0, about.stderr)

    # DISPLAY names the second X screen of a display: the saver covers that
    # screen and draws there, and in a host's window on that screen it draws
    # too.
    def test_runs_on_the_screen_that_display_names(self):
        with harness.XServer(screens=((640, 480), (800, 600))) as x:
            second = x.on_screen(1)
            program, window = start_saver(self, second)
            self.assertEqual((window.x, window.y, window.width, window.height), (0, 0, 800, 600))
            self.assertEqual([w.name for w in x.mapped_windows()], [], "nothing on the first screen")
            harness.wait_until(lambda: len(set(region(second.pixels(), 0, 0, 800, 600))) > 2,
                               what="the model drawn on the second screen")
            second.key("a")
            self.assertEqual(program.wait(), 0, program.stderr)
            with ForeignHost(second, "320x240+40+30") as host:
                saver = second.start(harness.BINARY, "--root", env=host.saver_env())
                host.wait_for_damage(3, program=saver)
                self.assertEqual(saver.stderr if not saver.running() else "", "")
                saver.kill()


class Focus(unittest.TestCase):
    # A screen locker grabs the keyboard and moves the focus to its own
    # window: the saver leaves both alone, so every key goes to the locker
    # and none ends the saver. Once the grab is let go the saver takes the
    # focus back, and a key ends it.
    def test_leaves_a_lockers_grab_alone(self):
        with harness.XServer() as x:
            program, window = start_saver(self, x)
            locker_connection = harness.connect(x.display)
            try:
                root = locker_connection.screen().root
                locker = root.create_window(0, 0, 200, 100, 0, X.CopyFromParent, override_redirect=True,
                                            event_mask=X.KeyPressMask)
                locker.map()
                locker_connection.sync()
                self.assertEqual(locker.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime),
                                 X.GrabSuccess, "the saver holds no keyboard grab")
                locker.set_input_focus(X.RevertToParent, X.CurrentTime)
                locker_connection.sync()
                time.sleep(SETTLE)
                self.assertEqual(x.focus(), locker.id, "the saver took the focus from the locker")
                x.key("a")
                self.assertTrue(key_arrives(locker_connection), "the key reached the locker")
                time.sleep(0.3)
                self.assertTrue(program.running(), "a key the locker took ended the saver")
                locker_connection.ungrab_keyboard(X.CurrentTime)
                locker.destroy()
                locker_connection.sync()
            finally:
                locker_connection.close()
            harness.wait_until(lambda: x.focus() == window.id, what="the saver to take the focus back")
            x.key("a")
            self.assertEqual(program.wait(), 0, program.stderr)

    # A window that another client maps and focuses, with no grab, does not
    # keep the focus: the saver takes it back (raised), and the next key
    # ends the saver.
    def test_takes_the_focus_back_from_another_window(self):
        with harness.XServer() as x:
            program, window = start_saver(self, x)
            other_connection = harness.connect(x.display)
            try:
                other = other_connection.screen().root.create_window(10, 10, 100, 100, 0, X.CopyFromParent,
                                                                     event_mask=X.KeyPressMask)
                other.map()
                other_connection.sync()
                other.set_input_focus(X.RevertToParent, X.CurrentTime)
                other_connection.sync()
                harness.wait_until(lambda: x.focus() == window.id, what="the saver to take the focus back")
                # xwininfo lists the root's children top-most first.
                stacking = [w.id for w in x.windows() if x.viewable(w)]
                self.assertEqual(stacking[0] if stacking else None, window.id, "the saver's window on top")
                x.key("a")
                self.assertEqual(program.wait(), 0, program.stderr)
                self.assertFalse(key_arrives(other_connection, timeout=0.5), "a key reached the other window")
            finally:
                other_connection.close()


class StillPointer(unittest.TestCase):
    # The saver's window moved under a pointer that stays where it is (as a
    # window manager moves a window it has just mapped) is no pointer move:
    # a step of one pixel afterwards keeps the saver running, and the 30 and
    # 31 pixel rule then holds as before, measured on the screen.
    def test_window_moved_under_a_still_pointer(self):
        with harness.XServer() as x:
            program, window = start_saver(self, x, pointer=(300, 300))
            time.sleep(0.3)
            x.tool("xdotool", "windowmove", str(window.id), "32", "32")
            harness.wait_until(lambda: x.windows()[0].x == 32 or any(w.id == window.id and w.x == 32
                                                                       for w in x.windows()),
                               what="the window to move")
            x.move_pointer(301, 301)
            time.sleep(SETTLE)
            self.assertTrue(program.running(), program.stderr if not program.running() else "")
            x.move_pointer(330, 270)
            time.sleep(SETTLE)
            self.assertTrue(program.running(), program.stderr if not program.running() else "")
            x.move_pointer(300, 331)
            self.assertEqual(program.wait(), 0, program.stderr)



class Wayland(unittest.TestCase):
    # On a Wayland desktop (weston) with X11 forced (TOVARIN_BACKEND=x11, as
    # harness.WestonXwayland sets it) the saver runs through Xwayland: a window
    # that the compositor maps and places is no pointer move, also for the
    # saver that makes weston start Xwayland; keys made on the desktop
    # reach it, and the 30 and 31 pixel rule holds. (Weston's X11 back end
    # moves its pointer by the outer pointer's steps.)
    def test_runs_under_xwayland(self):
        if shutil.which("weston") is None or shutil.which("Xwayland") is None:
            self.skipTest("weston or Xwayland is not installed")
        with harness.WestonXwayland() as desktop:
            for _start in range(3):
                desktop.outer.move_pointer(300, 300)
                program = desktop.start(harness.BINARY, "/s")
                harness.wait_until(lambda: program.running() is False or "Form1" in [
                    window.name for window in desktop.windows()], what="the saver's window")
                time.sleep(SETTLE)
                if not program.running():
                    self.fail(f"ended on its own with {program.wait()}: {program.stderr}")
                desktop.outer.key("a")
                self.assertEqual(program.wait(), 0, program.stderr)
            # Weston's pointer to the middle of its output, well away from
            # its edges, where a step would be cut short: to the far corner
            # and back to the near one (it stops at both edges), then inside.
            for corner in ((799, 599), (0, 0), (400, 300)):
                desktop.outer.move_pointer(*corner)
            program = desktop.start(harness.BINARY, "/s")
            time.sleep(SETTLE)
            # The saver's reference point is where Xwayland has the pointer
            # now, if the saver was told of it, or else the first position
            # after it: every position below is within 30 pixels of both,
            # and the last one more than 30 from both.
            px, py = xwayland_pointer(desktop)

            def to(dx, dy):
                """Moves weston's pointer to (px + dx, py + dy) on Xwayland."""
                ox, oy = desktop.outer.pointer()
                wx, wy = xwayland_pointer(desktop)
                desktop.outer.move_pointer(ox + px + dx - wx, oy + py + dy - wy)
                harness.wait_until(lambda: xwayland_pointer(desktop) == (px + dx, py + dy),
                                   what=f"the pointer at {px + dx}, {py + dy} on Xwayland")
            for dx, dy in ((10, 10), (30, 30), (20, 10), (-20, -20), (10, 10)):
                to(dx, dy)
            time.sleep(SETTLE)
            self.assertTrue(program.running(), "30 pixels ended the saver")
            to(41, 10)
            self.assertEqual(program.wait(), 0, program.stderr)


def xwayland_pointer(desktop):
    """Where Xwayland has the pointer."""
    values = dict(line.split("=", 1) for line in desktop.tool("xdotool", "getmouselocation", "--shell").split())
    return int(values["X"]), int(values["Y"])

if __name__ == "__main__":
    harness.main()

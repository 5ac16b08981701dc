#!/usr/bin/python3
"""The saver's one X error path and its hold on its place, on a real X
server: a server whose GLX the client cannot use (no client driver, no
indirect GLX) is a missing OpenGL, told by the failure box (under a host by
one line and exit code 1), never by Xlib's report; another client that
destroys or reparents the saver's window ends it with one line and exit code
1; one that moves or resizes it, or maps a window over it, finds it back over
the whole screen and on top within a second; and while another client holds
the keyboard and pointer grabs, a move beyond the pointer rule or a key
pressed still ends the saver."""
import os
import time
import unittest

from Xlib import X

import harness
from harness.foreign_host import ForeignHost
from test_faults import start_drawing_saver

# How soon the saver must have answered, as measured here.
PROMPT = 1.0
# How long a saver is watched to see that it keeps running.
SETTLE = 1.0

# The environments in which Mesa's client side cannot make a context. Mesa's
# software loader loses memory of its own when the driver it is asked for does
# not exist, which a sanitizer build's leak check would report as the
# saver's: that case runs without the check.
NO_CLIENT_GL = [("no client driver", {"LIBGL_DRIVERS_PATH": "/nonexistent"}),
                ("indirect GLX, which the server refuses", {"LIBGL_ALWAYS_INDIRECT": "1"}),
                ("a driver that does not exist", {"GALLIUM_DRIVER": "nonexistent", "ASAN_OPTIONS": ":".join(
                    part for part in (os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0") if part)})]


def own_lines(stderr):
    """The lines of standard error that are not Mesa's own (a driver that
    cannot be loaded is told by Mesa itself, in a line of its own), after
    checking that none is Xlib's report of a failed request."""
    lines = stderr.splitlines()
    assert not any("X Error of failed request" in line or "Major opcode" in line for line in lines), stderr
    return [line for line in lines if not line.startswith("libGL error: ")]


def start_saver(test, x, pointer=(300, 300)):
    """Puts the pointer somewhere known, starts the saver and waits for its
    window to draw frames and have the keyboard focus."""
    x.move_pointer(*pointer)
    saver = start_drawing_saver(test, x)
    window = x.wait_for_window("Form1", program=saver)
    harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
    return saver, window


def geometry(connection, window_id):
    """Where a window stands on the screen, and its size."""
    window = connection.create_resource_object("window", window_id)
    g = window.get_geometry()
    return g.x, g.y, g.width, g.height


def top_window(connection):
    """The top-most viewable child of the root."""
    for child in reversed(connection.screen().root.query_tree().children):
        try:
            if child.get_attributes().map_state == X.IsViewable:
                return child.id
        except Exception:  # it has gone meanwhile
            continue
    return None


class MissingClientOpenGl(unittest.TestCase):
    # Without a client driver (or with indirect GLX, which the server does
    # not allow) the saver shows the failure box, never its window, and ends
    # with 0 once OK is clicked; nothing of Xlib's report is written, and
    # nothing of the saver's own but the box.
    def test_failure_box(self):
        for what, env in NO_CLIENT_GL:
            with self.subTest(what), harness.XServer() as x:
                watcher = x.map_watcher()
                program = x.start(harness.BINARY, "/s", env=dict(x.env, **env))
                box = x.wait_for_box(program=program)
                self.assertEqual(len(x.text_lines(box)), 1)
                self.assertEqual([w.name for w in x.mapped_windows()], ["Tovarin"])
                x.click_box_button(box)
                self.assertEqual(program.wait(), 0, program.stderr)
                self.assertEqual(program.stdout, "")
                self.assertEqual(own_lines(program.stderr), [])
                self.assertEqual(watcher.mapped(), [box.id])
                watcher.close()

    # Under a host the same is one line, the box's text, and exit code 1.
    def test_one_line_under_a_host(self):
        for what, env in NO_CLIENT_GL:
            with self.subTest(what), harness.XServer() as x, ForeignHost(x, "320x240+0+0") as host:
                saver = x.start(harness.BINARY, "--root", env=dict(host.saver_env(), **env))
                self.assertEqual(saver.wait(timeout=10), 1, saver.stderr)
                self.assertEqual(own_lines(saver.stderr), ["ChoosePixelFormat 失敗！"])
                self.assertEqual(saver.stdout, "")


class WindowTakenAway(unittest.TestCase):
    # Another client destroys the saver's window, or reparents it into a
    # window of its own: the saver ends within a second with one line that
    # says so and exit code 1.
    def test_destroyed_or_reparented(self):
        for how in ("destroyed", "reparented"):
            with self.subTest(how), harness.XServer() as x:
                saver, window = start_saver(self, x)
                other = harness.connect(x.display)
                try:
                    target = other.create_resource_object("window", window.id)
                    if how == "destroyed":
                        target.destroy()
                    else:
                        parent = harness.simple_window(other, 300, 200)
                        target.reparent(parent, 10, 10)
                    harness.sync(other)
                    done = time.monotonic()
                    code = saver.wait()
                    self.assertLess(time.monotonic() - done, PROMPT)
                finally:
                    other.close()
                self.assertEqual(code, 1, saver.stderr)
                self.assertEqual(saver.stderr.splitlines(),
                                 [f"tovarin: the saver's window {hex(window.id)} was {how} by another client"])


class HoldsItsPlace(unittest.TestCase):
    # Another client moves and resizes the saver's window (to 200x200 at
    # 500,400): within a second it covers the whole screen again, and a move
    # of the pointer beyond the rule still ends it.
    def test_moved_and_resized_covers_the_screen_again(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            other = harness.connect(x.display)
            try:
                other.create_resource_object("window", window.id).configure(x=500, y=400, width=200, height=200)
                harness.sync(other)
                harness.wait_until(lambda: geometry(other, window.id) == (0, 0, *harness.SCREEN), timeout=PROMPT,
                                   what="the window to cover the screen again")
            finally:
                other.close()
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            x.move_pointer(331, 300)
            self.assertEqual(saver.wait(), 0, saver.stderr)

    # A window mapped over the saver's (an override-redirect notification, a
    # plain window), or raised above it later: within a second the saver's
    # window is on top again.
    def test_on_top_again(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            other = harness.connect(x.display)
            try:
                for override in (True, False):
                    with self.subTest(override_redirect=override):
                        notice = other.screen().root.create_window(20, 20, 200, 80, 0, X.CopyFromParent,
                                                                   override_redirect=override)
                        notice.map()
                        harness.sync(other)
                        harness.wait_until(lambda: top_window(other) == window.id, timeout=PROMPT,
                                           what="the saver's window on top again")
                        notice.configure(stack_mode=X.Above)
                        harness.sync(other)
                        harness.wait_until(lambda: top_window(other) == window.id, timeout=PROMPT,
                                           what="the saver's window on top after a raise")
                        notice.destroy()
                        harness.sync(other)
            finally:
                other.close()
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)

    # A client that holds the keyboard grab (a locker) keeps its window on
    # top: the saver does not raise itself over it. The locker takes the
    # keyboard first and then shows its window, as a locker does: a window
    # shown before any grab is one that the saver covers again
    # (test_on_top_again), and may have covered before the grab came.
    def test_never_above_a_lockers_grab(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            locker_connection = harness.connect(x.display)
            try:
                root = locker_connection.screen().root
                self.assertEqual(root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime),
                                 X.GrabSuccess)
                harness.sync(locker_connection)
                locker = root.create_window(0, 0, 300, 200, 0, X.CopyFromParent, override_redirect=True,
                                            event_mask=X.KeyPressMask)
                locker.map()
                harness.sync(locker_connection)
                time.sleep(SETTLE)
                self.assertEqual(top_window(locker_connection), locker.id, "the saver rose above the locker")
                locker_connection.ungrab_keyboard(X.CurrentTime)
                harness.sync(locker_connection)
            finally:
                locker_connection.close()
            saver.kill()


class ForeignGrabs(unittest.TestCase):
    # Another client (a frozen program's menu or drag) holds the keyboard and
    # pointer grabs before the saver starts: the saver maps and covers the
    # screen, a move within the rule keeps it running, and a move of 31
    # pixels ends it within a second; so does a key pressed while the grab
    # lasts, but not one that was already held when the saver started.
    def test_move_or_key_ends_the_saver_under_foreign_grabs(self):
        for ending in ("move", "key"):
            with self.subTest(ending), harness.XServer() as x:
                x.move_pointer(300, 300)
                grabber_connection = harness.connect(x.display)
                try:
                    root = grabber_connection.screen().root
                    menu = root.create_window(0, 0, 100, 100, 0, X.CopyFromParent, override_redirect=True,
                                              event_mask=X.KeyPressMask | X.PointerMotionMask)
                    menu.map()
                    harness.sync(grabber_connection)
                    self.assertEqual(menu.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime),
                                     X.GrabSuccess)
                    self.assertEqual(menu.grab_pointer(False, X.PointerMotionMask, X.GrabModeAsync,
                                                       X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime),
                                     X.GrabSuccess)
                    harness.sync(grabber_connection)
                    x.tool("xdotool", "keydown", "Shift_L")  # held before the saver starts
                    saver = x.start(harness.BINARY, "/s")
                    window = x.wait_for_window("Form1", program=saver)
                    self.assertEqual((window.x, window.y, window.width, window.height), (0, 0, *harness.SCREEN))
                    time.sleep(SETTLE)
                    x.move_pointer(320, 280)
                    time.sleep(SETTLE)
                    self.assertTrue(saver.running(), "a held key or a move within the rule ended the saver")
                    done = time.monotonic()
                    if ending == "move":
                        x.move_pointer(331, 300)
                    else:
                        x.tool("xdotool", "keydown", "a")
                    code = saver.wait()
                    self.assertLess(time.monotonic() - done, PROMPT)
                    x.tool("xdotool", "keyup", "a", "Shift_L")
                    self.assertEqual(code, 0, saver.stderr)
                    grabber_connection.ungrab_keyboard(X.CurrentTime)
                    grabber_connection.ungrab_pointer(X.CurrentTime)
                    harness.sync(grabber_connection)
                finally:
                    grabber_connection.close()


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The saver window on a real X server, with and without a window manager:
it covers the whole screen, has no border and no task-bar entry, hides the
pointer, keeps the keyboard focus without grabbing the keyboard, and ends on
a key, on a pointer move of more than 30 pixels along an axis, when it is
closed, or when another client unmaps it; a click alone does nothing."""
import shutil
import time
import unittest

import harness

# Where the pointer waits while the saver starts, so that its first position
# (when the window appears under it) is known.
START = (300, 300)
# How long a saver that should keep running is watched: many frames' worth.
SETTLE = 1.5
# How soon the saver must be gone after an event that ends it.
PROMPT = 1.0


class SaverWindow(unittest.TestCase):
    def start_saver(self, x, *args):
        """Puts the pointer at START, starts the saver, waits for its window."""
        x.move_pointer(*START)
        program = x.start(harness.BINARY, *(args or ("/s",)))
        window = x.wait_for_window("Form1", program=program)
        return program, window

    def assert_keeps_running(self, program):
        time.sleep(SETTLE)
        self.assertTrue(program.running(), f"ended early: {program.stderr if not program.running() else ''}")

    def assert_ends(self, program):
        self.assertEqual(program.wait(), 0, program.stderr)

    # The window covers the whole screen, passes the window manager by, is
    # borderless, has no task-bar entry, and is the only window the saver
    # shows.
    def test_window_covers_the_screen(self):
        with harness.XServer() as x:
            # A window manager would have made the atom of the border hints.
            x.intern_atom("_MOTIF_WM_HINTS")
            program, window = self.start_saver(x)
            self.assertEqual((window.x, window.y, window.width, window.height), (0, 0, *harness.SCREEN))
            self.assertTrue(x.override_redirect(window))
            state = x.window_property(window, "_NET_WM_STATE")
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
            # The Motif hints: flags with decorations (2), and no decorations.
            hints = x.window_property(window, "_MOTIF_WM_HINTS")
            values = [int(v, 0) for v in hints.split("=", 1)[1].replace(",", " ").split()]
            self.assertTrue(values[0] & 2, hints)
            self.assertEqual(values[2], 0, hints)
            self.assertEqual([w.name for w in x.mapped_windows()], ["Form1"])
            self.assert_keeps_running(program)
            x.key("a")
            self.assert_ends(program)
            self.assertEqual(x.mapped_windows("Form1"), [])

    # Under a window manager with a panel (IceWM's task bar along the bottom)
    # the saver covers the panel, stays where it was made, asks for no
    # task-bar entry, and has the keyboard focus.
    def test_covers_the_panel_of_a_window_manager(self):
        if shutil.which("icewm") is None:
            self.skipTest("IceWM is not installed")
        with harness.XServer() as x:
            x.start("icewm")
            panel = x.wait_for_window("TaskBarFrame")
            width = harness.SCREEN[0]

            def band():
                """The panel's pixels on the screen now, every third of each row."""
                rgb = x.pixels()[2]
                return [rgb[i:i + 3] for y in range(panel.y, panel.y + panel.height)
                        for i in range((y * width + panel.x) * 3, (y * width + panel.x + panel.width) * 3, 9)]

            def panel_drawn():
                shown = band()
                return shown if sum(p != b"\0\0\0" for p in shown) > len(shown) // 2 else None
            before = harness.wait_until(panel_drawn, what="the task bar to draw", interval=0.5)

            program, window = self.start_saver(x)
            self.assertEqual((window.x, window.y, window.width, window.height), (0, 0, *harness.SCREEN))
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", x.window_property(window, "_NET_WM_STATE"))
            harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")

            def panel_covered():
                return sum(a == b for a, b in zip(band(), before)) < len(before) // 2
            harness.wait_until(panel_covered, what="the panel to be covered", interval=0.5)
            self.assert_keeps_running(program)
            x.key("a")
            self.assert_ends(program)

    # A key ends the saver, a modifier pressed alone included.
    def test_any_key_ends(self):
        for key in ("a", "Return", "Shift_L", "Control_R", "Alt_L"):
            with self.subTest(key=key), harness.XServer() as x:
                program, _window = self.start_saver(x)
                x.key(key)
                self.assert_ends(program)

    # The pointer may wander 30 pixels from where it was first seen, along
    # each axis and on both at once; 31 ends the saver.
    def test_pointer_thirty_stays_thirty_one_ends(self):
        sx, sy = START
        for axis in ("x", "y"):
            with self.subTest(axis=axis), harness.XServer() as x:
                program, _window = self.start_saver(x)
                x.move_pointer(sx + 30, sy + 30)
                x.move_pointer(sx - 30, sy - 30)
                x.move_pointer(sx + 30 if axis == "x" else sx, sy + 30 if axis == "y" else sy)
                self.assert_keeps_running(program)
                x.move_pointer(sx + 31 if axis == "x" else sx, sy + 31 if axis == "y" else sy)
                self.assert_ends(program)

    # A click without movement does nothing; a key still ends the saver.
    def test_click_alone_does_nothing(self):
        with harness.XServer() as x:
            program, _window = self.start_saver(x)
            for button in (1, 3, 2):
                x.click(button=button)
            self.assert_keeps_running(program)
            x.key("space")
            self.assert_ends(program)

    # While the saver runs its window has the keyboard focus, but the saver
    # grabs no keyboard, so that a screen locker can take it; and the
    # pointer over it is invisible.
    def test_keeps_the_focus_without_a_grab_and_hides_the_pointer(self):
        with harness.XServer() as x:
            program, window = self.start_saver(x)
            harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
            for _check in range(5):
                self.assertFalse(x.keyboard_grabbed_by_another(), "the saver grabs the keyboard")
                time.sleep(0.1)
            self.assertTrue(program.running())
            width, height, argb = x.cursor_image()
            self.assertEqual((width, height), (32, 32))
            self.assertEqual([p for p in argb if p >> 24], [], "every pixel transparent")
            x.key("a")
            self.assert_ends(program)

    # A close sent from outside (WM_DELETE_WINDOW, as a window manager sends
    # it) to the saver's own window, which no window manager manages, is
    # another client's word only: the saver runs on, and a key ends it.
    def test_close_sent_by_another_client_counts_for_nothing(self):
        with harness.XServer() as x:
            program, window = self.start_saver(x)
            x.close_window(window)
            time.sleep(1.0)
            self.assertTrue(program.running(), "a sent close ended the saver")
            x.key("a")
            self.assert_ends(program)

    # A window unmapped by another client (not a close) is no longer seen and
    # no longer gets keys or the pointer: the saver ends within a second, as
    # for a close, and so leaves the next start free to run.
    def test_unmapped_by_another_client_ends(self):
        with harness.XServer() as x:
            program, window = self.start_saver(x)  # mapped: the saver is in its loop
            unmapped = time.monotonic()
            x.tool("xdotool", "windowunmap", str(window.id))
            self.assertEqual(program.wait(timeout=PROMPT), 0, program.stderr)
            self.assertLess(time.monotonic() - unmapped, PROMPT)
            self.assertEqual(program.stdout + program.stderr, "")
            again, _window = self.start_saver(x)
            self.assert_keeps_running(again)
            x.key("a")
            self.assert_ends(again)

    # The saver draws: the screen is no longer all one colour.
    def test_frames_reach_the_screen(self):
        with harness.XServer() as x:
            program, _window = self.start_saver(x)

            def drawn():
                _w, _h, rgb = x.pixels()
                return len(set(rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97))) > 1
            harness.wait_until(drawn, what="a drawn frame", interval=0.5)
            x.key("a")
            self.assert_ends(program)


if __name__ == "__main__":
    harness.main()

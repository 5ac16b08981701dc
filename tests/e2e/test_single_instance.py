#!/usr/bin/python3
"""One saver per user and display: while one runs, a second start with any
switch ends at once without showing anything, however DISPLAY spells the
display; an instance that was killed never blocks the next start; another
display is another scope."""
import os
import signal
import unittest

import harness


class SingleInstance(unittest.TestCase):
    # While a saver runs, a second start (/c, /s, no switch, /a) ends at once
    # with 0 and adds no window.
    def test_second_start_ends_at_once(self):
        with harness.XServer() as x:
            first = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=first)
            before = sorted(w.id for w in x.windows())
            for args in (["/c"], ["/s"], [], ["/a"], ["/p"]):
                with self.subTest(args=args):
                    second = x.start(harness.BINARY, *args)
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "")
                    self.assertEqual(sorted(w.id for w in x.windows()), before)
            self.assertTrue(first.running())
            x.key("a")
            self.assertEqual(first.wait(), 0, first.stderr)

    # The display spelled another way is the same X server: ":N.0", the
    # second screen's ":N.1", "unix:N.0", ":0N", and what Xlib also reads as
    # display N (": N", ":+N", "unix/:N", N + 2^32) all find the running saver.
    def test_every_spelling_of_the_display_is_one_scope(self):
        with harness.XServer() as x:
            first = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=first)
            number = x.display.lstrip(":")
            for spelling in (f":{number}.0", f":{number}.1", f"unix:{number}.0", f"unix:{number}", f":0{number}",
                             f": {number}", f":+{number}", f"unix/:{number}", f":{int(number) + 2**32}"):
                with self.subTest(display=spelling):
                    second = x.start(harness.BINARY, "/s", env=dict(x.env, DISPLAY=spelling))
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "")
                    self.assertEqual(len(x.mapped_windows("Form1")), 1)
            self.assertTrue(first.running())
            x.key("a")
            self.assertEqual(first.wait(), 0, first.stderr)

    # An about box that is open counts as a running instance too.
    def test_open_box_is_an_instance(self):
        with harness.XServer() as x:
            first = x.start(harness.BINARY, "/c")
            box = x.wait_for_box(program=first)
            second = x.start(harness.BINARY, "/s")
            self.assertEqual(second.wait(), 0, second.stderr)
            self.assertEqual(x.mapped_windows("Form1"), [])
            x.click_box_button(box)
            self.assertEqual(first.wait(), 0, first.stderr)

    # A saver killed with SIGKILL leaves nothing behind that blocks the next.
    def test_killed_instance_does_not_block(self):
        with harness.XServer() as x:
            first = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=first)
            os.kill(first.popen.pid, signal.SIGKILL)
            self.assertEqual(first.wait(), -signal.SIGKILL)
            harness.wait_until(lambda: not x.mapped_windows("Form1"), what="the killed window to go")
            second = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=second)
            x.key("a")
            self.assertEqual(second.wait(), 0, second.stderr)

    # Savers on two displays do not block each other.
    def test_two_displays_two_savers(self):
        with harness.XServer() as one, harness.XServer() as two:
            first = one.start(harness.BINARY, "/s")
            one.wait_for_window("Form1", program=first)
            second = two.start(harness.BINARY, "/s")
            two.wait_for_window("Form1", program=second)
            for x, program in ((one, first), (two, second)):
                x.key("a")
                self.assertEqual(program.wait(), 0, program.stderr)


if __name__ == "__main__":
    harness.main()

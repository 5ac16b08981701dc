#!/usr/bin/python3
"""The switches that show a message box or nothing, on a real X server: the
about box (/c and no switch), the password refusal (/a) and the preview that
ends at once (/p). Screenshots of the boxes are left in the output folder."""
import os
import time
import unittest

import harness


class MessageBoxes(unittest.TestCase):
    def show_box(self, x, *args):
        """Starts tovarin with the arguments and waits for its box."""
        program = x.start(harness.BINARY, *args)
        box = x.wait_for_box(program=program)
        return program, box

    def assert_centred(self, box):
        """The box stands in the middle of the screen across, and a third of
        the free height down, where SDL places its boxes."""
        width, height = harness.SCREEN
        self.assertLessEqual(abs(box.x + box.width / 2 - width / 2), 1, box)
        self.assertLessEqual(abs(box.y - (height - box.height) / 3), 1, box)

    def save(self, x, box, name):
        """Keeps a screenshot of the box, with some of the screen around it."""
        return x.screenshot(os.path.join(harness.OUTPUT_DIR, name), window=box, margin=16)

    # The about box, for /c and for no switch at all: centred, two lines of
    # text, and the program ends with 0 once OK is clicked.
    def test_about_box_ends_after_ok(self):
        for args in (["/c"], [], ["/C:123"]):
            with self.subTest(args=args), harness.XServer() as x:
                program, box = self.show_box(x, *args)
                self.assert_centred(box)
                lines = x.text_lines(box)
                self.assertEqual(len(lines), 2, lines)
                if args == ["/c"]:
                    self.save(x, box, "about-box.png")
                time.sleep(0.5)
                self.assertTrue(program.running(), "the box waits for the user")
                x.click_box_button(box)
                self.assertEqual(program.wait(), 0, program.stderr)
                self.assertEqual(program.stdout + program.stderr, "")
                self.assertEqual(x.mapped_windows("Tovarin"), [])

    # The password refusal: one line of Japanese text (wide: its glyphs are
    # drawn, not left out), and the program ends with 0 after OK.
    def test_password_refusal_ends_after_ok(self):
        with harness.XServer() as x:
            program, box = self.show_box(x, "/a")
            self.assert_centred(box)
            lines = x.text_lines(box)
            self.assertEqual(len(lines), 1, lines)
            top, bottom, left, right = lines[0]
            self.assertGreater(right - left, 200, "fifteen full-width characters")
            self.assertGreaterEqual(bottom - top, 10, "glyphs as tall as the font")
            self.save(x, box, "password-box.png")
            x.click_box_button(box)
            self.assertEqual(program.wait(), 0, program.stderr)
            self.assertEqual(program.stdout + program.stderr, "")

    # The Japanese text shows also when the user's locale is plain C.
    def test_password_refusal_in_the_c_locale(self):
        with harness.XServer() as x:
            env = dict(x.env, LC_ALL="C", LANG="C")
            program = x.start(harness.BINARY, "/a", env=env)
            box = x.wait_for_box(program=program)
            lines = x.text_lines(box)
            self.assertEqual(len(lines), 1, lines)
            self.assertGreater(lines[0][3] - lines[0][2], 200)
            x.click_box_button(box)
            self.assertEqual(program.wait(), 0, program.stderr)

    # The preview ends at once with 0 and never shows a window.
    def test_preview_ends_without_a_window(self):
        with harness.XServer() as x:
            before = {w.id for w in x.windows()}
            for args in (["/p"], ["/P", "123"]):
                program = x.start(harness.BINARY, *args)
                self.assertEqual(program.wait(), 0, program.stderr)
                self.assertEqual(program.stdout + program.stderr, "")
            self.assertEqual({w.id for w in x.windows()}, before)

    # A SIGTERM from the host ends the program also while its box is open,
    # and takes the box away with it.
    def test_terminate_while_the_box_is_open(self):
        with harness.XServer() as x:
            program, _box = self.show_box(x, "/c")
            program.popen.terminate()
            self.assertNotEqual(program.wait(), 0)
            harness.wait_until(lambda: not x.mapped_windows("Tovarin"), what="the box to go")


if __name__ == "__main__":
    harness.main()

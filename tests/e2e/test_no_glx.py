#!/usr/bin/python3
"""On an X server without OpenGL (GLX switched off) the saver cannot get a
surface: it tells so in a box, "ChoosePixelFormat 失敗！", never shows its
window, and ends with 0 once the box is dismissed. Where the box itself
cannot be shown, the text goes to standard error and the saver ends with 1:
the failure is never reported as success."""
import os
import time
import unittest

import harness


def without_leak_check(env):
    """The environment with a sanitizer build's leak check off: the check
    needs file descriptors of its own, which a test that takes them all away
    leaves it none of."""
    options = ":".join(part for part in (env.get("ASAN_OPTIONS", ""), "detect_leaks=0") if part)
    return dict(env, ASAN_OPTIONS=options)


class NoGlx(unittest.TestCase):
    # The failure box is the only window that shows; OK ends the program.
    def test_pixel_format_failure_box(self):
        with harness.XServer(extra_args=["-extension", "GLX"]) as x:
            program = x.start(harness.BINARY, "/s")
            box = x.wait_for_box(program=program)
            lines = x.text_lines(box)
            self.assertEqual(len(lines), 1, lines)
            x.screenshot(os.path.join(harness.OUTPUT_DIR, "pixel-format-box.png"), window=box, margin=16)
            time.sleep(0.5)
            self.assertEqual([w.name for w in x.mapped_windows()], ["Tovarin"])
            x.click_box_button(box)
            self.assertEqual(program.wait(), 0, program.stderr)
            self.assertEqual(x.mapped_windows(), [])

    # With no file descriptor left for the box's own (ulimit -n 7; the lock
    # holds its file and its folder open), the text and the reason go to
    # standard error, no window is ever mapped, and the exit code is 1,
    # within a second: for the pixel-format failure, and for the boxes of
    # the switches too, which then showed nothing.
    def test_box_that_cannot_be_shown(self):
        cases = [("/s", ["ChoosePixelFormat 失敗！"]), ("/c", ["Tovarin", "by Selbrik"]),
                 ("/a", ["パスワードには対応していません"])]
        with harness.XServer(extra_args=["-extension", "GLX"]) as x:
            for switch, text in cases:
                with self.subTest(switch=switch):
                    watcher = x.map_watcher()
                    started = time.monotonic()
                    program = x.start("sh", "-c", 'ulimit -n 7 && exec "$0" "$1"', harness.BINARY, switch,
                                      env=without_leak_check(x.env))
                    self.assertEqual(program.wait(), 1, program.stderr)
                    self.assertLess(time.monotonic() - started, 1.0)
                    lines = program.stderr.splitlines()
                    self.assertEqual(lines[:-1], text, lines)
                    self.assertIn("cannot show a message box", lines[-1])
                    self.assertEqual(program.stdout, "")
                    self.assertEqual(watcher.mapped(), [])
                    watcher.close()


if __name__ == "__main__":
    harness.main()

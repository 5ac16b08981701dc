#!/usr/bin/env python3
"""Without an X display: the switches that need one end with one line on
standard error that names the display, and a non-zero exit code; the
preview needs none and ends silently with 0."""
import os
import subprocess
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


if __name__ == "__main__":
    harness.main()

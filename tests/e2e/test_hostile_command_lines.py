#!/usr/bin/python3
"""The real binary under hostile command lines: a lone slash, a dash switch,
a megabyte of text, bytes that are not UTF-8, text in front of a switch.
Each does what its first two characters say (the saver, the about box, the
password refusal or a silent end) and none crashes: every run ends with 0
and says nothing on standard error, sanitizer builds included."""
import unittest

import harness

# The kernel takes at most 128 KiB (MAX_ARG_STRLEN, with its NUL) in one
# argument, so a megabyte comes as several, which the program joins with blanks.
ARGUMENT_MAX = 128 * 1024 - 1
MEGABYTE = 1024 * 1024


def megabyte(start):
    """About a megabyte of text that begins with `start`, in arguments the
    kernel accepts."""
    text = start + b"x" * (MEGABYTE - len(start))
    return [text[i:i + ARGUMENT_MAX] for i in range(0, len(text), ARGUMENT_MAX)]


# (what, arguments, what the program does)
CASES = [
    ("a lone slash", [b"/"], "saver"),
    ("a dash switch", [b"-s"], "saver"),
    ("text in front of a switch", [b"x/c"], "saver"),
    ("a switch with more after it", [b"/c:123"], "about"),
    ("an empty argument", [b""], "about"),
    ("a megabyte of text", megabyte(b"aa"), "saver"),
    ("a megabyte after /c", megabyte(b"/c"), "about"),
    ("a megabyte after /a", megabyte(b"/a"), "password"),
    ("bytes that are not UTF-8", [b"\xff\xfe"], "saver"),
    ("a UTF-8 sequence cut short", [b"\xc3"], "saver"),
    ("a slash and a stray byte", [b"/\x80"], "saver"),
    ("a full-width slash", ["／c".encode()], "saver"),
    ("/c and bytes that are not UTF-8", [b"/c\xff\xfe"], "about"),
    ("/p and an overlong form", [b"/p\xc0\xaf"], "silent"),
    ("/A and control bytes", [b"/A\x1b[2J\r\n"], "password"),
]


class HostileCommandLines(unittest.TestCase):
    def run_case(self, x, args, expected):
        """Starts tovarin with the arguments, checks what it shows, ends it
        the way a user would, and gives the program back."""
        program = x.start(harness.BINARY, *args)
        try:
            if expected == "saver":
                x.wait_for_window("Form1", program=program)
                self.assertEqual(x.mapped_windows("Tovarin"), [])
                x.key("a")
            elif expected in ("about", "password"):
                box = x.wait_for_box(program=program)
                self.assertEqual(len(x.text_lines(box)), 2 if expected == "about" else 1)
                self.assertEqual(x.mapped_windows("Form1"), [])
                x.click_box_button(box)
            self.assertEqual(program.wait(), 0, program.stderr[-2000:])
            if expected == "silent":
                self.assertEqual(x.mapped_windows(), [])
        finally:
            if program.running():
                program.kill()  # so that a failed case leaves the next one free to run
        return program

    # Each command line of the table does what its first two characters
    # ask for, and the program ends cleanly, saying nothing.
    def test_each_does_what_its_switch_says(self):
        with harness.XServer() as x:
            for what, args, expected in CASES:
                with self.subTest(what, expected=expected):
                    program = self.run_case(x, args, expected)
                    self.assertEqual(program.stdout + program.stderr, "")
                    harness.wait_until(lambda: not x.mapped_windows(), what="every window to go")


if __name__ == "__main__":
    harness.main()

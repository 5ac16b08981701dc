#!/usr/bin/python3
"""On an X server without OpenGL (GLX switched off) the saver cannot get a
surface: it tells so in a box, "ChoosePixelFormat 失敗！", never shows its
window, and ends with 0 once the box is dismissed."""
import os
import time
import unittest

import harness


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


if __name__ == "__main__":
    harness.main()

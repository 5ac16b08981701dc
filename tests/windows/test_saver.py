"""The saver on Windows under Wine: /s covers the screen with an invisible
pointer and draws the model,
ends on any key (a system key alone included) and on a pointer move of more
than 30 pixels along an axis, not on one of 30; while one instance runs, a
second of any switch ends at once; a killed instance does not block the next."""
import time
import unittest

import harness
from harness import wine as wh

# Where the pointer waits while the saver starts: the window appears under
# it, and Windows reports that position as the first pointer move, which the
# saver takes as its reference point.
START = (300, 300)
# How long a saver that should keep running is watched: many frames' worth.
SETTLE = 1.5


class Saver(unittest.TestCase):
    def start_saver(self, *args):
        """Puts the pointer at START, starts the saver, waits for its window
        and its first frames."""
        x = wh.session().x
        x.move_pointer(*START)
        program = wh.session().start(wh.SCR, *(args or ("/s",)))
        self.addCleanup(program.kill)
        window = x.wait_for_window("Form1", timeout=wh.TIMEOUT, program=program)
        harness.wait_until(lambda: model_shown(colour_counts(x)), wh.TIMEOUT, "the model to be drawn", interval=0.2)
        return program, window

    def assert_keeps_running(self, program):
        time.sleep(SETTLE)
        self.assertTrue(program.running(), "the saver ended early")

    def assert_ends(self, program):
        self.assertEqual(wh.wait_for_exit(program), 0, program.stderr)
        self.assertEqual(wh.session().x.mapped_windows("Form1"), [])

    # The window covers the whole screen and is the only one shown; the
    # model is drawn in its colours; a key ends the saver with code 0.
    def test_covers_the_screen_and_draws_the_model(self):
        x = wh.session().x
        program, _window = self.start_saver()
        covering = [(w.x, w.y, w.width, w.height) for w in x.mapped_windows("Form1")]
        self.assertEqual(covering, [(0, 0, *harness.SCREEN)])
        self.assertEqual([w.name for w in x.mapped_windows() if w.name in ("Form1", "Tovarin")], ["Form1"])
        # The pointer over the window is the saver's own cursor: 32 x 32,
        # every pixel transparent.
        width, height, argb = x.cursor_image()
        self.assertEqual((width, height), (32, 32))
        self.assertEqual({pixel >> 24 for pixel in argb}, {0})
        # The model in all its colours in one frame: the squashed cube
        # (green), the wire cube's edges (red) and the octahedron (blue). It
        # bobs and pulses, so that one frame shows little of a colour and
        # the next much: a frame with all three is waited for.
        seen = []

        def all_colours():
            seen[:] = [colour_counts(x)]
            return seen[0]["green"] > 50 and seen[0]["red"] > 20 and seen[0]["blue"] > 50
        try:
            harness.wait_until(all_colours, wh.TIMEOUT, "the model in its three colours", interval=0.1)
        except AssertionError as error:
            raise AssertionError(f"{error}; the last frame: {seen}") from None
        wh.screenshot("saver.png")
        self.assert_keeps_running(program)
        x.key("a")
        self.assert_ends(program)
        # Nothing on standard error.
        self.assertEqual(program.stderr, "")

    # From its first mapping on, the window covers the whole screen: it is
    # never seen at its restored size, start after start.
    def test_first_mapping_covers_the_screen(self):
        x = wh.session().x
        for start in range(4):
            with self.subTest(start=start):
                mappings = wh.FirstMappings(x.display)
                self.addCleanup(mappings.close)
                program, window = self.start_saver()
                self.assertEqual(mappings.geometry(window.id), (0, 0, *harness.SCREEN))
                x.key("a")
                self.assert_ends(program)

    # A click without a move does nothing; a system key alone (Alt, which
    # Windows sends as WM_SYSKEYDOWN) ends the saver.
    def test_click_alone_keeps_it_and_system_key_ends(self):
        x = wh.session().x
        program, _window = self.start_saver()
        for button in (1, 3):
            x.click(button=button)
        self.assert_keeps_running(program)
        x.key("Alt_L")
        self.assert_ends(program)

    # 30 pixels from the first position along either axis (and both at once)
    # keeps the saver; 31 along one axis ends it.
    def test_pointer_moves(self):
        x = wh.session().x
        for last in ((START[0] + 31, START[1]), (START[0], START[1] - 31)):
            with self.subTest(last=last):
                program, _window = self.start_saver()
                for point in ((START[0] + 30, START[1]), (START[0] - 30, START[1] + 30),
                              (START[0], START[1] - 30)):
                    x.move_pointer(*point)
                self.assert_keeps_running(program)
                x.move_pointer(*last)
                self.assert_ends(program)

    # While a saver runs, a second start with any switch ends at once and
    # shows nothing; the first keeps running.
    def test_second_instance_ends_at_once(self):
        x = wh.session().x
        first, _window = self.start_saver()
        for args in (("/s",), ("/c",), ("/a",), ("/p", "1234"), (), ("/S",)):
            with self.subTest(switch=args):
                second = wh.session().start(wh.SCR, *args)
                self.addCleanup(second.kill)
                self.assertEqual(wh.no_window_while_running(second, names=("Tovarin",), timeout=20), 0)
                self.assertEqual(len(x.mapped_windows("Form1")), 1)
                self.assertTrue(first.running())
        x.key("a")
        self.assert_ends(first)

    # A saver killed outright (as a crash would) leaves nothing behind that
    # keeps the next one from starting.
    def test_killed_instance_does_not_block_the_next(self):
        first, _window = self.start_saver()
        first.kill()
        harness.wait_until(lambda: not wh.session().x.mapped_windows("Form1"), wh.TIMEOUT, "the window to go")
        program, _window = self.start_saver()
        wh.session().x.key("a")
        self.assert_ends(program)


def colour_counts(x, rect=None, shot=None):
    """How many pixels of the screen (or of a rectangle of it, as (left,
    top, width, height)) show each of the model's colours, in a shot taken
    now or in the one given (x.pixels())."""
    width, height, rgb = shot or x.pixels()
    left, top, w, h = rect or (0, 0, width, height)
    counts = {"red": 0, "green": 0, "blue": 0, "lit": 0}
    for row in range(top, top + h):
        for column in range(left, left + w):
            i = (row * width + column) * 3
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if r + g + b > 60:
                counts["lit"] += 1
            if r > 150 and g < 80 and b < 80:
                counts["red"] += 1
            elif g > 120 and g > r + 40 and g > b + 40:
                counts["green"] += 1
            elif b > 60 and b > r + 30 and b > g + 30:
                counts["blue"] += 1
    return counts


def model_shown(counts):
    """True when colour counts show the model: lit pixels, some of them in
    its colours (which its light and its pulse make brighter or darker). The
    window's grey background, shown before the first frame, is lit but in
    none of them."""
    return counts["lit"] > 200 and counts["red"] + counts["green"] + counts["blue"] > 50


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

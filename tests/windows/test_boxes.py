"""The switches that show a box or nothing, on Windows under Wine: /c, /C:123
and no switch show the about box in two lines, owned by the window that
/c:HWND names; /a the Japanese refusal; each ends with exit code 0 after OK.
/p ends at once and shows no window."""
import unittest

from harness import wine as wh


class Boxes(unittest.TestCase):
    def box_after(self, *args):
        """Starts the saver with the switch and gives its drawn box."""
        program = wh.session().start(wh.SCR, *args)
        self.addCleanup(program.kill)
        return program, wh.wait_for_box(program)

    def dismiss(self, program, box):
        """Clicks OK and gives the exit code."""
        wh.click_box_button(box)
        return wh.wait_for_exit(program)

    # The settings request in its forms, and no switch at all, show the about
    # message: the title and the byline on two lines; OK ends with code 0.
    def test_about_box(self):
        for name, args in (("c", ("/c",)), ("C-123", ("/C:123",)), ("none", ())):
            with self.subTest(switch=args):
                program, box = self.box_after(*args)
                wh.screenshot(f"about-{name}.png", window=box)
                lines = wh.box_text_lines(box)
                self.assertEqual(len(lines), 2, lines)
                # "Tovarin" is the shorter line, above "by Selbrik".
                self.assertLess(lines[0][3] - lines[0][2], lines[1][3] - lines[1][2], lines)
                self.assertEqual(self.dismiss(program, box), 0, program.stderr)

    # A settings request that names a window (as the screen-saver settings
    # do, "/c:HWND") shows its box owned by that window, which stays disabled
    # while the box is open and is enabled again after OK; without a handle,
    # or with one that names no window, the box has no owner.
    def test_settings_box_owner(self):
        for switch, owner in (("/c:HWND", "probe"), ("/C HWND", "probe"), ("/c", "none"),
                              ("/c:1234567", "none")):
            with self.subTest(switch=switch):
                values = wh.probe_values(wh.probe_output("owner", wh.SCR, switch))
                self.assertEqual(values.get("box-owner"), owner, values)
                self.assertEqual(values.get("probe-enabled-during"), "0" if owner == "probe" else "1", values)
                self.assertEqual(values.get("exit"), "0", values)
                self.assertEqual(values.get("probe-enabled-after"), "1", values)

    # The password request shows the Japanese refusal on one line, in the
    # Japanese font (legible: the 15 characters are drawn as glyphs of their
    # own, not as the same empty box each); OK ends with code 0.
    def test_password_refusal(self):
        program, box = self.box_after("/a")
        wh.screenshot("password.png", window=box)
        lines = wh.box_text_lines(box)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(self.glyphs_differ(lines[0]), "the refusal's characters all look alike")
        self.assertEqual(self.dismiss(program, box), 0, program.stderr)

    def glyphs_differ(self, line):
        """True when the line's text is not one repeated shape: missing glyphs
        are drawn as one and the same box, so the columns of ink repeat."""
        width, _height, rgb = wh.session().x.pixels()
        top, bottom, left, right = line
        columns = []
        for x in range(left, right + 1):
            columns.append(tuple(sum(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 3 * 96
                                 for y in range(top, bottom + 1)))
        distinct = set(columns)
        return len(distinct) > 20

    # The preview request ends at once, with no window ever shown.
    def test_preview_ends_silently(self):
        for args in (("/p", "1234"), ("/P",), ("/p:1234",)):
            with self.subTest(switch=args):
                program = wh.session().start(wh.SCR, *args)
                self.assertEqual(wh.no_window_while_running(program), 0)


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

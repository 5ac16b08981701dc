"""Without OpenGL (an X server without GLX, where Wine finds no pixel format)
the saver says "ChoosePixelFormat 失敗！" in a box, never shows its window,
and ends with code 0 after OK. This case has a session of its own: the
suite's X server has GLX."""
import unittest

from harness import wine as wh


class NoOpenGl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wh.WineSession(extra_args=["-extension", "GLX"])

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    # The failure box, one line; the saver window is made but never mapped,
    # not even for a moment.
    def test_failure_box_and_no_window(self):
        where = self.session
        watcher = where.x.map_watcher()
        self.addCleanup(watcher.close)
        program = where.start(wh.SCR, "/s")
        self.addCleanup(program.kill)
        box = wh.wait_for_box(program, where=where)
        wh.screenshot("no-opengl.png", window=box, where=where)
        self.assertEqual(len(wh.box_text_lines(box, where)), 1)
        saver_windows = [w.id for w in where.x.windows() if w.name == "Form1"]
        self.assertEqual(len(saver_windows), 1)  # made hidden, as the saver window is
        wh.click_box_button(box, where)
        self.assertEqual(wh.wait_for_exit(program), 0, program.stderr)
        mapped = watcher.mapped()
        self.assertIn(box.id, mapped)  # the watcher saw the box come
        self.assertNotIn(saver_windows[0], mapped)

if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

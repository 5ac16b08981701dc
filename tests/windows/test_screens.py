"""The saver on Windows among the screens and programs of a desktop, under
Wine: on two monitors its window covers both, the model is drawn on the
primary one and the pointer counts over either; another program that takes
the foreground ends it, the saver's own start does not; after a display
change the window covers the new screen and the view follows it."""
import time
import unittest


import harness
from harness import paint_root, region
from harness import wine as wh
from test_saver import SETTLE, START, colour_counts, model_shown

# The root window's colour: the live desktop, which the saver must hide.
DESKTOP = (255, 0, 255)
# What a monitor without the model shows: black, or the window's background
# (COLOR_SCROLLBAR) before the first frame.
EMPTY = {(0, 0, 0), (200, 200, 200)}
# Wine takes the monitors from Xinerama, not from Xephyr's one RandR output.
TWO_MONITORS = ((r"HKCU\Software\Wine\X11 Driver", "UseXRandR", "N"),)


def start_saver(test, where, pointer):
    """Puts the pointer somewhere known, starts the saver, waits for its
    window and for the model on the screen."""
    where.x.move_pointer(*pointer)
    program = where.start(wh.SCR, "/s")
    test.addCleanup(program.kill)
    window = where.x.wait_for_window("Form1", timeout=wh.TIMEOUT, program=program)
    harness.wait_until(lambda: model_shown(colour_counts(where.x)), wh.TIMEOUT, "the model", interval=0.2)
    return program, window


def geometry(window):
    """A window's place and size on the screen."""
    return (window.x, window.y, window.width, window.height)


class TwoMonitors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wh.WineSession(server=harness.TwoHeads(), registry=TWO_MONITORS)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    # One window over both monitors: the desktop shows on neither, the model
    # is drawn on the primary one (the first head) and the second is black,
    # also while the model crosses the border between the two. The pointer
    # over the second monitor counts by the same rule: 30 pixels keep the
    # saver, 31 end it. (The pointer starts near the heads' border: Xephyr
    # moves a pointer that waits on its second head when a window is mapped.)
    def test_covers_both_and_draws_on_the_primary(self):
        where = self.session
        paint_root(where.x, DESKTOP)
        left, right = harness.TwoHeads.HEADS
        program, window = start_saver(self, where, pointer=(790, 300))
        self.assertEqual(geometry(window), (0, 0, 1600, 600))
        # At least eight shots, and on until one shows the model on the
        # primary monitor (it bobs and pulses: a shot may catch it small).
        drawn_on_primary = False
        shots = 0
        deadline = time.monotonic() + wh.TIMEOUT
        while shots < 8 or not drawn_on_primary and time.monotonic() < deadline:
            shot = where.x.pixels()
            shots += 1
            self.assertNotIn(DESKTOP, set(region(shot, *left)) | set(region(shot, *right)))
            self.assertLessEqual(set(region(shot, *right)), EMPTY, "the second monitor is black")
            drawn_on_primary = drawn_on_primary or model_shown(colour_counts(where.x, left, shot))
            time.sleep(0.1)
        self.assertTrue(drawn_on_primary, "the model on the primary monitor")
        wh.screenshot("two-monitors.png", where=where)
        where.x.move_pointer(805, 320)
        where.x.move_pointer(820, 330)
        time.sleep(SETTLE)
        self.assertTrue(program.running(), "30 pixels over the second monitor ended the saver")
        where.x.move_pointer(821, 300)
        self.assertEqual(wh.wait_for_exit(program), 0, program.stderr)


class Foreground(unittest.TestCase):
    def notepad(self):
        """Starts Wine's notepad, which takes the foreground when its window
        opens."""
        program = wh.session().start("notepad")
        self.addCleanup(program.kill)
        return program

    def notepad_windows(self):
        return [w for w in wh.session().x.mapped_windows() if "Notepad" in w.name]

    # Another program's window that opens itself takes the foreground: the
    # saver ends within a second of it, with code 0, and is gone.
    def test_another_program_taking_the_foreground_ends_it(self):
        saver, _window = start_saver(self, wh.session(), START)
        self.notepad()
        shown = ended = None
        deadline = time.monotonic() + wh.TIMEOUT
        while (shown is None or ended is None) and time.monotonic() < deadline:
            if ended is None and not saver.running():
                ended = time.monotonic()
            if shown is None and self.notepad_windows():
                shown = time.monotonic()
            time.sleep(0.05)
        self.assertIsNotNone(shown, "notepad's window")
        self.assertIsNotNone(ended, "the saver still runs beside notepad")
        self.assertLessEqual(ended - shown, 1.0)
        self.assertEqual(saver.wait(), 0, saver.stderr)
        self.assertEqual(wh.session().x.mapped_windows("Form1"), [])

    # The saver started while another program has the foreground takes it
    # over: that program's loss is not the saver's, which keeps running
    # until a key.
    def test_start_over_another_program_is_no_loss(self):
        self.notepad()
        shown = harness.wait_until(self.notepad_windows, wh.TIMEOUT, "notepad's window", interval=0.2)
        # Mapped is not yet in front: the saver starts once notepad has the
        # keyboard, so that notepad's own activation cannot come after it.
        harness.wait_until(lambda: wh.session().x.focus() in {w.id for w in shown}, wh.TIMEOUT,
                           "notepad to have the keyboard", interval=0.2)
        saver, _window = start_saver(self, wh.session(), START)
        time.sleep(SETTLE)
        self.assertTrue(saver.running(), "the saver ended at its own start")
        wh.session().x.key("a")
        self.assertEqual(wh.wait_for_exit(saver), 0, saver.stderr)


class FocusAfterTheEnd(unittest.TestCase):
    # A program has the keyboard; the saver started over it and ended by a
    # key hands the foreground back, so the next key reaches that program
    # (the probe's window lies under the pointer, where the saver starts).
    def test_next_key_reaches_the_program_that_had_it(self):
        x = wh.session().x
        x.move_pointer(*START)
        keys = wh.probe("keys", str(int(wh.TIMEOUT)))
        self.addCleanup(keys.kill)
        window = x.wait_for_window("Tovarin probe keys", program=keys)
        harness.wait_until(lambda: x.focus() == window.id, wh.TIMEOUT, "the probe's window to have the keyboard",
                           interval=0.2)
        x.key("q")
        saver, _window = start_saver(self, wh.session(), START)
        x.key("a")
        self.assertEqual(wh.wait_for_exit(saver), 0, saver.stderr)
        x.key("z")
        self.assertEqual(keys.wait(), 0, keys.stderr)
        self.assertEqual(wh.probe_values(keys.stdout.splitlines()).get("keys"), "qz", keys.stdout)


def add_mode(x, width, height):
    """Gives the X server's one output a mode of that size (60 Hz), as
    `xrandr --newmode` and `--addmode` do, unless it has one."""
    connection = harness.connect(x.display)
    try:
        root = connection.screen().root
        resources = root.xrandr_get_screen_resources()
        if any((mode.width, mode.height) == (width, height) for mode in resources.modes):
            return
        name = f"{width}x{height}"
        h_total, v_total = width + 256, height + 28
        info = dict(id=0, width=width, height=height, dot_clock=h_total * v_total * 60, h_sync_start=width + 40,
                    h_sync_end=width + 168, h_total=h_total, h_skew=0, v_sync_start=height + 1,
                    v_sync_end=height + 5, v_total=v_total, name_length=len(name), flags=0)
        mode = root.xrandr_create_mode(info, name).mode
        connection.xrandr_add_output_mode(resources.outputs[0], mode)
        harness.sync(connection)
    finally:
        connection.close()


class DisplayChange(unittest.TestCase):
    def change_mode(self, *size):
        """The display mode changed by a Windows program (the registry's
        mode when no size is given); the system sends WM_DISPLAYCHANGE."""
        program = wh.session().start(wh.DISPLAY_MODE, *map(str, size))
        self.assertEqual(program.wait(), 0, f"no display mode {size}: {program.stdout} {program.stderr}")

    # The screen grows under the running saver: the window covers the new
    # screen, and the view follows it, so the model is drawn beyond the old
    # client area (which OpenGL would clip it to); the saver keeps running
    # under the still pointer and ends on a key.
    def test_window_and_view_follow_the_new_screen(self):
        x = wh.session().x
        add_mode(x, 640, 480)
        self.change_mode(640, 480)
        self.addCleanup(self.change_mode)
        program, window = start_saver(self, wh.session(), START)
        self.assertEqual(geometry(window), (0, 0, 640, 480))
        self.change_mode(*harness.SCREEN)
        harness.wait_until(lambda: [geometry(w) for w in x.mapped_windows("Form1")] == [(0, 0, *harness.SCREEN)],
                           wh.TIMEOUT, "the window over the new screen", interval=0.2)
        # The old client area, 640 x 480 at the surface's lower left corner;
        # what lies right of or above it (a few pixels off for the lines'
        # width) shows the model only under the new view.
        width, height = harness.SCREEN
        beyond = ((644, 0, width - 644, height), (0, 0, 644, height - 480 - 4))

        def model_beyond():
            counts = [colour_counts(x, rect) for rect in beyond]
            return sum(c["red"] + c["green"] + c["blue"] for c in counts) > 50
        harness.wait_until(model_beyond, wh.TIMEOUT, "the model drawn beyond the old client area", interval=0.2)
        wh.screenshot("display-change.png")
        time.sleep(SETTLE)
        self.assertTrue(program.running(), "the display change ended the saver")
        x.key("a")
        self.assertEqual(wh.wait_for_exit(program), 0, program.stderr)


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

#!/usr/bin/python3
"""Faults around a running saver: the X server dies under it, a host ends it
with SIGTERM or SIGINT, two start at the same moment, the server has no
OpenGL. The saver ends promptly and cleanly, leaves the keyboard free for
the next window, never blocks the next start, exactly one of two runs, and
without OpenGL no saver window is ever shown."""
import os
import signal
import time
import unittest

from Xlib import X
from Xlib.ext import screensaver

import harness

# How soon the saver must be gone after the event, as measured here.
PROMPT = 1.0
# How long one saver of a pair is watched to see that it keeps running.
SETTLE = 1.0


# A parent that blocks signals in the mask that its child inherits (as a
# shell or a service manager can), then starts the saver; no core file is
# written where the test runs, should a SIGQUIT end it.
BLOCKING_PARENT = """
import os, resource, signal, sys
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
signal.pthread_sigmask(signal.SIG_BLOCK, [getattr(signal, "SIG" + name) for name in sys.argv[1].split()])
os.execv(sys.argv[2], sys.argv[2:])
"""


def start_drawing_saver(test, x, ignoring=(), blocking=(), env=None):
    """Starts the saver, waits for its window and for frames to reach it, so
    that it is known to be in its loop. The saver may inherit signals
    `ignoring` (names such as "INT") as ignored, as a shell leaves SIGINT for
    a job that it starts in the background, or signals `blocking` as blocked
    in its signal mask. `env` is the saver's environment, the server's if left
    out."""
    if ignoring:
        saver = x.start("sh", "-c", f'ulimit -c 0; trap "" {" ".join(ignoring)}; exec "$0" "$@"',
                        harness.BINARY, "/s")
    elif blocking:
        saver = x.start("/usr/bin/python3", "-c", BLOCKING_PARENT, " ".join(blocking), harness.BINARY, "/s")
    else:
        saver = x.start(harness.BINARY, "/s", env=env)
    window = x.wait_for_window("Form1", program=saver)
    x.wait_for_frames(window)
    test.assertTrue(saver.running())
    return saver


class ServerDies(unittest.TestCase):
    # The X server is killed under a running saver, at a few moments of its
    # frame: it ends within a second, with exit code 1 and one line that
    # names the display (it neither hangs nor spins on the dead connection).
    def test_saver_ends_when_the_server_dies(self):
        for attempt, wait in enumerate((0.0, 0.013, 0.037)):
            with self.subTest(attempt=attempt), harness.XServer() as x:
                saver = start_drawing_saver(self, x)
                time.sleep(wait)
                killed = time.monotonic()
                x.die()
                code = saver.wait()
                elapsed = time.monotonic() - killed
                self.assertLess(elapsed, PROMPT)
                self.assertEqual(code, 1, saver.stderr)
                self.assertEqual(saver.stderr.splitlines(),
                                 [f'tovarin: lost the connection to display "{x.display}"'])
                self.assertEqual(saver.stdout, "")


class Signals(unittest.TestCase):
    # SIGTERM (how a screen-saver host ends its saver) and SIGINT end the
    # saver at once; its window and its hold on the keyboard focus go with
    # it, so a key reaches another window again, and the next saver starts.
    # So it is where the saver was started with the signals ignored (SIGQUIT
    # too, as a shell leaves it for a background job), and where its parent
    # blocked them, SIGHUP among them.
    def test_signal_ends_promptly_and_frees_the_keyboard(self):
        ignored = ("INT", "TERM", "QUIT")
        blocked = ("INT", "TERM", "QUIT", "HUP")
        cases = [(signal.SIGTERM, (), ()), (signal.SIGINT, (), ()),
                 (signal.SIGTERM, ignored, ()), (signal.SIGINT, ignored, ()), (signal.SIGQUIT, ignored, ()),
                 (signal.SIGTERM, (), blocked), (signal.SIGINT, (), blocked), (signal.SIGQUIT, (), blocked),
                 (signal.SIGHUP, (), blocked)]
        for sig, ignoring, blocking in cases:
            with self.subTest(signal=sig.name, ignored=ignoring, blocked=blocking), harness.XServer() as x:
                saver = start_drawing_saver(self, x, ignoring, blocking)
                window = x.wait_for_window("Form1", program=saver)
                harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
                sent = time.monotonic()
                os.kill(saver.popen.pid, sig)
                code = saver.wait()
                self.assertLess(time.monotonic() - sent, PROMPT)
                self.assertEqual(code, -sig, saver.stderr)
                self.assertEqual(saver.stdout + saver.stderr, "")
                harness.wait_until(lambda: not x.mapped_windows("Form1"), what="the window to go")
                self.assertFalse(x.keyboard_grabbed_by_another())
                self.assertTrue(x.key_reaches_own_window(), "a key reaches another window")
                again = x.start(harness.BINARY, "/s")
                x.wait_for_window("Form1", program=again)
                x.key("a")
                self.assertEqual(again.wait(), 0, again.stderr)

    # The check above can fail: while a saver runs, the key goes to the
    # saver (and ends it), not to the other window. That window takes the
    # focus and keeps it a while before the key: the saver takes the focus
    # back, so the key still ends it.
    def test_key_check_sees_a_held_keyboard(self):
        with harness.XServer() as x:
            saver = start_drawing_saver(self, x)
            window = x.wait_for_window("Form1", program=saver)
            harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
            self.assertFalse(x.key_reaches_own_window(timeout=2.0, settle=0.5))
            self.assertEqual(saver.wait(), 0, saver.stderr)


class Environment(unittest.TestCase):
    # SDL's variable that would have SDL hold the desktop's idle timer off
    # (SDL_VIDEO_ALLOW_SCREENSAVER=0) changes nothing: while the saver runs,
    # the X server's idle time (MIT-SCREEN-SAVER) keeps growing and the
    # server's own screen saver, set to come on after 1 s, comes on, so that
    # an idle-based locker still locks. Held off, the server's screen saver
    # would be suspended at once and never come on.
    def test_sdl_variable_cannot_hold_off_the_idle_timer(self):
        with harness.XServer() as x:
            connection = harness.connect(x.display)
            root = connection.screen().root
            connection.set_screen_saver(1, 0, X.DefaultBlanking, X.DefaultExposures)
            harness.sync(connection)
            saver = start_drawing_saver(self, x, env=dict(x.env, SDL_VIDEO_ALLOW_SCREENSAVER="0"))
            first = root.screensaver_query_info()
            time.sleep(2.0)
            later = root.screensaver_query_info()
            self.assertTrue(saver.running(), saver.stderr)
            self.assertGreaterEqual(later.idle - first.idle, 1900, (first.idle, later.idle))
            self.assertEqual(later.state, screensaver.StateOn, "the server's screen saver came on")
            connection.close()
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


class StartedTogether(unittest.TestCase):
    # Two savers let go at the same moment, ten times over: each time one
    # ends at once with 0 and says nothing, and the other runs, alone, with
    # the only saver window.
    def test_exactly_one_of_two_runs(self):
        with harness.XServer() as x:
            for round_ in range(10):
                with self.subTest(round=round_):
                    pair = x.start_together(harness.BINARY, "/s")
                    try:
                        ended = harness.wait_until(lambda: [p for p in pair if not p.running()],
                                                   what="one of the two to end")
                        self.assertEqual(len(ended), 1, [(p.wait(), p.stderr) for p in ended])
                        loser = ended[0]
                        winner = pair[1] if loser is pair[0] else pair[0]
                        self.assertEqual(loser.wait(), 0, loser.stderr)
                        self.assertEqual(loser.stdout + loser.stderr, "")
                        x.wait_for_window("Form1", program=winner)
                        time.sleep(SETTLE)
                        self.assertTrue(winner.running())
                        self.assertEqual(len(x.mapped_windows("Form1")), 1)
                        x.key("a")
                        self.assertEqual(winner.wait(), 0, winner.stderr)
                    finally:
                        for program in pair:
                            if program.running():
                                program.kill()


class NoOpenGl(unittest.TestCase):
    # On a server without OpenGL (GLX switched off) the saver window is never
    # mapped, not even for a moment: the failure box is the only window that
    # shows, and the program ends with 0 once it is dismissed.
    def test_no_window_is_ever_shown(self):
        with harness.XServer(extra_args=["-extension", "GLX"]) as x:
            watcher = x.map_watcher()
            program = x.start(harness.BINARY, "/s")
            box = x.wait_for_box(program=program)
            x.click_box_button(box)
            self.assertEqual(program.wait(), 0, program.stderr)
            self.assertEqual(watcher.mapped(), [box.id])
            watcher.close()

    # The watch above can fail: with OpenGL, the saver's window is seen mapped.
    def test_watcher_sees_the_saver_window(self):
        with harness.XServer() as x:
            watcher = x.map_watcher()
            saver = x.start(harness.BINARY, "/s")
            window = x.wait_for_window("Form1", program=saver)
            self.assertIn(window.id, watcher.mapped())
            watcher.close()
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


if __name__ == "__main__":
    harness.main()

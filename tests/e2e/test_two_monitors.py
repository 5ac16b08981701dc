#!/usr/bin/python3
"""Tovarin under the real XScreenSaver on two monitors (Xephyr with two
Xinerama heads), XScreenSaver run as a Unix user that the test makes:
activated, one saver runs per monitor and both monitors show the model;
no saver ends before it is stopped, with or without the settings dialog's
preview running; deactivated, XScreenSaver tells each saver to end and each
is gone within a second of that. And the screen locks while a saver started
by hand runs."""
import time
import unittest

import harness

# How soon after XScreenSaver tells a saver to end (SIGTERM, once it has
# been deactivated) the saver must have ended.
GONE_WITHIN = 1.0
# How long savers that should keep running are watched: many frames' worth.
WATCH = 2.0
# How long a saver started by hand runs before the screen is locked: many
# passes of its loop, so that it has done all it does when it takes the focus.
SETTLE = 1.0


class TwoMonitors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = harness.UnixUser("tovarin-desk2")

    @classmethod
    def tearDownClass(cls):
        cls.user.close()

    def activate(self, daemon, x, before):
        """Activates XScreenSaver and checks the savers that it starts: one
        per monitor, each on a window of its own, both monitors showing the
        model. Gives their pids."""
        code, said = daemon.command("-activate")
        self.assertEqual(code, 0, said)
        savers = harness.wait_until(lambda: self.new_savers(daemon, before, 2), what="a saver on each monitor",
                                    interval=0.1)
        self.assertEqual(len(set(savers.values())), 2, f"each on a window of its own: {savers}")
        for index, head in enumerate(x.HEADS):
            harness.wait_until(lambda: x.shows_model(head), what=f"the model on monitor {index}",
                               interval=0.2)
        return savers

    def new_savers(self, daemon, before, count):
        """The savers started since `before` once there are `count` of them;
        more is a failure (a saver started again after it ended)."""
        savers = {pid: window for pid, window in daemon.savers().items() if pid not in before}
        if len(savers) > count:
            raise AssertionError(f"more savers than monitors: {savers}\n{daemon.read_log()}")
        return savers if len(savers) == count else None

    def keeps_running_then_stops(self, daemon, savers, others=()):
        """Watches the savers: none ends and none is started again; once
        deactivated, XScreenSaver tells each to end, each has ended within a
        second of that, and `others` run on."""
        deadline = time.monotonic() + WATCH
        while time.monotonic() < deadline:
            now = daemon.savers()
            ended = [pid for pid in savers if pid not in now]
            self.assertEqual(ended, [], f"savers ended before they were stopped:\n{daemon.read_log()}")
            self.assertEqual(sorted(now), sorted([*savers, *others]), "a saver was started again")
            time.sleep(0.1)
        took = daemon.deactivate(savers)
        for pid, seconds in took.items():
            self.assertLess(seconds, GONE_WITHIN, f"saver {pid} ended {seconds:.3f} s after XScreenSaver told it to")
        self.assertEqual(sorted(daemon.savers()), sorted(others))

    # Activated, XScreenSaver runs one saver per monitor; both draw the model,
    # neither ends or is started again, and deactivated, both are gone within
    # a second of XScreenSaver's telling them to end.
    def test_one_saver_per_monitor(self):
        with harness.TwoHeads() as x, harness.XScreenSaverDaemon(x, self.user, harness.BINARY) as daemon:
            self.assertEqual(x.xinerama_heads(), ["800x600 @ 0,0", "800x600 @ 800,0"])
            savers = self.activate(daemon, x, before=())
            self.keeps_running_then_stops(daemon, savers)

    # With the settings dialog showing Tovarin in its preview, activation
    # still runs one saver per monitor beside the preview's, and deactivation
    # ends those two and leaves the preview running.
    def test_with_the_settings_preview(self):
        with harness.TwoHeads() as x, harness.XScreenSaverDaemon(x, self.user, harness.BINARY) as daemon:
            settings = self.user.start(["xscreensaver-settings"], x.display)
            preview = harness.wait_until(lambda: self.new_savers(daemon, (), 1), what="the settings' preview",
                                         interval=0.1)
            self.assertIsNotNone(list(preview.values())[0], "the preview draws on the dialog's window")
            savers = self.activate(daemon, x, before=preview)
            self.assertNotIn(list(preview.values())[0], savers.values())
            self.keeps_running_then_stops(daemon, savers, others=preview)
            settings.kill()
            settings.wait(timeout=harness.TOOL_TIMEOUT)

    # A saver started by hand leaves the keyboard free for a screen locker:
    # XScreenSaver locks while `tovarin /s` runs, and says so.
    def test_locks_while_a_saver_runs_by_hand(self):
        with harness.TwoHeads() as x, harness.XScreenSaverDaemon(x, self.user, harness.BINARY) as daemon:
            by_hand = self.user.start([daemon.binary, "/s"], x.display)

            def shown():
                if by_hand.poll() is not None:
                    raise AssertionError(f"tovarin /s ended (code {by_hand.returncode})")
                return any(cls and "tovarin" in cls for _wid, cls in x.top_windows())
            harness.wait_until(shown, what="the saver window of tovarin /s", interval=0.1)
            # Up and drawing, and a moment more: whatever the saver does
            # with the keyboard once its window has the focus is done.
            harness.wait_until(lambda: shown() and x.shows_model(x.HEADS[0]),
                               what="the model drawn by tovarin /s", interval=0.1)
            time.sleep(SETTLE)
            code, said = daemon.command("-lock")
            grabs = [line for line in daemon.read_log().splitlines() if "grab" in line]
            self.assertEqual(code, 0, "xscreensaver-command -lock failed: " +
                             "\n".join([said.strip().splitlines()[-1], *grabs]))
            harness.wait_until(lambda: "locked" in daemon.command("-time")[1], timeout=10,
                               what=f"the screen to lock:\n{daemon.read_log()}", interval=0.2)
            self.assertNotIn("AlreadyGrabbed", daemon.read_log())


if __name__ == "__main__":
    harness.main()

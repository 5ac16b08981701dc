#!/usr/bin/python3
"""Tovarin under the real XScreenSaver (Debian's package), on a private X
server and in a home folder of the test's own whose settings list only
"GL: <the build's tovarin> --root", by its full path, so that a copy
installed where XScreenSaver looks first is never run: activated, XScreenSaver runs our program, which
draws into XScreenSaver's window; deactivated, our program is gone within
a second of XScreenSaver's telling it to end.

XScreenSaver runs no display mode for root, so when the test runs as root
the daemon (and so the saver) runs as the user nobody."""
import os
import unittest

import harness

# How soon after XScreenSaver tells our program to end (SIGTERM, once it has
# been deactivated) the program must have ended.
GONE_WITHIN = 1.0


class UnderXScreenSaver(unittest.TestCase):
    # Activated, XScreenSaver runs our program on its own window, which our
    # program draws into (it shows no window of its own); deactivated, our
    # program has ended within a second of XScreenSaver's telling it to.
    def test_activate_draws_deactivate_ends(self):
        with harness.XServer() as x, harness.UnprivilegedUser("tovarin-xscreensaver-") as user, \
                harness.XScreenSaverDaemon(x, user, harness.BINARY) as daemon:
            code, said = daemon.command("-activate")
            self.assertEqual(code, 0, said)
            savers = harness.wait_until(daemon.savers, what="XScreenSaver to run tovarin", interval=0.1)
            pid, window_id = next(iter(savers.items()))
            info = x.tool("xwininfo", "-id", hex(window_id))
            self.assertIn("Map State: IsViewable", info)
            self.assertIn("-geometry %dx%d+0+0" % harness.SCREEN, info)

            def drawn():
                if harness.ended(pid):
                    raise AssertionError(f"tovarin ended early:\n{daemon.read_log()}")
                rgb = x.pixels()[2]
                lit = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != b"\0\0\0")
                return lit if lit > 500 else None
            harness.wait_until(drawn, what="tovarin's frames in XScreenSaver's window", interval=0.2)
            x.screenshot(os.path.join(harness.OUTPUT_DIR, "xscreensaver.png"))
            self.assertNotIn("Form1", [w.name for w in x.windows()])

            took = daemon.deactivate([pid])[pid]
            self.assertLess(took, GONE_WITHIN, f"tovarin ended {took:.3f} s after XScreenSaver told it to")

if __name__ == "__main__":
    harness.main()

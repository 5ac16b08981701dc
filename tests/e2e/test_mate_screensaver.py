#!/usr/bin/python3
"""Tovarin under the real mate-screensaver (Debian's package), chosen through
the desktop entry that the package installs: mate-screensaver runs as a Unix
user that the test makes, on a session bus of its own, with
XDG_CURRENT_DESKTOP=MATE and its settings set to run only Tovarin.
Activated, it runs our program, which draws the model into
mate-screensaver's window; deactivated, our program ends.

The entry is the one in dist/, found through XDG_DATA_DIRS in a folder of
the user's home. mate-screensaver runs only programs of the folders it
knows, so the entry names /usr/libexec/xscreensaver/tovarin: mate-screensaver
runs in a mount namespace of its own where a folder with a copy of the
build's binary is mounted over /usr/libexec/xscreensaver. Nothing is
installed on the machine, and an installed Tovarin is never the one run."""
import os
import shutil
import subprocess
import unittest

import harness

# The entry as the package installs it, and the folder it runs the program from.
ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist", "tovarin.desktop")
ENGINES = "/usr/libexec/xscreensaver"
# mate-screensaver's name for a saver: the entry's desktop file id without
# ".desktop" (the folder below applications/ joined by a dash).
THEME = "screensavers-tovarin"
# Only Tovarin, never a blank screen or a lock of its own.
SETTINGS = [("mode", "single"), ("themes", f"['{THEME}']"), ("lock-enabled", "false"),
            ("idle-activation-enabled", "false")]
# How long the saver may take to end after deactivation: mate-screensaver
# sends it SIGTERM, on which it ends at once; this bound only keeps the test
# from waiting for ever on a busy machine.
GONE_WITHIN = 5.0


class MateScreensaver:
    """mate-screensaver run as `user` on `x`, with its own session bus and
    the package's desktop entry, in a mount namespace where ENGINES holds
    a copy of `binary`."""

    def __init__(self, x, user, binary):
        self.x, self.user = x, user
        engines = os.path.join(user.home, "engines")
        entries = os.path.join(user.home, "share", "applications", "screensavers")
        os.makedirs(engines)
        os.makedirs(entries)
        self.binary = os.path.join(engines, "tovarin")
        shutil.copy2(binary, self.binary)
        shutil.copy(ENTRY, os.path.join(entries, "tovarin.desktop"))
        for folder, dirs, files in os.walk(user.home):
            for name in [folder] + [os.path.join(folder, item) for item in dirs + files]:
                os.chown(name, user.uid, user.gid)
        code, said = user.run(["dbus-daemon", "--session", "--fork", "--print-address=1"], x.display)
        if code != 0:
            raise AssertionError(f"no session bus: {said}")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": said.splitlines()[0].strip(), "XDG_CURRENT_DESKTOP": "MATE",
                    "XDG_DATA_DIRS": os.path.join(user.home, "share") + ":/usr/share",
                    "NO_AT_BRIDGE": "1"}  # no accessibility bus beside it
        for key, value in SETTINGS:
            code, said = self.run("gsettings", "set", "org.mate.screensaver", key, value)
            if code != 0:
                raise AssertionError(f"gsettings cannot set {key}: {said}")
        self.log = harness.DaemonLog(user, "mate-screensaver")
        environment = [f"{key}={value}" for key, value in self.env.items()]
        self.daemon = user.start_with_folder(engines, ENGINES,
                                             ["env", *environment, "mate-screensaver", "--no-daemon", "--debug"],
                                             x.display, stdout=self.log.file, stderr=subprocess.STDOUT)
        harness.wait_until(self._ready, what="mate-screensaver to answer", interval=0.2)

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.log.close()

    def run(self, *args):
        """Runs a program as the user on the bus: its exit code and output."""
        environment = [f"{key}={value}" for key, value in self.env.items()]
        return self.user.run(["env", *environment, *args], self.x.display)

    def command(self, *args):
        """Runs mate-screensaver-command: its exit code and output."""
        return self.run("mate-screensaver-command", *args)

    def our_saver(self):
        """Our program as mate-screensaver runs it, with --root: (pid, the
        path it was started by, the window named in its XSCREENSAVER_WINDOW),
        once it runs."""
        for pid, window in harness.savers_of(self.user, self.binary, ["--root"]).items():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    return pid, cmdline.read().split(b"\0")[0].decode(), window
            except OSError:
                continue  # it has gone
        return None

    def read_log(self):
        return self.log.text()

    def _ready(self):
        if self.daemon.poll() is not None:
            raise AssertionError(f"mate-screensaver ended (code {self.daemon.returncode}):\n{self.read_log()}")
        return self.command("--query")[0] == 0


class UnderMateScreensaver(unittest.TestCase):
    # Activated, mate-screensaver runs the entry's command, our program with
    # --root, on its own full-screen window, which shows the model; our
    # program shows no window of its own. Deactivated, our program ends.
    def test_activate_draws_deactivate_ends(self):
        if not os.path.isdir(ENGINES):
            self.fail(f"{ENGINES} is missing (the xscreensaver package makes it; scripts/install-deps installs it)")
        with harness.UnixUser("tovarin-mate") as user, harness.XServer() as x, \
                MateScreensaver(x, user, harness.BINARY) as daemon:
            code, said = daemon.command("--activate")
            self.assertEqual(code, 0, said)
            pid, path, window = harness.wait_until(daemon.our_saver, what="mate-screensaver to run tovarin --root",
                                                   interval=0.1)
            self.assertEqual(path, f"{ENGINES}/tovarin")
            self.assertIsNotNone(window, "no XSCREENSAVER_WINDOW")
            info = x.tool("xwininfo", "-id", hex(window))
            self.assertIn("Map State: IsViewable", info)
            self.assertIn("-geometry %dx%d+0+0" % harness.SCREEN, info)

            connection = harness.connect(x.display)
            try:
                def drawn():
                    if harness.ended(pid):
                        raise AssertionError(f"tovarin ended early:\n{daemon.read_log()}")
                    return harness.shows_model(connection, (0, 0, *harness.SCREEN))
                harness.wait_until(drawn, what="the model in mate-screensaver's window", interval=0.2)
            finally:
                connection.close()
            x.screenshot(os.path.join(harness.OUTPUT_DIR, "mate-screensaver.png"))
            self.assertNotIn("Form1", [w.name for w in x.windows()])

            code, said = daemon.command("--deactivate")
            self.assertEqual(code, 0, said)
            harness.wait_until(lambda: harness.ended(pid), timeout=GONE_WITHIN, what="tovarin to end",
                               interval=0.01)
            self.assertIn("inactive", daemon.command("--query")[1])
            self.assertIsNone(daemon.daemon.poll(), "mate-screensaver ended with the saver")


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""Tovarin as the saver of the real xsecurelock (Debian's package), set up
as the README's Linux section says: XSECURELOCK_SAVER naming
/usr/libexec/xscreensaver/tovarin, or saver_xscreensaver with
XSECURELOCK_XSCREENSAVER_PATH=/usr/libexec/xscreensaver, which runs the
display mode chosen in ~/.xscreensaver. xsecurelock runs as a Unix user
that the test makes, with a password: locked, it runs our program on its
own window, which shows the model, and keeps it running under its password
prompt; unlocked with the user's password, our program ends.

xsecurelock runs in a mount namespace of its own where a folder with a copy
of the build's binary is mounted over /usr/libexec/xscreensaver, so the
README's values are the ones used, nothing is installed on the machine, and
an installed Tovarin is never the one run."""
import os
import shutil
import subprocess
import unittest

import harness

ENGINES = "/usr/libexec/xscreensaver"
PASSWORD = "Tovarin-unlock-7"
# ~/.xscreensaver as the README's steps leave it: Tovarin at the top of the
# list and chosen, with the mode "Only One Screen Saver".
SETTINGS = ("mode:\t\tone\nselected:\t0\nprograms:\t\t\t\t\t\t\t      \\\n"
            "  GL: \t\t\t\ttovarin --root \t\t\t\t    \\n\\\n"
            "  GL: \t\t\t\tglxgears -root \t\t\t\t    \\n\\\n\n")
# The two ways of the README: a name, the environment and our program's arguments
# as the locker runs it (a saver named directly gets -root from xsecurelock;
# saver_xscreensaver runs the command line of the settings).
CASES = [
    ("saver-named", {"XSECURELOCK_SAVER": f"{ENGINES}/tovarin"}, ["-root"]),
    ("xscreensaver-choice", {"XSECURELOCK_SAVER": "saver_xscreensaver", "XSECURELOCK_XSCREENSAVER_PATH": ENGINES},
     ["--root"]),
]
# How long the saver may take to end after the unlock: xsecurelock ends its
# savers with SIGTERM, on which ours ends at once; this bound only keeps the
# test from waiting for ever on a busy machine.
GONE_WITHIN = 5.0


class Xsecurelock(harness.Closing):
    """xsecurelock run as `user` on `x` with the environment `settings`, in
    a mount namespace where ENGINES holds a copy of `binary`."""

    def __init__(self, x, user, binary, settings):
        self.x, self.user = x, user
        engines = os.path.join(user.home, "engines")
        os.makedirs(engines, exist_ok=True)
        self.binary = os.path.join(engines, "tovarin")
        # The saver of the case before may still be ending and hold its copy
        # ("Text file busy"): the new copy is renamed over it.
        shutil.copy2(binary, f"{self.binary}.new")
        os.replace(f"{self.binary}.new", self.binary)
        with open(os.path.join(user.home, ".xscreensaver"), "w") as out:
            out.write(SETTINGS)
        for path in (engines, self.binary, os.path.join(user.home, ".xscreensaver")):
            os.chown(path, user.uid, user.gid)
        self.log = harness.DaemonLog(user, "xsecurelock")
        environment = [f"{key}={value}" for key, value in settings.items()]
        self.locker = user.start_with_folder(engines, ENGINES, ["env", *environment, "xsecurelock"], x.display,
                                             stdout=self.log.file, stderr=subprocess.STDOUT)

    def our_saver(self, args):
        """Our program as the locker runs it, with `args`: (pid, the window
        named in its XSCREENSAVER_WINDOW), once it runs."""
        if self.locker.poll() is not None:
            raise AssertionError(f"xsecurelock ended (code {self.locker.returncode}):\n{self.log.text()}")
        found = harness.savers_of(self.user, self.binary, args)
        return next(iter(found.items())) if found else None

    def prompting(self):
        """True once the locker's password prompt (its auth_x11) runs."""
        for pid in self.user.processes():
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() == "auth_x11" and not harness.ended(pid):
                        return True
            except OSError:
                continue  # it has gone
        return False

    def close(self):
        try:
            harness.stop(self.locker, grace=5)
        finally:
            self.log.close()


class UnderXsecurelock(unittest.TestCase):
    # Locked, xsecurelock runs our program on its own full-screen window,
    # which shows the model; our program shows no window of its own. A key
    # brings up the password prompt over it, and our program goes on; the
    # user's password unlocks, and our program ends with the lock.
    def test_lock_draws_unlock_ends(self):
        if not os.path.isdir(ENGINES):
            self.fail(f"{ENGINES} is missing (the xscreensaver package makes it; scripts/install-deps installs it)")
        with harness.UnixUser("tovarin-xsecurelock") as user:
            user.set_password(PASSWORD)
            for what, settings, args in CASES:
                with self.subTest(what), harness.XServer() as x, Xsecurelock(x, user, harness.BINARY,
                                                                             settings) as lock:
                    pid, window = harness.wait_until(lambda: lock.our_saver(args),
                                                     what=f"xsecurelock to run tovarin {' '.join(args)}",
                                                     interval=0.1)
                    self.assertIsNotNone(window, "no XSCREENSAVER_WINDOW")
                    self.assertIn("Map State: IsViewable", x.tool("xwininfo", "-id", hex(window)))

                    def drawn():
                        if harness.ended(pid):
                            raise AssertionError(f"tovarin ended early:\n{lock.log.text()}")
                        return harness.shows_model(x.connection(), (0, 0, *harness.SCREEN))
                    harness.wait_until(drawn, what="the model in xsecurelock's window", interval=0.2)
                    self.assertNotIn("Form1", [w.name for w in x.windows()])

                    x.key("space")
                    harness.wait_until(lock.prompting, what="xsecurelock's password prompt", interval=0.1)
                    harness.wait_until(drawn, what="the model under the password prompt", interval=0.2)
                    x.screenshot(os.path.join(harness.OUTPUT_DIR, f"xsecurelock-{what}.png"))

                    x.tool("xdotool", "type", "--delay", "20", PASSWORD)
                    x.key("Return")
                    self.assertEqual(lock.locker.wait(timeout=harness.DEFAULT_TIMEOUT), 0, lock.log.text())
                    harness.wait_until(lambda: harness.ended(pid), timeout=GONE_WITHIN, what="tovarin to end",
                                       interval=0.01)


if __name__ == "__main__":
    harness.main()

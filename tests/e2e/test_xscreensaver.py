#!/usr/bin/python3
"""Tovarin under the real XScreenSaver (Debian's package), on a private X
server and in a home folder of the test's own whose settings list only
"GL: <the build's tovarin> --root", by its full path, so that a copy
installed where XScreenSaver looks first is never run: activated, XScreenSaver runs our program, which
draws into XScreenSaver's window; deactivated, our program is gone within
a second.

XScreenSaver runs no display mode for root, so when the test runs as root
the daemon (and so the saver) runs as the user nobody."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

# The settings file of the test's home folder: only our saver, chosen as
# the one to run, and nothing that blanks, locks or fades on its own.
SETTINGS = """\
mode:\t\tone
selected:\t0
timeout:\t0:30:00
cycle:\t\t0:00:00
lock:\t\tFalse
fade:\t\tFalse
unfade:\t\tFalse
splash:\t\tFalse
dpmsEnabled:\tFalse
grabDesktopImages:\tFalse
programs:\tGL: tovarin --root \\n
"""
# The user the daemon runs as when the test runs as root: nobody.
UNPRIVILEGED = 65534
# How soon after deactivation our program must have ended.
GONE_WITHIN = 1.0


def pids_named(name):
    """The processes whose command name is `name`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as comm:
                    if comm.read().strip() == name:
                        found.append(int(entry))
            except OSError:
                pass  # it has gone
    return found


def ended(pid):
    """True once the process has ended (gone, or a zombie not yet reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def environment_of(pid):
    """A process's environment variables."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
    return {key.decode(errors="replace"): value.decode(errors="replace") for key, value in pairs}


class XScreenSaver:
    """The XScreenSaver daemon on a display, with its own home folder, log
    and a copy of our program where its PATH finds it."""

    def __init__(self, x):
        self.x = x
        self.home = tempfile.mkdtemp(prefix="tovarin-xscreensaver-")
        folder = os.path.join(self.home, "bin")
        os.mkdir(folder)
        # A copy, so that the daemon's user can run it wherever the build is.
        self.saver = os.path.join(folder, "tovarin")
        shutil.copy2(harness.BINARY, self.saver)
        with open(os.path.join(self.home, ".xscreensaver"), "w") as settings:
            settings.write(SETTINGS.replace("GL: tovarin --root", f"GL: {self.saver} --root"))
        self.as_user = []
        if os.geteuid() == 0:
            for path in (self.home, folder, self.saver, os.path.join(self.home, ".xscreensaver")):
                os.chown(path, UNPRIVILEGED, UNPRIVILEGED)
            os.chmod(self.home, 0o755)
            self.as_user = ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}", "--clear-groups"]
        self.env = dict(x.env, HOME=self.home, PATH=folder + os.pathsep + os.environ.get("PATH", ""))
        self.log_path = os.path.join(self.home, "xscreensaver.log")
        self.log = open(self.log_path, "wb")
        self.daemon = subprocess.Popen([*self.as_user, "xscreensaver", "-no-splash", "-verbose"], env=self.env,
                                       cwd=self.home, stdin=subprocess.DEVNULL, stdout=self.log,
                                       stderr=subprocess.STDOUT)

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()

    def command(self, *args):
        """Runs xscreensaver-command; its exit code and output."""
        result = subprocess.run([*self.as_user, "xscreensaver-command", *args], env=self.env, cwd=self.home,
                                capture_output=True, timeout=harness.TOOL_TIMEOUT)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def wait_until_ready(self):
        """Waits until the daemon answers commands."""
        def ready():
            if self.daemon.poll() is not None:
                raise AssertionError(f"xscreensaver ended (code {self.daemon.returncode}):\n{self.read_log()}")
            return self.command("-version")[0] == 0
        harness.wait_until(ready, what="xscreensaver to answer", interval=0.2)

    def our_saver(self):
        """The pid of our program as the daemon runs it, once it runs (told
        from other programs of the name by the home folder it was given)."""
        for pid in pids_named("tovarin"):
            try:
                if environment_of(pid).get("HOME") != self.home:
                    continue
                exe = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                continue  # it has gone, or it is another user's
            if exe == self.saver:
                return pid
            raise AssertionError(f"XScreenSaver ran {exe}, not the fresh build named in its settings")
        return None

    def read_log(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def close(self):
        """Asks the daemon to exit, then ends whatever of it and of our
        program is left, and removes the home folder."""
        try:
            if self.daemon.poll() is None:
                self.command("-exit")
                try:
                    self.daemon.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.daemon.kill()
                    self.daemon.wait(timeout=harness.TOOL_TIMEOUT)
        finally:
            for pid in pids_named("tovarin"):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == self.saver:
                        os.kill(pid, 9)
                except OSError:
                    pass
            self.log.close()
            shutil.rmtree(self.home, ignore_errors=True)


class UnderXScreenSaver(unittest.TestCase):
    # Activated, XScreenSaver runs our program on its own window, which our
    # program draws into (it shows no window of its own); deactivated, our
    # program has ended within a second.
    def test_activate_draws_deactivate_ends(self):
        with harness.XServer() as x, XScreenSaver(x) as daemon:
            daemon.wait_until_ready()
            code, said = daemon.command("-activate")
            self.assertEqual(code, 0, said)
            pid = harness.wait_until(daemon.our_saver, what="XScreenSaver to run tovarin", interval=0.1)
            window_id = int(environment_of(pid)["XSCREENSAVER_WINDOW"], 0)
            info = x.tool("xwininfo", "-id", hex(window_id))
            self.assertIn("Map State: IsViewable", info)
            self.assertIn("-geometry %dx%d+0+0" % harness.SCREEN, info)

            def drawn():
                if ended(pid):
                    raise AssertionError(f"tovarin ended early:\n{daemon.read_log()}")
                rgb = x.pixels()[2]
                lit = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != b"\0\0\0")
                return lit if lit > 500 else None
            harness.wait_until(drawn, what="tovarin's frames in XScreenSaver's window", interval=0.2)
            x.screenshot(os.path.join(harness.OUTPUT_DIR, "xscreensaver.png"))
            self.assertNotIn("Form1", [w.name for w in x.windows()])

            code, said = daemon.command("-deactivate")
            self.assertEqual(code, 0, said)
            start = time.monotonic()
            harness.wait_until(lambda: ended(pid), what="tovarin to end", interval=0.01)
            took = time.monotonic() - start
            self.assertLess(took, GONE_WITHIN, f"tovarin ended {took:.3f} s after deactivation")


if __name__ == "__main__":
    harness.main()

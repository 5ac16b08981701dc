"""Fixtures for the tests of the saver among other programs on a desktop:
a Unix user of the test's own, an X server with two monitors (Xephyr with
two Xinerama heads inside an Xvfb), the real XScreenSaver run as that user,
and what the screen shows, read with python3-xlib. Scripts that use this
run under Debian's /usr/bin/python3 (see CMakeLists.txt here).

    with desktop.UnixUser("tovarin-desk2") as user, \\
            desktop.TwoMonitors() as screen, \\
            desktop.XScreenSaverDaemon(screen, user, harness.BINARY) as daemon:
        daemon.command("-activate")
        daemon.savers()                        # {pid: window id} of our savers
        screen.shows_model(screen.heads[1])    # the model's colours on head 1

    paint_root(x, DESKTOP)                     # the desktop's background, to be hidden

Every wait is bounded, as in harness.py.
"""
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from Xlib import X

import harness


# The root window's colour in the tests: the live desktop, which the saver
# must hide.
DESKTOP = (0, 255, 0)


def paint_root(x, rgb):
    """Gives the root window a solid colour, as a desktop's background."""
    connection = harness.connect(x.env["DISPLAY"])
    try:
        screen = connection.screen()
        pixel = screen.default_colormap.alloc_color(*(c * 257 for c in rgb)).pixel
        screen.root.change_attributes(background_pixel=pixel)
        screen.root.clear_area(0, 0, 0, 0)
        connection.sync()
    finally:
        connection.close()


class UnixUser:
    """An unprivileged user with a home folder of its own, made for the test
    and removed with everything it left; the test is skipped (with the
    reason) where users cannot be made."""

    def __init__(self, name):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making a Unix user for the test needs root")
        self._runuser = shutil.which("runuser")
        if shutil.which("useradd") is None or self._runuser is None:
            raise unittest.SkipTest("useradd and runuser are needed to make a Unix user")
        self.name = name
        self._remove()  # one left behind by a run that was killed
        self.home = tempfile.mkdtemp(prefix=f"{name}-")
        os.rmdir(self.home)  # useradd makes it, owned by the user
        subprocess.run(["useradd", "--create-home", "--home-dir", self.home, "--shell", "/bin/sh",
                        "--user-group", name], check=True, capture_output=True, timeout=harness.TOOL_TIMEOUT)
        entry = pwd.getpwnam(name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.started = []

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()

    def env(self, display):
        """A plain environment of the user's own on a display."""
        return {"PATH": "/usr/bin:/bin", "HOME": self.home, "USER": self.name, "LOGNAME": self.name,
                "DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1"}

    def start(self, args, display, **popen):
        """Starts a program as the user, in its home folder."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen([self._runuser, "-u", self.name, "--", *args], env=self.env(display),
                                   cwd=self.home, **popen)
        self.started.append(process)
        return process

    def run(self, args, display):
        """Runs a program as the user: its exit code and what it said."""
        result = subprocess.run([self._runuser, "-u", self.name, "--", *args], env=self.env(display), cwd=self.home,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=harness.TOOL_TIMEOUT)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def can_run(self, path):
        """True when the user may run the program at that path."""
        return subprocess.run([self._runuser, "-u", self.name, "--", "test", "-x", path],
                              timeout=harness.TOOL_TIMEOUT).returncode == 0

    def runnable(self, binary):
        """A path of the program that the user may run: its own, or where the
        build lies out of the user's reach, a copy in the user's home."""
        if self.can_run(binary):
            return binary
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, os.path.basename(binary))
        shutil.copy2(binary, copy)
        os.chown(folder, self.uid, self.gid)
        return copy

    def processes(self):
        """The pids of every process that runs as the user."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.stat(f"/proc/{entry}").st_uid == self.uid:
                        found.append(int(entry))
                except OSError:
                    pass  # it has gone
        return found

    def close(self):
        """Ends what was started as the user, then removes the user."""
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait(timeout=harness.TOOL_TIMEOUT)
        for pid in self.processes():  # what those started in turn, each by its pid
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        harness.wait_until(lambda: not self.processes(), what=f"the processes of {self.name} to end")
        self._remove_left_in_tmp()
        self._remove()

    def _remove_left_in_tmp(self):
        """Removes what the user left directly under /tmp (the saver's lock
        folder, when the user had no runtime folder), its home aside."""
        for name in os.listdir("/tmp"):
            path = os.path.join("/tmp", name)
            try:
                if os.lstat(path).st_uid != self.uid:
                    continue
                if not os.path.islink(path) and os.path.samefile(path, self.home):
                    continue
            except OSError:
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)

    def _remove(self):
        try:
            pwd.getpwnam(self.name)
        except KeyError:
            return
        subprocess.run(["userdel", "--remove", self.name], capture_output=True, timeout=harness.TOOL_TIMEOUT)


class TwoMonitors(harness.TwoHeads):
    """harness.TwoHeads (Xephyr's two Xinerama heads of 800 x 600 side by
    side, in an Xvfb of its own), with what the XScreenSaver tests look at."""

    def __init__(self):
        super().__init__()
        self.heads = list(harness.TwoHeads.HEADS)
        self._x = harness.connect(self.display)

    def close(self):
        self._x.close()
        super().close()

    def xinerama_heads(self):
        """The heads as the server reports them (xdpyinfo's Xinerama lines)."""
        out = subprocess.run(["xdpyinfo", "-ext", "XINERAMA"], env=self.env, capture_output=True, check=True,
                             timeout=harness.TOOL_TIMEOUT).stdout.decode()
        return [line.split(":", 1)[1].strip() for line in out.splitlines() if line.strip().startswith("head #")]

    def model_colours(self, head):
        """model_colours() of the head."""
        return model_colours(self._x, head)

    def shows_model(self, head):
        """shows_model() of the head."""
        return shows_model(self._x, head)

    def top_windows(self):
        """The viewable windows right below the root, as (id, WM_CLASS) pairs."""
        found = []
        for window in self._x.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                found.append((window.id, window.get_wm_class()))
            except Exception:  # it has gone meanwhile
                continue
        return found


class XScreenSaverDaemon:
    """The real XScreenSaver, run as `user` on `screen`, with settings that
    run only our saver, named by its full path so that no installed copy
    is found first, and that blank, lock or fade nothing by themselves."""

    SETTINGS = ("mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\n"
                "fade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                "grabDesktopImages:\tFalse\nprograms:\tGL: {binary} --root \\n\n")

    def __init__(self, screen, user, binary):
        self.screen, self.user = screen, user
        self.binary = user.runnable(binary)
        settings = os.path.join(user.home, ".xscreensaver")
        with open(settings, "w") as out:
            out.write(self.SETTINGS.format(binary=self.binary))
        os.chown(settings, user.uid, user.gid)
        self.log_path = os.path.join(tempfile.gettempdir(), f"{user.name}-xscreensaver-{os.getpid()}.log")
        self.log = open(self.log_path, "wb")
        self.daemon = user.start(["xscreensaver", "-no-splash", "-verbose"], screen.display,
                                 stdout=self.log, stderr=subprocess.STDOUT)
        harness.wait_until(self._ready, what="xscreensaver to answer", interval=0.2)

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()

    def command(self, *args):
        """Runs xscreensaver-command as the user: its exit code and output."""
        return self.user.run(["xscreensaver-command", *args], self.screen.display)

    def savers(self, args=None):
        """Our savers that run now, as {pid: the window named in their
        XSCREENSAVER_WINDOW}; with `args`, only those with that command line."""
        return savers_of(self.user, self.binary, args)

    def read_log(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def close(self):
        try:
            if self.daemon.poll() is None:
                self.command("-exit")
                try:
                    self.daemon.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.daemon.kill()
                    self.daemon.wait(timeout=harness.TOOL_TIMEOUT)
        finally:
            self.log.close()
            os.unlink(self.log_path)

    def _ready(self):
        if self.daemon.poll() is not None:
            raise AssertionError(f"xscreensaver ended (code {self.daemon.returncode}):\n{self.read_log()}")
        return self.command("-version")[0] == 0


def savers_of(user, binary, args=None):
    """The processes of `user` that run the program file `binary` (the same
    file, whatever path it was started by) now, as {pid: the window named
    in their XSCREENSAVER_WINDOW}; with `args`, only those with that command
    line after the program's name."""
    found = {}
    mine = os.stat(binary)
    for pid in user.processes():
        try:
            exe = os.stat(f"/proc/{pid}/exe")
            if (exe.st_dev, exe.st_ino) != (mine.st_dev, mine.st_ino) or harness_ended(pid):
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                argv = [a.decode() for a in cmdline.read().split(b"\0")[1:-1]]
            with open(f"/proc/{pid}/environ", "rb") as environ:
                pairs = dict(item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item)
        except OSError:
            continue  # it has gone
        if args is not None and argv != list(args):
            continue
        window = pairs.get(b"XSCREENSAVER_WINDOW")
        found[pid] = int(window, 0) if window else None
    return found


def model_colours(connection, area):
    """How many pixels of an area (x, y, width, height) of the screen show
    the model's colours: the blue octahedron, and the red cube, orange
    spheres and green cube."""
    x, y, width, height = area
    image = connection.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    blue = warm = 0
    for i in range(0, len(data) - 3, 4 * 3):  # every third pixel is enough
        b, g, r = data[i], data[i + 1], data[i + 2]
        if b > 40 and b > r + 20 and b > g + 10:
            blue += 1
        elif r > 120 and r > b + 60:
            warm += 1
    return blue, warm


def shows_model(connection, area):
    """True when the area shows the model: blue and warm pixels, each more
    than a stray pixel could be."""
    blue, warm = model_colours(connection, area)
    return blue > 200 and warm > 200


def harness_ended(pid):
    """True once the process has ended (gone, or a zombie not yet reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True

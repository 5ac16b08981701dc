"""Screen-saver hosts run for real: XScreenSaver as a user, its log, and
the savers that a host runs."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from .processes import Closing, ended, environment_of, same_file, stop, wait_until


class DaemonLog(Closing):
    """What a daemon run as `user` writes, in a file of its own under the
    temporary folder, read back for a failure's message; removed at the
    end."""

    def __init__(self, user, daemon):
        self.path = os.path.join(tempfile.gettempdir(), f"{user.name}-{daemon}-{os.getpid()}.log")
        self.file = open(self.path, "wb")

    def text(self):
        self.file.flush()
        with open(self.path, errors="replace") as log:
            return log.read()

    def close(self):
        self.file.close()
        os.unlink(self.path)


class XScreenSaverDaemon(Closing):
    """The real XScreenSaver, run as `user` on `server`, with settings that
    run only our saver (a copy of `binary` in the user's home, which the
    user may run wherever the build is), named by its full path so that no
    installed copy is found first, and that blank, lock or fade nothing by
    themselves. Started, it answers commands.

        with harness.XScreenSaverDaemon(x, user, harness.BINARY) as daemon:
            daemon.command("-activate")
            daemon.savers()                    # {pid: window id} of our savers
    """

    SETTINGS = ("mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\n"
                "fade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                "grabDesktopImages:\tFalse\nprograms:\tGL: {binary} --root \\n\n")

    def __init__(self, server, user, binary):
        self.server, self.user = server, user
        folder = os.path.join(user.home, "bin")
        os.makedirs(folder, exist_ok=True)
        self.binary = os.path.join(folder, "tovarin")
        # A saver of a test before may still be ending (its threads going,
        # its main one a zombie already), and the copy it runs cannot be
        # written then ("Text file busy"): the new copy is made under
        # another name and renamed over it.
        fresh = f"{self.binary}.new"
        shutil.copy2(binary, fresh)
        os.replace(fresh, self.binary)
        settings = os.path.join(user.home, ".xscreensaver")
        with open(settings, "w") as out:
            out.write(self.SETTINGS.format(binary=self.binary))
        for path in (folder, self.binary, settings):
            os.chown(path, user.uid, user.gid)
        self.log = DaemonLog(user, "xscreensaver")
        self.daemon = user.start(["xscreensaver", "-no-splash", "-verbose"], server.display, stdout=self.log.file,
                                 stderr=subprocess.STDOUT)
        try:
            wait_until(self._ready, what="xscreensaver to answer", interval=0.2)
        except BaseException:
            self.close()
            raise

    def command(self, *args):
        """Runs xscreensaver-command as the user: its exit code and output."""
        return self.user.run(["xscreensaver-command", *args], self.server.display)

    def savers(self, args=None):
        """Our savers that run now, as {pid: the window named in their
        XSCREENSAVER_WINDOW}; with `args`, only those with that command line.
        A tovarin of the user's that is not the copy named in the settings
        fails the test."""
        found = savers_of(self.user, self.binary, args)
        for pid in self.user.processes():
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() != "tovarin" or pid in found or ended(pid):
                        continue
                exe = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                continue  # it has gone
            if not same_file(exe, self.binary):
                raise AssertionError(f"XScreenSaver ran {exe}, not the fresh build named in its settings")
        return found

    def read_log(self):
        return self.log.text()

    def deactivate(self, savers):
        """Deactivates XScreenSaver and waits until the savers (their pids)
        have all ended: for each, the seconds from the moment XScreenSaver
        told it to end to its end.

        The moment is when xscreensaver-gfx's line "N: killing pid PID"
        shows in the log, which it writes just before it sends the saver
        SIGTERM. The time from the deactivation to that line is
        XScreenSaver's own, and not short: the daemon ends xscreensaver-gfx
        with SIGTERM, which xscreensaver-gfx only notes in its handler
        (XtNoticeSignal) for its event loop; when the signal comes as the
        loop goes to wait (the command that deactivates wakes it too), it is
        acted on at the loop's next wakeup, its timer of about five seconds.
        A saver that ends before XScreenSaver tells it to (no such line)
        fails the wait."""
        code, said = self.command("-deactivate")
        if code != 0:
            raise AssertionError(f"xscreensaver-command -deactivate failed ({code}): {said}")
        told, gone = {}, {}

        def all_gone():
            now = time.monotonic()
            # The ends first, then the log: a saver that has ended by
            # XScreenSaver's signal has its line in the log by then.
            for pid in savers:
                if pid not in gone and ended(pid):
                    gone[pid] = now
            log = self.read_log()
            for pid in savers:
                if pid not in told and re.search(rf"killing pid {pid}\b", log):
                    told[pid] = now
            return len(gone) == len(savers) and len(told) == len(savers)
        try:
            wait_until(all_gone, what=f"XScreenSaver to end the savers {sorted(savers)}", interval=0.01)
        except AssertionError as error:
            raise AssertionError(f"{error}; ended: {sorted(gone)}, told to end: {sorted(told)}; the log:\n"
                                 f"{self.read_log()}") from None
        return {pid: max(0.0, gone[pid] - told[pid]) for pid in savers}

    def close(self):
        """Asks the daemon to exit, then ends whatever of our savers is left."""
        try:
            stop(self.daemon, grace=10, ask=lambda: self.command("-exit"))
        finally:
            for pid in savers_of(self.user, self.binary):
                stop(pid)
            self.log.close()

    def _ready(self):
        if self.daemon.poll() is not None:
            raise AssertionError(f"xscreensaver ended (code {self.daemon.returncode}):\n{self.read_log()}")
        return self.command("-version")[0] == 0


def savers_of(user, binary, args=None):
    """The processes of `user` that run the program file `binary` now (the
    same file, whatever path it was started by), as {pid: the window named
    in their XSCREENSAVER_WINDOW}; with `args`, only those with that command
    line after the program's name."""
    found = {}
    for pid in user.processes():
        try:
            if not same_file(f"/proc/{pid}/exe", binary) or ended(pid):
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                argv = [a.decode() for a in cmdline.read().split(b"\0")[1:-1]]
            environment = environment_of(pid)
        except OSError:
            continue  # it has gone
        if not environment:
            continue  # in the middle of its exec: read again at the next look
        window = environment.get("XSCREENSAVER_WINDOW")
        if args is not None and argv != list(args):
            continue
        found[pid] = int(window, 0) if window else None
    return found

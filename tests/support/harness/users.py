"""Other users: programs run as someone else, with a home of their own."""
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

from .processes import TOOL_TIMEOUT, Closing, environment_of, stop, wait_until


class User(Closing):
    """Someone that programs run as, with a home folder of its own: every
    program started here runs as that user (through setpriv, when it is not
    the test's own user), in that home, with a plain environment of its own.
    The user's processes are those of its uid whose HOME is that home, so
    that a uid shared with other programs (nobody) is no trouble.

        with harness.UnixUser("tovarin-other") as user:
            process = user.start(["xscreensaver"], x.display)   # a Popen
            code, said = user.run(["xscreensaver-command", "-version"], x.display)

    Closing ends every process of the user, those started here first."""

    def __init__(self, name, uid, gid, home):
        self.name, self.uid, self.gid, self.home = name, uid, gid, home
        self.started = []

    def command(self, args):
        """A command line that runs `args` as the user."""
        if self.uid == os.geteuid():
            return list(args)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--", *args]

    def env(self, display):
        """A plain environment of the user's own on a display."""
        return {"PATH": "/usr/bin:/bin", "HOME": self.home, "USER": self.name, "LOGNAME": self.name,
                "DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1"}

    def start(self, args, display, **popen):
        """Starts a program as the user, in its home folder: its Popen."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(self.command(args), env=self.env(display), cwd=self.home, **popen)
        self.started.append(process)
        return process

    def start_with_folder(self, folder, over, args, display, **popen):
        """Starts a program as the user, as start() does, in a mount namespace
        of its own where `folder` is mounted over the machine's folder `over`
        (such as /usr/libexec/xscreensaver): the program and what it starts
        find the folder's files there, and nothing on the machine changes.
        Needs root (unshare, mount)."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        process = subprocess.Popen([shutil.which("unshare"), "--mount", "--propagation", "private", "sh", "-c",
                                    script, "sh", folder, over, *self.command(args)],
                                   env=self.env(display), cwd=self.home, **popen)
        self.started.append(process)
        return process

    def run(self, args, display):
        """Runs a program as the user: its exit code and what it said."""
        result = subprocess.run(self.command(args), env=self.env(display), cwd=self.home, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TOOL_TIMEOUT)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def can_run(self, path):
        """True when the user may run the program at that path."""
        return subprocess.run(self.command(["test", "-x", path]), timeout=TOOL_TIMEOUT).returncode == 0

    def runnable(self, binary):
        """A path of the program that the user may run: its own, or where the
        build lies out of the user's reach, a copy in the user's home."""
        if self.can_run(binary):
            return binary
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, os.path.basename(binary))
        # A saver of a test before may still be running the old copy, which
        # cannot be written then ("Text file busy"): the new copy is made
        # under another name and renamed over it.
        fresh = f"{copy}.new"
        shutil.copy2(binary, fresh)
        os.replace(fresh, copy)
        os.chown(folder, self.uid, self.gid)
        return copy

    def processes(self):
        """The pids of every process that runs as the user now."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if (os.stat(f"/proc/{entry}").st_uid == self.uid
                            and environment_of(entry).get("HOME") == self.home):
                        found.append(int(entry))
                except OSError:
                    pass  # it has gone, or is another user's
        return found

    def close(self):
        """Ends what was started as the user, then what those started in
        turn, each by its pid."""
        for process in self.started:
            stop(process)
        self.started = []
        for pid in self.processes():
            stop(pid)
        wait_until(lambda: not self.processes(), what=f"the processes of {self.name} to end")


class UnixUser(User):
    """An unprivileged Unix user made for the test, with a home folder that
    useradd makes, removed with everything it left; the test is skipped
    (with the reason) where users cannot be made. The user's name is the
    one given with the test process's pid after it ("tovarin-desk2-4711"),
    so that two test runs at once on one machine each have users of their
    own; users of that name whose test process has gone (a run that was
    killed) are removed first."""

    def __init__(self, name):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making a Unix user for the test needs root")
        if shutil.which("useradd") is None or shutil.which("setpriv") is None:
            raise unittest.SkipTest("useradd and setpriv are needed to make a Unix user")
        self._remove_left_behind(name)
        name = f"{name}-{os.getpid()}"
        home = tempfile.mkdtemp(prefix=f"{name}-")
        os.rmdir(home)  # useradd makes it, owned by the user
        subprocess.run(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group", name],
                       check=True, capture_output=True, timeout=TOOL_TIMEOUT)
        entry = pwd.getpwnam(name)
        super().__init__(name, entry.pw_uid, entry.pw_gid, home)

    def set_password(self, password):
        """Gives the user a password, which PAM then checks (a screen
        locker's unlock)."""
        subprocess.run(["chpasswd"], input=f"{self.name}:{password}\n".encode(), check=True, capture_output=True,
                       timeout=TOOL_TIMEOUT)

    def close(self):
        """Ends the user's processes, then removes the user and its home."""
        try:
            super().close()
            self._remove_left_in_tmp()
        finally:
            self._remove(self.name)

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

    @classmethod
    def _remove_left_behind(cls, name):
        """Removes the users "NAME-PID" whose test process PID has ended."""
        for entry in pwd.getpwall():
            left = re.fullmatch(re.escape(name) + r"-([0-9]+)", entry.pw_name)
            if left and not os.path.exists(f"/proc/{left.group(1)}"):
                cls._remove(entry.pw_name)

    @staticmethod
    def _remove(name):
        try:
            pwd.getpwnam(name)
        except KeyError:
            return
        subprocess.run(["userdel", "--remove", name], capture_output=True, timeout=TOOL_TIMEOUT)


class UnprivilegedUser(User):
    """The user nobody where the test runs as root (XScreenSaver runs no
    display mode for root), the test's own user otherwise, with a fresh
    home folder of its own that closing removes."""

    NOBODY = 65534

    def __init__(self, prefix="tovarin-home-"):
        home = tempfile.mkdtemp(prefix=prefix)
        if os.geteuid() == 0:
            os.chown(home, self.NOBODY, self.NOBODY)
            os.chmod(home, 0o755)
            super().__init__(pwd.getpwuid(self.NOBODY).pw_name, self.NOBODY, self.NOBODY, home)
        else:
            super().__init__(pwd.getpwuid(os.geteuid()).pw_name, os.geteuid(), os.getegid(), home)

    def close(self):
        """Ends the user's processes, then removes its home folder."""
        try:
            super().close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)

"""Processes: bounded waits, what /proc tells of a process, and the one way
a test, the harness or a benchmark stops a process it started (stop())."""
import os
import re
import signal
import subprocess
import time


# How long a wait lasts at most unless told otherwise: long enough for a
# sanitizer build on a busy two-core machine.
DEFAULT_TIMEOUT = 30.0
# How long an external tool (xdotool, xwininfo, import) may take.
TOOL_TIMEOUT = 30.0


class Closing:
    """What a with-block closes at its end: close() is each class's own."""

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()


class Program:
    """A started tovarin process; its output is collected when it ends."""

    def __init__(self, popen):
        self.popen = popen
        self.stdout = ""
        self.stderr = ""

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The exit code; raises TimeoutError (and kills it) if it is still running."""
        try:
            out, err = self.popen.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"tovarin still running after {timeout} s") from None
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")
        return self.popen.returncode

    def kill(self):
        """Kills it at once (SIGKILL), as a crash would, and collects its output."""
        stop(self.popen)
        out, err = self.popen.communicate(timeout=TOOL_TIMEOUT)
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what="condition", interval=0.05):
    """Polls condition() until it gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stop(process, grace=0.0, group=False, ask=None, timeout=TOOL_TIMEOUT):
    """Ends a process and waits until it has ended: where `grace` is more
    than 0, asked first (with SIGTERM, or by calling `ask`, a program's own
    way of asking it to exit) and given `grace` seconds to end by itself;
    then killed with SIGKILL. `process` is a Popen of ours, which is reaped,
    or the pid of a process that is not our child (a program that another
    one started), which is waited for until it has ended. With `group` the
    signals go to the process group that it leads (it and what it started).
    A process that has ended already is left as it is; one that is not
    gone `timeout` seconds after SIGKILL fails the caller (TimeoutError)."""
    pid = process if isinstance(process, int) else process.pid

    def gone(seconds):
        if isinstance(process, int):
            deadline = time.monotonic() + seconds
            while not ended(pid):
                if time.monotonic() > deadline:
                    return False
                time.sleep(0.01)
            return True
        try:
            process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def send(sig):
        try:
            if group:
                try:
                    os.killpg(pid, sig)
                    return
                except ProcessLookupError:
                    pass  # it leads no group of its own: the process alone
            os.kill(pid, sig)
        except ProcessLookupError:
            pass  # it has gone meanwhile

    if gone(0):
        return
    if grace > 0:
        if ask is None:
            send(signal.SIGTERM)
        else:
            ask()
        if gone(grace):
            return
    send(signal.SIGKILL)
    if not gone(timeout):
        raise TimeoutError(f"process {pid} still there {timeout} s after SIGKILL")


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (the state letter
    first), or None once the process has gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return parse_stat(stat.read())
    except OSError:
        return None


def parse_stat(text):
    """The fields of a /proc/PID/stat text after the command name, which may
    hold blanks and brackets of its own: they follow the last ")"."""
    return text.rsplit(")", 1)[1].split()


def process_state(pid):
    """The state letter of a process (R, S, T, Z, ...), "" once it has gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else ""


def ended(pid):
    """True once the process has ended (gone, or a zombie not yet reaped)."""
    return process_state(pid) in ("", "Z", "X")


def environment_of(pid):
    """A process's environment variables (raises OSError once it has gone,
    or where it may not be read)."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
    return {key.decode(errors="replace"): value.decode(errors="replace") for key, value in pairs}


def same_file(path, other):
    """True when two paths name one file (its device and inode), whatever
    the paths say."""
    try:
        first, second = os.stat(path), os.stat(other)
    except OSError:
        return False
    return (first.st_dev, first.st_ino) == (second.st_dev, second.st_ino)


# The names of the saver's previous-instance lock files.
LOCK_NAME = re.compile(r"tovarin-[0-9a-f]{16}")


def descriptor(pid, fd):
    """What a process's descriptor is open on, "" for a closed one or once
    the process has gone."""
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        return ""


def lock_files_of(pid):
    """The saver's lock files that a process holds open ([] once it has gone)."""
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return []
    targets = (descriptor(pid, fd) for fd in descriptors)
    return [target for target in targets if LOCK_NAME.fullmatch(os.path.basename(target))]

"""The tests' own screen-saver host (foreign_host.cpp) from Python: an X
window of a given size and place that a saver is handed in
XSCREENSAVER_WINDOW, and the host's reports of what happens to it.

    with harness.XServer() as x, ForeignHost(x, "320x240+60+40") as host:
        saver = x.start(harness.BINARY, "--root", env=host.saver_env())
        host.wait_for_damage(1, program=saver)     # the saver drew a frame
        host.damage_times()                         # when each frame came
        host.reports("configure", "map", "unmap")   # what else happened

The host's program is named by TOVARIN_FOREIGN_HOST (see
tests/e2e/CMakeLists.txt). Every wait is bounded, as everywhere in the
harness.
"""
import os
import queue
import re
import signal
import subprocess
import threading

from . import processes


class ForeignHost(processes.Closing):
    """A running foreign_host: its window's id, place and size, the events
    it selects on the window, and every line it has reported."""

    def __init__(self, x, geometry, *options, timeout=processes.DEFAULT_TIMEOUT):
        binary = os.environ.get("TOVARIN_FOREIGN_HOST")
        if not binary:
            raise RuntimeError("TOVARIN_FOREIGN_HOST does not name the host program")
        match = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", geometry)
        self.width, self.height, self.x, self.y = (int(v) for v in match.groups())
        self._x = x
        self._lines = queue.Queue()
        self._seen = []
        self.popen = subprocess.Popen([binary, geometry, *options], env=x.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        try:
            first = self._next(timeout)
            ready = re.fullmatch(r"window (0x[0-9a-f]+) mask (0x[0-9a-f]+)", first or "")
            if not ready:
                raise AssertionError(f"the host did not report its window: {first!r}")
            self.id, self.mask = int(ready.group(1), 16), int(ready.group(2), 16)
        except BaseException:
            self.close()
            raise

    def close(self):
        processes.stop(self.popen)
        self.popen.stderr.close()  # its standard output is closed by the reader

    def saver_env(self, value=None):
        """The environment that hands this window to a saver (its id in hex,
        or `value` as it is)."""
        return dict(self._x.env, XSCREENSAVER_WINDOW=value if value is not None else hex(self.id))

    def map(self):
        """Has the host map its window (one made with --unmapped)."""
        os.kill(self.popen.pid, signal.SIGUSR1)

    def reports(self, *kinds):
        """Every line reported so far (after the first), or those of the kinds."""
        while True:
            try:
                self._seen.append(self._lines.get_nowait())
            except queue.Empty:
                break
        return [line for line in self._seen if line and (not kinds or line.split()[0] in kinds)]

    def damage_times(self):
        """When each change of the window's pixels came, in seconds of the
        monotonic clock (time.monotonic reads the same clock)."""
        return [float(line.split()[1]) for line in self.reports("damage")]

    def wait_for_damage(self, count, timeout=processes.DEFAULT_TIMEOUT, program=None, since=None):
        """The damage times once there are `count` of them (after `since`, a
        monotonic time, when given). If a program is given and it ends
        meanwhile, the wait fails at once."""
        def enough():
            if program is not None and not program.running():
                raise AssertionError(f"tovarin ended (code {program.popen.returncode}) before drawing")
            times = [t for t in self.damage_times() if since is None or t > since]
            return times if len(times) >= count else None
        return processes.wait_until(enough, timeout, f"{count} frames in the host's window", interval=0.005)

    def _read(self):
        with self.popen.stdout:
            for raw in self.popen.stdout:
                self._lines.put(raw.decode(errors="replace").strip())
        self._lines.put(None)

    def _next(self, timeout):
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"the host said nothing in {timeout} s") from None


def suspend(program):
    """Suspends a process with SIGSTOP and waits until it is stopped (SIGCONT
    lets it go on)."""
    os.kill(program.popen.pid, signal.SIGSTOP)
    processes.wait_until(lambda: processes.process_state(program.popen.pid) == "T", what="the saver to stop",
                       interval=0.005)

"""What a careless or hostile client does to a saver on its X server, and
what /proc tells of the saver meanwhile: a flood of sent events, written as
raw requests by a process of its own so that it goes as fast as the server
takes it; the saver's resident size and CPU time.

    with EventFlood(x.display, window.id) as flood:   # until closed
        ...
        flood.sent()                                    # requests written so far
    resident_kib(pid)                                   # VmRSS
    cpu_seconds(pid)                                    # user + system time
"""
import os
import subprocess
import sys

from . import processes

# The flood's own program: one connection of python-xlib, used for the atom
# only; then the same SendEvent request (a ClientMessage of a type that no
# one handles, sent to the window's owner) written again and again, a block
# at a time, straight to the socket. Nothing is read back: the requests have
# no reply. It prints how many requests it wrote, every block.
FLOOD_PROGRAM = r"""
import struct, sys, time
from Xlib import display as xdisplay
connection = xdisplay.Display(sys.argv[1])
window = int(sys.argv[2])
atom = connection.intern_atom("TOVARIN_TEST_FLOOD")
connection.sync()
order = "<" if sys.byteorder == "little" else ">"
event = struct.pack(order + "BBHII20x", 33, 32, 0, window, atom)
request = struct.pack(order + "BBHII", 25, 0, 11, window, 0) + event
block = request * 4096
rate = float(sys.argv[3])
sock = connection.display.socket
sent = 0
start = time.monotonic()
while True:
    if rate > 0:
        ahead = sent / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
    sock.sendall(block)
    sent += 4096
    print(sent, flush=True)
"""


class EventFlood(processes.Closing):
    """A process that floods a window with sent events until it is closed:
    `rate` events a second at most, or as fast as the server takes them."""

    def __init__(self, display, window_id, rate=0):
        self.popen = subprocess.Popen([sys.executable, "-c", FLOOD_PROGRAM, display, str(window_id), str(rate)],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        self._last = 0

    def sent(self):
        """How many requests the flood has written so far (read from its
        reports, without waiting for more)."""
        os.set_blocking(self.popen.stdout.fileno(), False)
        try:
            while True:
                line = self.popen.stdout.readline()
                if not line:
                    break
                self._last = int(line)
        except (BlockingIOError, ValueError):
            pass
        return self._last

    def running(self):
        return self.popen.poll() is None

    def close(self):
        processes.stop(self.popen)
        self.popen.stdout.close()


def _status_field(pid, name):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {name} for process {pid}")


def resident_kib(pid):
    """The process's resident size in KiB (VmRSS)."""
    return _status_field(pid, "VmRSS")


def cpu_seconds(pid):
    """The CPU time that the process has used so far, user and system, in
    seconds."""
    fields = processes.stat_fields(pid)
    if fields is None:
        raise AssertionError(f"process {pid} has gone")
    ticks = os.sysconf("SC_CLK_TCK")
    # After the command name: state is field 0, utime 11, stime 12.
    return (int(fields[11]) + int(fields[12])) / ticks

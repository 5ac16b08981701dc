#!/usr/bin/python3
"""Another local user and the saver's previous-instance names: a user that
the test makes listens on every name of our scope that can be known
beforehand and fills the connection queues of the names it sees. The saver
still runs when none of ours does (it is not made to believe that an
instance runs), and a second start still ends at once while one runs (two
are never made to run)."""
import os
import signal
import subprocess
import unittest

import harness

# The other user's program: it listens on the names it is given, then, on a
# line "flood" on its standard input, connects to every listening name of
# the scope that the kernel shows until each queue is full, and keeps all
# of it open until its standard input ends.
INTRUDER = r"""
import os, resource, socket, sys
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # room for a queue of thousands
prefix = sys.argv[1]
held = []
for name in sys.argv[2:]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind("\0" + name)
    s.listen(4)
    held.append(s)
print("ready", flush=True)
for line in sys.stdin:
    if line.strip() != "flood":
        continue
    mine = {"@" + name for name in sys.argv[2:]}
    full = 0
    with open("/proc/net/unix") as table:
        names = [row.split()[-1] for row in table.read().splitlines()[1:] if len(row.split()) > 7]
    for name in names:
        if not name.startswith("@" + prefix) or name in mine:
            continue
        for _ in range(100000):
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            except OSError:
                break  # no descriptors left
            s.setblocking(False)
            try:
                s.connect("\0" + name[1:])
            except BlockingIOError:
                s.close()
                full += 1
                break
            except OSError:
                s.close()
                break
            held.append(s)
    print("flooded", full, flush=True)
"""


def names_of(pid):
    """The abstract names that the kernel shows for the sockets of a process."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    with open("/proc/net/unix") as table:
        rows = [row.split() for row in table.read().splitlines()[1:]]
    return [row[7][1:] for row in rows if len(row) > 7 and row[6] in inodes and row[7].startswith("@tovarin/")]


def name_listed(name):
    """True while the kernel shows a socket of that abstract name."""
    with open("/proc/net/unix") as table:
        return any(row.split()[-1] == "@" + name for row in table.read().splitlines()[1:] if len(row.split()) > 7)


class AnotherUser(unittest.TestCase):
    # The other user holds the lowest ticket and a choosing name of our
    # scope that never goes: our saver runs all the same. Then it fills the
    # queue of our saver's name: a second start still ends at once, with
    # nothing shown, and the first runs on.
    def test_cannot_fake_an_instance_nor_make_two_run(self):
        with harness.UnixUser("tovarin-desk1") as user, harness.XServer() as x:
            # The scope's prefix, as the name that a first saver holds shows it.
            first = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=first)
            names = names_of(first.popen.pid)
            self.assertEqual(len(names), 1, names)
            prefix = names[0].rsplit("/", 2)[0] + "/"
            os.kill(first.popen.pid, signal.SIGKILL)
            first.wait()
            harness.wait_until(lambda: not name_listed(names[0]), what="the killed saver's name to go")

            intruder = user.start(["/usr/bin/python3", "-c", INTRUDER, prefix,
                                   prefix + "t/0000000000000000", prefix + "c/0000000000000000"],
                                  x.display, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.assertEqual(intruder.stdout.readline().decode().strip(), "ready")

            saver = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=saver)

            intruder.stdin.write(b"flood\n")
            intruder.stdin.flush()
            said = intruder.stdout.readline().decode().split()
            self.assertEqual(said[:1], ["flooded"])
            self.assertGreaterEqual(int(said[1]), 1, "the queue of our saver's name did not fill")

            second = x.start(harness.BINARY, "/s")
            self.assertEqual(second.wait(), 0, second.stderr)
            self.assertEqual(second.stdout + second.stderr, "")
            self.assertEqual(len(x.mapped_windows("Form1")), 1)
            self.assertTrue(saver.running())
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            intruder.stdin.close()
            intruder.wait(timeout=harness.TOOL_TIMEOUT)
            intruder.stdout.close()


if __name__ == "__main__":
    harness.main()

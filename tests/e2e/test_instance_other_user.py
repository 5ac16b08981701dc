#!/usr/bin/python3
"""Another local user and the saver's previous-instance lock: a user that
the test makes opens and closes listening sockets and files around what
the saver holds, and tries to reach its lock, while second starts are tried
beside a running saver: none runs, and nothing of the lock can be reached.
Without a runtime folder the lock lies in the user's own cache folder,
where no other user can squat it: still one saver runs."""
import os
import shutil
import stat
import subprocess
import unittest

import harness

# The other user's program: until a line comes on its standard input, it
# opens and closes listening sockets (on the abstract names that savers
# once used, and on others), makes, locks and removes a file of the lock's
# name where it may write, and tries to list the saver's lock folder and to
# open and look at its lock file. Then it says how many rounds it made and
# what it reached.
INTRUDER = r"""
import fcntl, os, random, resource, select, socket, sys
folder, lock, uid = sys.argv[1], sys.argv[2], sys.argv[3]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
beside = os.path.join("/tmp", "intruder-%d-%s" % (os.getuid(), os.path.basename(lock)))
reached = []
made = os.getpid() << 20  # names of this intruder's own, beside another run's
def listener():
    global made
    made += 1
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    name = "tovarin/%s/%016x/t/%016x" % (uid, made, made) if made % 2 else "%s-%d" % (lock, made)
    s.bind("\0" + name)
    s.listen(4)
    return s
def attempt(what, action):
    try:
        action()
        reached.append(what)
    except OSError:
        pass  # refused, as it must be
pool = [listener() for _ in range(min(4000, hard - 100))]
print("ready", flush=True)
rounds = 0
while not select.select([sys.stdin], [], [], 0)[0]:
    for i in random.sample(range(len(pool)), 200):
        pool[i].close()
        pool[i] = listener()
    fd = os.open(beside, os.O_CREAT | os.O_RDWR, 0o666)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    os.close(fd)
    os.unlink(beside)
    attempt("listed the folder", lambda: os.listdir(folder))
    attempt("opened the lock", lambda: os.close(os.open(lock, os.O_RDONLY)))
    attempt("looked at the lock", lambda: os.stat(lock))
    attempt("made a file in the folder", lambda: os.close(os.open(os.path.join(folder, "x"), os.O_CREAT | os.O_RDWR)))
    rounds += 1
print("rounds", rounds, "reached", len(reached), "|".join(sorted(set(reached))), flush=True)
"""

def saver_of(user, binary):
    """The pid of the one saver that runs as the user (runuser starts it as
    a child of its own)."""
    found = []
    for pid in user.processes():
        try:
            if os.readlink(f"/proc/{pid}/exe") == binary:
                found.append(pid)
        except OSError:
            pass
    if len(found) != 1:
        raise AssertionError(f"savers of {user.name}: {found}")
    return found[0]


def socket_names_of(pid):
    """The names that the kernel shows for the sockets of a process."""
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
    return [row[7] for row in rows if len(row) > 7 and row[6] in inodes]


def remove(path):
    """Removes a file, a link or a folder with all it holds, if it is there."""
    if os.path.islink(path) or os.path.isfile(path):
        os.unlink(path)
    elif os.path.isdir(path):
        shutil.rmtree(path)


class AnotherUser(unittest.TestCase):
    # While the other user churns sockets and files around the saver's
    # lock and tries to reach it, second starts beside the running saver
    # each end at once with nothing shown, and the other user reaches none
    # of it. The lock is one 0600 file in a 0700 folder of ours, and the
    # saver holds no named socket that anyone could list.
    def test_cannot_reach_the_lock_nor_make_two_run(self):
        with harness.UnixUser("tovarin-inst1") as user, harness.XServer() as x:
            saver = x.start(harness.BINARY, "/s")
            x.wait_for_window("Form1", program=saver)
            locks = harness.lock_files_of(saver.popen.pid)
            self.assertEqual(len(locks), 1, locks)
            lock = locks[0]
            folder = os.path.dirname(lock)
            info = os.stat(folder)
            self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (os.getuid(), 0o700), folder)
            info = os.lstat(lock)
            self.assertTrue(stat.S_ISREG(info.st_mode))
            self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (os.getuid(), 0o600), lock)
            self.assertEqual([n for n in socket_names_of(saver.popen.pid) if "tovarin" in n], [])

            intruder = user.start(["/usr/bin/python3", "-c", INTRUDER, folder, lock, str(os.getuid())],
                                  x.display, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.assertEqual(intruder.stdout.readline().decode().strip(), "ready")
            try:
                for attempt in range(30):
                    second = x.start(harness.BINARY, "/s")
                    self.assertEqual(second.wait(), 0, f"start {attempt}: {second.stderr}")
                    self.assertEqual(second.stdout + second.stderr, "", f"start {attempt}")
                together = x.start_together(harness.BINARY, "/s", count=4)
                for second in together:
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "")
            finally:
                intruder.stdin.write(b"stop\n")
                intruder.stdin.close()
            said = intruder.stdout.readline().decode().split()
            intruder.wait(timeout=harness.TOOL_TIMEOUT)
            intruder.stdout.close()
            self.assertEqual(said[:1], ["rounds"], said)
            self.assertGreaterEqual(int(said[1]), 1, "the other user made no round")
            self.assertEqual(said[2:4], ["reached", "0"], said)

            self.assertEqual(len(x.mapped_windows("Form1")), 1)
            self.assertTrue(saver.running())
            self.assertEqual(harness.lock_files_of(saver.popen.pid), [lock])
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)

    # The saver run by a user without a runtime folder keeps its lock in a
    # folder of its own in the user's cache folder, which no other user can
    # make first. Another user who has made /tmp/tovarin-<uid> (the place
    # that savers once fell back to) and files and links of the lock folder's
    # names wherever it may write changes nothing: the saver says nothing,
    # a second start ends at once, and the first's end leaves an empty
    # folder, 0700.
    def test_no_runtime_folder_and_a_squatter(self):
        with harness.UnixUser("tovarin-i20own") as owner, harness.UnixUser("tovarin-i20sq") as squatter, \
                harness.XServer() as x:
            if os.path.exists(f"/run/user/{owner.uid}"):
                self.skipTest(f"the user {owner.name} has a runtime folder: the fallback is not used")
            binary = owner.runnable(harness.BINARY)
            theirs = os.path.join(squatter.home, "theirs")
            squats = [f"{base}/tovarin-{owner.uid}" for base in ("/tmp", "/var/tmp", "/dev/shm")]
            squats += [f"/tmp/tovarin-{owner.uid}-{name}" for name in ("link", "cache")]

            def start():
                return harness.Program(owner.start([binary, "/s"], x.display,
                                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE))

            try:
                self.assertEqual(squatter.run(["mkdir", "-p", "-m", "0777", theirs], x.display)[0], 0)
                for i, place in enumerate(squats):
                    remove(place)
                    squat = ["mkdir", "-m", "0777", place] if i % 2 == 0 else ["ln", "-s", theirs, place]
                    code, said = squatter.run(squat, x.display)
                    self.assertEqual(code, 0, said)
                saver = start()
                x.wait_for_window("Form1", program=saver)
                folder = os.path.join(owner.home, ".cache", "tovarin")
                self.assertEqual([os.path.dirname(p) for p in harness.lock_files_of(saver_of(owner, binary))], [folder])
                info = os.lstat(folder)
                self.assertTrue(stat.S_ISDIR(info.st_mode))
                self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (owner.uid, 0o700))
                for attempt in range(3):
                    second = start()
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "", f"start {attempt}")
                together = [harness.Program(owner.start([binary, "/s"], x.display, stdout=subprocess.PIPE,
                                                        stderr=subprocess.PIPE)) for _ in range(4)]
                for second in together:
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "")
                self.assertEqual(len(x.mapped_windows("Form1")), 1)
                self.assertEqual(os.listdir(theirs), [], "nothing made in the other user's folders")
                x.key("a")
                self.assertEqual(saver.wait(), 0, saver.stderr)
                self.assertEqual(saver.stdout + saver.stderr, "")
                self.assertEqual(os.listdir(folder), [], "the lock went with the saver")
            finally:
                for place in squats:
                    remove(place)


if __name__ == "__main__":
    harness.main()

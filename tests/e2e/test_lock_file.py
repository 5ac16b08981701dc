#!/usr/bin/python3
"""The saver's previous-instance lock file over a long session: its folder
is chosen by rules that do not change from moment to moment, a lock that a
full folder could not hold at the start is taken as soon as it can be, and
no file is left behind by a saver that ended, however it ended (SIGKILL
aside, whose file the next start takes over). A preview and a host's value
that names no window take no lock at all. Every test keeps its locks in a
runtime folder of its own."""
import errno
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import harness

def private_folder(prefix):
    """A fresh folder of the test's own with mode 0700 (a runtime folder)."""
    folder = tempfile.TemporaryDirectory(prefix=prefix)
    os.chmod(folder.name, 0o700)
    return folder


class LockFile(unittest.TestCase):
    # The runtime folder is full (a small tmpfs with no inode left) at the
    # first start: the saver runs and says why in one line. Once a file there
    # is removed, it takes its lock there within a few of its frames, and a
    # second start after that ends at once beside it. Nothing goes to the
    # fallback folder in the home meanwhile.
    def test_full_runtime_folder_then_freed(self):
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("mounting a small tmpfs needs root")
        with harness.XServer() as x, tempfile.TemporaryDirectory(prefix="tovarin-full-") as base:
            runtime = os.path.join(base, "runtime")
            home = os.path.join(base, "home")
            os.mkdir(runtime, 0o700)
            os.mkdir(home, 0o700)
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,nr_inodes=16,mode=0700", "tmpfs",
                                      runtime], capture_output=True, timeout=harness.TOOL_TIMEOUT)
            if mounted.returncode != 0:
                self.skipTest(f"no tmpfs could be mounted: {mounted.stderr.decode(errors='replace')}")
            try:
                fillers = []
                for i in range(1000):
                    try:
                        path = os.path.join(runtime, f"filler-{i}")
                        open(path, "x").close()
                        fillers.append(path)
                    except OSError as error:
                        if error.errno != errno.ENOSPC:
                            raise
                        break
                env = dict(x.env, XDG_RUNTIME_DIR=runtime, HOME=home)
                env.pop("XDG_CACHE_HOME", None)
                first = x.start(harness.BINARY, "/s", env=env)
                x.wait_for_window("Form1", program=first)
                self.assertEqual(harness.lock_files_of(first.popen.pid), [])
                os.unlink(fillers.pop())
                locks = harness.wait_until(lambda: harness.lock_files_of(first.popen.pid),
                                           what="the first saver to take its lock once there is room")
                self.assertEqual([os.path.dirname(lock) for lock in locks], [runtime])
                for _ in range(3):
                    second = x.start(harness.BINARY, "/s", env=env)
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stdout + second.stderr, "")
                self.assertEqual(len(x.mapped_windows("Form1")), 1)
                self.assertEqual(os.listdir(home), [], "nothing in the fallback folder")
                x.key("a")
                self.assertEqual(first.wait(), 0, first.stderr)
                self.assertRegex(first.stderr, r'^tovarin: the one-instance lock cannot be taken now \("'
                                               + re.escape(runtime) + r'/tovarin-[0-9a-f]{16}": No space left on '
                                               r'device\): running without it until it can\n$')
                self.assertEqual(sorted(os.listdir(runtime)), sorted(os.path.basename(f) for f in fillers))
            finally:
                if subprocess.run(["umount", runtime], capture_output=True).returncode != 0:
                    subprocess.run(["umount", "-l", runtime], capture_output=True)

    # 200 starts on distinct host windows, ten at a time, each ended as a
    # host ends it (SIGTERM), or by its window being destroyed: no lock file
    # is left, and each saver held one while it ran.
    def test_host_windows_leave_no_files(self):
        with harness.XServer() as x, private_folder("tovarin-locks-") as runtime:
            env = dict(x.env, XDG_RUNTIME_DIR=runtime)
            connection = x.connection()
            for batch in range(20):
                windows = [harness.simple_window(connection, 160, 120) for _ in range(10)]
                for window in windows:
                    window.map()
                harness.sync(connection)
                savers = [x.start(harness.BINARY, "/s", env=dict(env, XSCREENSAVER_WINDOW=hex(window.id)))
                          for window in windows]
                for n, (window, saver) in enumerate(zip(windows, savers)):
                    pid = saver.popen.pid
                    harness.wait_until(lambda: harness.lock_files_of(pid) or not saver.running(),
                                       what=f"saver {batch * 10 + n} to take its lock")
                    self.assertTrue(saver.running(), saver.stderr)
                    if n == 0:
                        window.destroy()
                        harness.sync(connection)
                        self.assertEqual(saver.wait(), 1, saver.stderr)
                        self.assertEqual(saver.stderr.count("\n"), 1, saver.stderr)
                    else:
                        os.kill(pid, signal.SIGTERM)
                        self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
                        self.assertEqual(saver.stdout + saver.stderr, "")
                        window.destroy()
                harness.sync(connection)
                self.assertEqual(os.listdir(runtime), [], f"files left after batch {batch}")

    # A preview (with or without a host), and a host's value that names no
    # window, take no lock: no lock file is ever opened (the opens are
    # traced), and none is left.
    def test_preview_and_bad_host_values_take_no_lock(self):
        strace = shutil.which("strace")
        if strace is None:
            self.fail("strace is not installed (scripts/install-deps installs it)")
        with harness.XServer() as x, private_folder("tovarin-nolock-") as runtime:
            connection = x.connection()
            window = harness.simple_window(connection, 160, 120)
            window.map()
            harness.sync(connection)
            cases = [  # arguments, XSCREENSAVER_WINDOW, exit code
                (["/p"], None, 0),
                (["/P", "123"], hex(window.id), 0),
                (["/s"], "not-a-window", 1),
                (["/s"], "0x7ffffff0", 1),
                (["/c"], "0x7ffffff0", 0),
            ]
            for args, host, code in cases:
                with self.subTest(args=args, host=host):
                    env = dict(x.env, XDG_RUNTIME_DIR=runtime, ASAN_OPTIONS="detect_leaks=0")
                    if host is not None:
                        env["XSCREENSAVER_WINDOW"] = host
                    trace = os.path.join(tempfile.gettempdir(), f"tovarin-nolock-{os.getpid()}.trace")
                    try:
                        program = x.start(strace, "-f", "-qq", "-e", "trace=open,openat,creat", "-o", trace,
                                          harness.BINARY, *args, env=env)
                        self.assertEqual(program.wait(), code, program.stderr)
                        with open(trace) as lines:
                            opened = [line for line in lines.read().splitlines() if harness.LOCK_NAME.search(line)]
                    finally:
                        if os.path.exists(trace):
                            os.unlink(trace)
                    self.assertEqual(opened, [], "a lock file was opened")
                    self.assertEqual(os.listdir(runtime), [])

    # Ten starts at the same moment: exactly one runs, again and again; its
    # end leaves nothing.
    def test_ten_at_once_exactly_one_runs(self):
        with harness.XServer() as x, private_folder("tovarin-ten-") as runtime:
            env = dict(x.env, XDG_RUNTIME_DIR=runtime)
            for attempt in range(3):
                starts = x.start_together(harness.BINARY, "/s", count=10, env=env)
                harness.wait_until(lambda: sum(s.running() for s in starts) <= 1, what="all but one to end")
                running = [s for s in starts if s.running()]
                self.assertEqual(len(running), 1, f"attempt {attempt}")
                for start in starts:
                    if start is not running[0]:
                        self.assertEqual(start.wait(), 0, start.stderr)
                        self.assertEqual(start.stdout + start.stderr, "")
                x.wait_for_window("Form1", program=running[0])
                self.assertEqual(len(x.mapped_windows("Form1")), 1)
                x.key("a")
                self.assertEqual(running[0].wait(), 0, running[0].stderr)
                self.assertEqual(os.listdir(runtime), [])

    # A saver killed with SIGKILL leaves its file; the next start is not
    # blocked by it, takes that very file over, and removes it at its end.
    def test_killed_saver_file_is_taken_over(self):
        with harness.XServer() as x, private_folder("tovarin-killed-") as runtime:
            env = dict(x.env, XDG_RUNTIME_DIR=runtime)
            first = x.start(harness.BINARY, "/s", env=env)
            x.wait_for_window("Form1", program=first)
            os.kill(first.popen.pid, signal.SIGKILL)
            self.assertEqual(first.wait(), -signal.SIGKILL)
            left = os.listdir(runtime)
            self.assertEqual(len(left), 1)
            inode = os.stat(os.path.join(runtime, left[0])).st_ino
            harness.wait_until(lambda: not x.mapped_windows("Form1"), what="the killed window to go")
            second = x.start(harness.BINARY, "/s", env=env)
            x.wait_for_window("Form1", program=second)
            self.assertEqual(harness.lock_files_of(second.popen.pid), [os.path.join(runtime, left[0])])
            self.assertEqual(os.stat(os.path.join(runtime, left[0])).st_ino, inode)
            x.key("a")
            self.assertEqual(second.wait(), 0, second.stderr)
            self.assertEqual(os.listdir(runtime), [])


if __name__ == "__main__":
    harness.main()

#!/usr/bin/python3
"""The saver's process, whatever its parent hands down: closed standard
descriptors, job-control stops, an ignored SIGCHLD, an authority file that
cannot be read. Each is started as a careless parent would start it, and
the saver still runs as one, takes its keys and ends as it should."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

def start_shell(x, line, *args, env=None, **popen):
    """Starts tovarin through `sh -c line` (the binary is "$0", the
    arguments "$@"), so the shell's redirections hand it what they say; what
    it keeps of standard output and error is piped back."""
    popen.setdefault("stdin", subprocess.DEVNULL)
    popen.setdefault("stdout", subprocess.PIPE)
    popen.setdefault("stderr", subprocess.PIPE)
    process = subprocess.Popen(["sh", "-c", line, harness.BINARY, *args], env=env or x.env, **popen)
    program = harness.Program(process)
    x.programs.append(program)
    return program


class ProcessStart(unittest.TestCase):
    # Standard input and output closed: input is /dev/null in the running
    # saver and output a copy of standard error (as always), its lock is a
    # file of its own that it still holds, and a second start ends at once
    # beside it.
    def test_closed_input_and_output(self):
        with harness.XServer() as x:
            saver = start_shell(x, 'exec "$0" "$@" <&- >&-', "/s")
            x.wait_for_window("Form1", program=saver)
            pid = saver.popen.pid
            self.assertEqual(harness.descriptor(pid, 0), "/dev/null")
            self.assertEqual(harness.descriptor(pid, 1), harness.descriptor(pid, 2))
            self.assertEqual(len(harness.lock_files_of(pid)), 1)
            for _ in range(3):
                second = x.start(harness.BINARY, "/s")
                self.assertEqual(second.wait(), 0, second.stderr)
                self.assertEqual(second.stdout + second.stderr, "")
            self.assertEqual(len(x.mapped_windows("Form1")), 1)
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertEqual(saver.stderr, "")

    # Standard error closed: it is /dev/null in the running saver, not its
    # X connection, and a key still ends it.
    def test_closed_standard_error(self):
        with harness.XServer() as x:
            saver = start_shell(x, 'exec "$0" "$@" 2>&-', "/s")
            x.wait_for_window("Form1", program=saver)
            self.assertEqual(harness.descriptor(saver.popen.pid, 2), "/dev/null")
            x.key("a")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(saver.stdout, "")

    # Standard error closed, and an OpenGL driver that cannot be loaded: the
    # libraries' complaints go to /dev/null, none into the X connection (every
    # write is traced with what its descriptor is), and the saver ends with 1
    # instead of waiting on a broken X stream.
    def test_closed_standard_error_and_no_driver(self):
        strace = shutil.which("strace")
        if strace is None:
            self.fail("strace is not installed (scripts/install-deps installs it)")
        with harness.XServer() as x:
            trace = os.path.join(tempfile.gettempdir(), f"tovarin-stderr-{os.getpid()}.trace")
            env = dict(x.env, LIBGL_DRIVERS_PATH="/nonexistent", ASAN_OPTIONS="detect_leaks=0")
            env.pop("LIBGL_ALWAYS_SOFTWARE", None)
            try:
                saver = start_shell(x, f'exec {strace} -f -y -qq -s 200 -e trace=write,writev -o {trace} "$0" "$@" 2>&-',
                                    "/s", env=env)
                self.assertEqual(saver.wait(timeout=60), 1)
                with open(trace, errors="replace") as lines:
                    writes = lines.read().splitlines()
            finally:
                if os.path.exists(trace):
                    os.unlink(trace)
            complaints = [w for w in writes if "failed to" in w or "error" in w.lower()]
            self.assertNotEqual(complaints, [], "the missing driver was told somewhere")
            self.assertEqual([w for w in complaints if "socket:" in w], [], "error text sent to the X server")
            self.assertTrue(all("</dev/null>" in w for w in complaints), complaints)

    # Stop signals sent to a saver in a process group of its own whose parent
    # is in another (as a shell's job, which they would stop): it keeps
    # drawing, and a key still ends it.
    def test_job_control_stops_are_ignored(self):
        with harness.XServer() as x:
            process = subprocess.Popen([harness.BINARY, "/s"], env=x.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, process_group=0)
            saver = harness.Program(process)
            x.programs.append(saver)
            window = x.wait_for_window("Form1", program=saver)
            self.assertEqual(os.getpgid(process.pid), process.pid)
            for stop in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
                os.kill(process.pid, stop)
            time.sleep(0.5)  # a stop would have come by now
            self.assertNotEqual(harness.process_state(process.pid), "T", "the saver was stopped")
            counter = x.frame_counter(window)
            try:
                counter.poll(2)
                self.assertGreater(counter.frames, 0, "no frame drawn after the stop signals")
            finally:
                counter.close()
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertEqual(saver.stdout + saver.stderr, "")

    # A parent that ignores SIGCHLD: the about box, dismissed with Return,
    # still ends with 0 and says nothing.
    def test_ignored_sigchld(self):
        with harness.XServer() as x:
            process = subprocess.Popen([harness.BINARY, "/c"], env=x.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
            about = harness.Program(process)
            x.programs.append(about)
            box = x.wait_for_box(program=about)
            # No window manager gives the box the focus: the keys go where
            # the pointer is.
            x.move_pointer(box.x + box.width // 2, box.y + box.height // 4)
            x.key("Return")
            self.assertEqual(about.wait(), 0, about.stderr)
            self.assertEqual(about.stdout + about.stderr, "")

    # An authority file that is a FIFO (which would wait for a writer) or a
    # device (/dev/zero, which never ends): the saver says that it cannot
    # read it, in one line that names it, ends with 1 at once, and burns no
    # CPU on it; the about box's text goes to standard error before it.
    def test_authority_file_that_cannot_be_read(self):
        with harness.XServer() as x, tempfile.TemporaryDirectory(prefix="tovarin-xauth-") as folder:
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo)
            for path, kind in ((fifo, "a FIFO"), ("/dev/zero", "a device")):
                for switch, before in (("/s", ""), ("/c", "Tovarin\nby Selbrik\n")):
                    with self.subTest(authority=path, switch=switch):
                        before_times = os.times()
                        program = x.start(harness.BINARY, switch, env=dict(x.env, XAUTHORITY=path))
                        self.assertEqual(program.wait(), 1, program.stderr)
                        after = os.times()
                        cpu = (after.children_user - before_times.children_user
                               + after.children_system - before_times.children_system)
                        self.assertLess(cpu, 2.5, "CPU seconds spent on the file")
                        self.assertEqual(program.stdout, "")
                        self.assertEqual(program.stderr,
                                         f'{before}tovarin: cannot open display "{x.display}" (the authority file '
                                         f'"{path}" cannot be read: it is {kind}, not a regular file)\n')


if __name__ == "__main__":
    harness.main()

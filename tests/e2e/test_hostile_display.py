#!/usr/bin/python3
"""The saver against a hostile or broken X display, and with nobody to see
it: a flood of sent events, events sent by other clients in place of real
input, another client that restacks it or gives it a border, a locker's grab
that the saver's own window never hears of, other spellings of the display
and a lock file tampered with, a window larger than OpenGL can draw, a
screen that shrinks under the pointer, signals and small faults of the
process's start, and a window covered whole. Each case is another X client
of the test's own (python3-xlib), or the real input tools."""
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import Xlib.protocol.event
from Xlib import X

import harness
from harness.foreign_host import ForeignHost
from harness.hostile import EventFlood, cpu_seconds, resident_kib
from harness.soak import built_with_asan
from test_x_errors import geometry, top_window

# How soon the saver must have answered another client, as measured here
# (it answers within a second; the rest is room for a loaded machine).
PROMPT = 3.0
# How long a saver is watched to see that it keeps running.
SETTLE = 1.5


def private_folder(prefix):
    """A fresh folder of the test's own with mode 0700 (a runtime folder)."""
    folder = tempfile.TemporaryDirectory(prefix=prefix)
    os.chmod(folder.name, 0o700)
    return folder


def saver_env(x, runtime, **extra):
    """The server's environment with the locks in a runtime folder of the
    test's own."""
    env = dict(x.env, XDG_RUNTIME_DIR=runtime)
    env.update(extra)
    return env


def start_saver(test, x, env=None, pointer=(300, 300)):
    """Puts the pointer somewhere known, starts the saver and waits for its
    window to have the focus and frames to reach it."""
    x.move_pointer(*pointer)
    saver = x.start(harness.BINARY, "/s", env=env)
    window = x.wait_for_window("Form1", program=saver)
    harness.wait_until(lambda: x.focus() == window.id, what="the focus on the saver")
    x.wait_for_frames(window)
    test.assertTrue(saver.running())
    return saver, window


def assert_runs_on(test, saver, what):
    """The saver still runs after SETTLE seconds."""
    time.sleep(SETTLE)
    test.assertTrue(saver.running(), f"{what} ended the saver (code {saver.popen.returncode}): "
                    + ("" if saver.running() else saver.popen.stderr.read().decode(errors="replace")))


def own_window(connection, window):
    return connection.create_resource_object("window", window.id)


# The flood's pace: far more events than any real source sends, and within
# what Xvfb delivers on a loaded two-core machine (beyond it, the server
# itself holds the events back, and every answer behind them). A sanitizer
# build's allocator costs each event that XCB reads several times more.
FLOOD_RATE = 1000000
SANITIZED_FLOOD_RATE = 300000
# How long the flooded saver may take to draw its ten frames at most.
FRAMES_WITHIN = 16.0


class Flood(unittest.TestCase):
    # Another client floods the saver's window with sent events for several
    # seconds: frames go on being drawn, a real key ends the saver within a
    # moment, and its resident size stops growing once the flood has begun
    # (a bounded queue: what it holds after 2 s, it holds after 6 s).
    def test_frames_go_on_and_a_key_ends_it(self):
        with harness.XServer() as x:
            # A sanitizer build keeps freed memory aside for a while (256 MiB
            # of it unless told otherwise), which would count as growth here;
            # 16 MiB fill in a moment, as in the soak.
            options = ":".join(part for part in (os.environ.get("ASAN_OPTIONS", ""), "quarantine_size_mb=16") if part)
            saver, window = start_saver(self, x, env=dict(x.env, ASAN_OPTIONS=options))
            pid = saver.popen.pid
            rate = SANITIZED_FLOOD_RATE if built_with_asan(harness.BINARY) else FLOOD_RATE
            with EventFlood(x.display, window.id, rate) as flood:
                time.sleep(2.0)
                settled = resident_kib(pid)
                started = flood.sent()
                counter = x.frame_counter(window)
                watched = time.monotonic()
                try:
                    # Ten frames in 4 s; a sanitizer build that shares a
                    # loaded machine's cores with the flood and the server
                    # may fall behind for a while, and still draws them
                    # within FRAMES_WITHIN.
                    frames = counter.poll(4.0)
                    while frames < 10 and time.monotonic() - watched < FRAMES_WITHIN:
                        frames = counter.poll(0.5)
                finally:
                    counter.close()
                watched = time.monotonic() - watched
                most = resident_kib(pid)
                sent = flood.sent() - started
                # On a loaded machine the flood may fall behind its pace; a
                # quarter of it still floods.
                self.assertGreater(sent, rate, "the flood is too slow to tell anything")
                self.assertGreaterEqual(frames, 10, f"{frames} frames in {watched:.1f} s, a flood of {sent} events")
                pressed = time.monotonic()
                x.key("a")
                while saver.running() and time.monotonic() - pressed < PROMPT:
                    time.sleep(0.02)
                self.assertFalse(saver.running(), "a real key did not end the saver under the flood")
                self.assertTrue(flood.running())
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertLess(most - settled, 64 * 1024, f"resident size grew from {settled} to {most} KiB")


def sent_events(connection, window):
    """The events that another client sends to the saver's window in place
    of real ones, by name: each comes with send_event set."""
    root = connection.screen().root
    target = own_window(connection, window)
    parent = harness.simple_window(connection, 50, 50)
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    keycode = connection.keysym_to_keycode(ord("a"))
    return [
        ("KeyPress", X.KeyPressMask,
         Xlib.protocol.event.KeyPress(time=X.CurrentTime, root=root, window=target, same_screen=1, child=X.NONE,
                                      root_x=300, root_y=300, event_x=300, event_y=300, state=0, detail=keycode)),
        ("MotionNotify", X.PointerMotionMask,
         Xlib.protocol.event.MotionNotify(time=X.CurrentTime, root=root, window=target, same_screen=1,
                                          child=X.NONE, root_x=900, root_y=700, event_x=900, event_y=700,
                                          state=0, detail=0)),
        ("UnmapNotify", X.StructureNotifyMask,
         Xlib.protocol.event.UnmapNotify(event=target, window=target, from_configure=0)),
        ("DestroyNotify", X.StructureNotifyMask, Xlib.protocol.event.DestroyNotify(event=target, window=target)),
        ("ReparentNotify", X.StructureNotifyMask,
         Xlib.protocol.event.ReparentNotify(event=target, window=target, parent=parent, x=0, y=0,
                                            override=1)),
        ("WM_DELETE_WINDOW", X.NoEventMask,
         Xlib.protocol.event.ClientMessage(window=target, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))),
        ("FocusOut NotifyGrab", X.FocusChangeMask,
         Xlib.protocol.event.FocusOut(window=target, mode=X.NotifyGrab, detail=X.NotifyNonlinear)),
    ]


class SentEvents(unittest.TestCase):
    # Another client sends the saver's window a key, a long pointer move, an
    # unmap, a destroy, a reparent, a window manager's close and a focus
    # loss to a grab: none of them counts. The saver runs on, still raises
    # itself over a window mapped above it, and real input (XTEST's key)
    # ends it with exit code 0 and nothing on standard error.
    def test_sent_events_count_for_nothing(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            other = harness.connect(x.display)
            try:
                for name, mask, event in sent_events(other, window):
                    own_window(other, window).send_event(event, event_mask=mask, propagate=False)
                    harness.sync(other)
                    assert_runs_on(self, saver, f"a sent {name}")
                notice = other.screen().root.create_window(20, 20, 200, 80, 0, X.CopyFromParent,
                                                           override_redirect=True)
                notice.map()
                harness.sync(other)
                harness.wait_until(lambda: top_window(other) == window.id, timeout=PROMPT,
                                   what="the saver's window on top again after a sent focus loss")
            finally:
                other.close()
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertEqual(saver.stderr, "")


class Stacking(unittest.TestCase):
    # Another client puts the saver's window below its own (a restack, a
    # circulation of the root's children, a lowering), or gives it a border
    # 100 pixels wide: within a moment the window is on top again, without
    # a border and over the whole screen.
    def test_restacked_or_bordered_comes_back(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            other = harness.connect(x.display)
            try:
                cover = other.screen().root.create_window(0, 0, 300, 200, 0, X.CopyFromParent,
                                                          override_redirect=True)
                cover.map()
                harness.sync(other)
                harness.wait_until(lambda: top_window(other) == window.id, timeout=PROMPT,
                                   what="the saver's window on top")
                target = own_window(other, window)
                moves = [("restacked below another", lambda: target.configure(sibling=cover, stack_mode=X.Below)),
                         ("circulated to the bottom", lambda: other.screen().root.circulate(X.LowerHighest)),
                         ("lowered", lambda: target.configure(stack_mode=X.Below))]
                for name, move in moves:
                    with self.subTest(name):
                        move()
                        harness.sync(other)
                        self.assertNotEqual(top_window(other), window.id)
                        harness.wait_until(lambda: top_window(other) == window.id, timeout=PROMPT,
                                           what=f"the saver's window on top again after it was {name}")
                target.configure(border_width=100)
                harness.sync(other)

                def whole():
                    g = target.get_geometry()
                    return (g.border_width, g.x, g.y, g.width, g.height) == (0, 0, 0, *harness.SCREEN)
                harness.wait_until(whole, timeout=PROMPT, what="the border gone again")
            finally:
                other.close()
            self.assertTrue(saver.running(), saver.stderr if not saver.running() else "")
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


class Locker(unittest.TestCase):
    # A client takes the keyboard focus, then a locker grabs the keyboard
    # (or the pointer) and maps its window: the saver, which hears of the
    # grab from none of its own window's events, stays below the locker.
    # Once the locker has gone, a key ends the saver.
    def test_never_above_a_lockers_grab(self):
        for grab in ("keyboard", "pointer"):
            with self.subTest(grab), harness.XServer() as x:
                saver, window = start_saver(self, x)
                client = harness.connect(x.display)
                locker_connection = harness.connect(x.display)
                try:
                    editor = client.screen().root.create_window(600, 500, 200, 100, 0, X.CopyFromParent,
                                                                override_redirect=True)
                    editor.map()
                    harness.sync(client)
                    editor.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
                    harness.sync(client)
                    root = locker_connection.screen().root
                    locker = root.create_window(0, 0, *harness.SCREEN, 0, X.CopyFromParent, override_redirect=True)
                    if grab == "keyboard":
                        status = grab_as_a_locker(lambda: root.grab_keyboard(False, X.GrabModeAsync,
                                                                             X.GrabModeAsync, X.CurrentTime))
                    else:
                        status = grab_as_a_locker(lambda: root.grab_pointer(False, X.PointerMotionMask,
                                                                            X.GrabModeAsync, X.GrabModeAsync,
                                                                            X.NONE, X.NONE, X.CurrentTime))
                    self.assertEqual(status, X.GrabSuccess)
                    locker.map()
                    harness.sync(locker_connection)
                    deadline = time.monotonic() + 2 * SETTLE
                    while time.monotonic() < deadline:
                        self.assertEqual(top_window(locker_connection), locker.id, "the saver rose above the locker")
                        time.sleep(0.05)
                    locker_connection.ungrab_keyboard(X.CurrentTime)
                    locker_connection.ungrab_pointer(X.CurrentTime)
                    locker.destroy()
                    harness.sync(locker_connection)
                    editor.destroy()
                    harness.sync(client)
                finally:
                    locker_connection.close()
                    client.close()
                harness.wait_until(lambda: x.focus() == window.id, timeout=PROMPT, what="the focus back")
                x.key("a")
                self.assertEqual(saver.wait(), 0, saver.stderr)


def grab_as_a_locker(attempt):
    """Makes a grab as a screen locker does, trying again for a while: the
    saver's own look at whether another client grabs is a grab of a moment,
    during which a try fails with AlreadyGrabbed. X's answer to the last
    try."""
    deadline = time.monotonic() + PROMPT
    while True:
        status = attempt()
        if status != X.AlreadyGrabbed or time.monotonic() > deadline:
            return status
        time.sleep(0.01)


def other_spellings(x):
    """Other names of the TCP server `x` (":N"): the loopback addresses and
    the host's name, where they reach it."""
    number = int(x.display.lstrip(":"))
    names = []
    for host in ("localhost", "127.0.0.1", "[::1]", socket.gethostname()):
        try:
            with socket.create_connection((host.strip("[]"), 6000 + number), timeout=2):
                pass
        except OSError:
            continue
        names.append(f"{host}:{number}")
    return names


class OneInstance(unittest.TestCase):
    # The server is reached by TCP as well: a saver started with DISPLAY
    # spelt as another name of the same server ends at once beside the first
    # one, and shows no window.
    def test_one_per_server_however_named(self):
        with harness.XServer(extra_args=["-listen", "tcp", "-ac"]) as x, private_folder("tovarin-r-") as runtime:
            names = other_spellings(x)
            self.assertIn(f"localhost:{x.display.lstrip(':')}", names)
            first, window = start_saver(self, x, env=saver_env(x, runtime))
            for name in names:
                with self.subTest(name):
                    watcher = x.map_watcher()
                    second = x.start(harness.BINARY, "/s", env=saver_env(x, runtime, DISPLAY=name))
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(second.stderr, "")
                    self.assertEqual(watcher.mapped(), [], "the second saver showed a window")
                    watcher.close()
            self.assertTrue(first.running())
            x.key("a")
            self.assertEqual(first.wait(), 0, first.stderr)

    # The running saver's lock file is removed, or replaced by a symbolic
    # link, a FIFO or a folder: a second start still ends at once.
    def test_lock_file_tampered_with(self):
        tampers = {
            "removed": lambda path: None,
            "a symbolic link": lambda path: os.symlink("/nonexistent", path),
            "a FIFO": lambda path: os.mkfifo(path, 0o600),
            "a folder": lambda path: os.mkdir(path, 0o700),
        }
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime:
            for name, tamper in tampers.items():
                with self.subTest(name):
                    first, window = start_saver(self, x, env=saver_env(x, runtime))
                    [path] = harness.lock_files_of(first.popen.pid)
                    os.unlink(path)
                    tamper(path)
                    watcher = x.map_watcher()
                    second = x.start(harness.BINARY, "/s", env=saver_env(x, runtime))
                    self.assertEqual(second.wait(), 0, second.stderr)
                    self.assertEqual(watcher.mapped(), [], "the second saver showed a window")
                    watcher.close()
                    self.assertTrue(first.running())
                    x.key("a")
                    self.assertEqual(first.wait(), 0, first.stderr)
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    elif os.path.lexists(path):
                        os.unlink(path)

    # Another program makes a file of the same name after the running
    # saver's file was removed: the saver's end leaves that file alone.
    def test_end_removes_only_its_own_file(self):
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime:
            saver, window = start_saver(self, x, env=saver_env(x, runtime))
            [path] = harness.lock_files_of(saver.popen.pid)
            os.unlink(path)
            with open(path, "x"):
                pass
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            self.assertTrue(os.path.exists(path), "the saver removed another's file by its name")

    # Under a host the scope is the host's window: two savers on two host
    # windows of one server run side by side, and both end with their hosts.
    def test_host_windows_are_scopes_of_their_own(self):
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime, \
                ForeignHost(x, "320x240+0+0") as one, ForeignHost(x, "320x240+400+0") as two:
            savers = [x.start(harness.BINARY, "--root", env=dict(host.saver_env(), XDG_RUNTIME_DIR=runtime))
                      for host in (one, two)]
            for host, saver in zip((one, two), savers):
                host.wait_for_damage(3, program=saver)
            for saver in savers:
                self.assertTrue(saver.running())
                os.kill(saver.popen.pid, signal.SIGTERM)
                self.assertEqual(saver.wait(), -signal.SIGTERM, saver.stderr)
            self.assertEqual(os.listdir(runtime), [])


class BeyondOpenGl(unittest.TestCase):
    # A host's window larger than OpenGL can draw (its viewport and
    # renderbuffer limits; 16384 for Mesa's software rasteriser): one line
    # that says so, exit code 1, before any frame, and no lock file left.
    def test_too_large_host_window(self):
        for size in (32767, 20000):
            with self.subTest(size), harness.XServer() as x, private_folder("tovarin-r-") as runtime, \
                    ForeignHost(x, f"{size}x{size}+0+0") as host:
                saver = x.start(harness.BINARY, "--root", env=dict(host.saver_env(), XDG_RUNTIME_DIR=runtime))
                self.assertEqual(saver.wait(), 1, saver.stderr)
                lines = saver.stderr.splitlines()
                self.assertEqual(len(lines), 1, saver.stderr)
                self.assertIn(f"{size}x{size}", lines[0])
                self.assertIn("OpenGL", lines[0])
                self.assertEqual(host.reports("damage"), [])
                self.assertEqual(os.listdir(runtime), [])


# A mode of 800x600 that the test adds to Xvfb's one output (cvt's modeline).
SMALL_MODE = ("800x600", "38.25 800 832 912 1024 600 603 607 624 -hsync +vsync")


class ScreenShrinks(unittest.TestCase):
    # The screen shrinks to 800x600 with the pointer at 1001,700: the server
    # moves the pointer to 799,599, which is no move of the user's. The
    # saver runs on; a move of 31 pixels from there ends it.
    def test_pointer_moved_by_the_server(self):
        with harness.XServer() as x:
            name, modeline = SMALL_MODE
            x.tool("xrandr", "--newmode", name, *modeline.split())
            x.tool("xrandr", "--addmode", "screen", name)
            saver, window = start_saver(self, x, pointer=(1001, 700))
            x.tool("xrandr", "--output", "screen", "--mode", name)
            harness.wait_until(lambda: x.pointer() == (799, 599), timeout=PROMPT, what="the pointer clamped")
            harness.wait_until(lambda: geometry(x.connection(), window.id) == (0, 0, 800, 600), timeout=PROMPT,
                               what="the saver over the new screen")
            assert_runs_on(self, saver, "the screen's change")
            x.move_pointer(780, 580)
            assert_runs_on(self, saver, "a move within the rule")
            x.move_pointer(768, 599)
            self.assertEqual(saver.wait(), 0, saver.stderr)


# Every signal whose default action ends the process, beyond the four that
# end a saver on purpose.
OTHER_ENDING_SIGNALS = ("USR1", "USR2", "ALRM", "XCPU", "XFSZ", "VTALRM", "PROF")


class SignalsAndSmallFaults(unittest.TestCase):
    # Each of them ends the saver by its default action, and the lock file
    # goes with it.
    def test_every_ending_signal_removes_the_lock(self):
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime:
            for name in OTHER_ENDING_SIGNALS:
                with self.subTest(name):
                    number = getattr(signal, "SIG" + name)
                    saver, _window = start_saver(self, x, env=saver_env(x, runtime))
                    self.assertEqual(len(harness.lock_files_of(saver.popen.pid)), 1)
                    os.kill(saver.popen.pid, number)
                    self.assertEqual(saver.wait(), -number, saver.stderr)
                    self.assertEqual(os.listdir(runtime), [], f"SIG{name} left the lock file")

    # The server takes no more clients: one line of the saver's own, which
    # says so, and exit code 1, on its own and under a host alike.
    def test_server_full(self):
        with harness.XServer(extra_args=["-maxclients", "64"]) as x, private_folder("tovarin-r-") as runtime, \
                ForeignHost(x, "320x240+0+0") as host:
            fillers = []
            try:
                while len(fillers) < 200:
                    try:
                        fillers.append(harness.connect(x.display))
                    except RuntimeError:
                        break
                self.assertLess(len(fillers), 200)
                for env in (saver_env(x, runtime), dict(host.saver_env(), XDG_RUNTIME_DIR=runtime)):
                    with self.subTest(host="XSCREENSAVER_WINDOW" in env):
                        saver = x.start(harness.BINARY, "/s", env=env)
                        self.assertEqual(saver.wait(), 1, saver.stderr)
                        lines = saver.stderr.splitlines()
                        self.assertEqual(len(lines), 1, saver.stderr)
                        self.assertTrue(lines[0].startswith("tovarin: "), lines[0])
                        self.assertIn("Maximum number of clients reached", lines[0])
            finally:
                for filler in fillers:
                    filler.close()

    # Out of file descriptors, the line says so, not that no server answers.
    def test_out_of_descriptors(self):
        if built_with_asan(harness.BINARY):
            self.skipTest("the sanitizers' own type check needs descriptors of its own, and ends the saver first")
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime:
            saver = x.start("sh", "-c", 'ulimit -n 5; exec "$0" /s', harness.BINARY, env=saver_env(x, runtime))
            self.assertEqual(saver.wait(), 1, saver.stderr)
            lines = saver.stderr.splitlines()
            self.assertEqual(len(lines), 1, saver.stderr)
            self.assertIn("descriptors", lines[0])
            self.assertNotIn("no X server answers", lines[0])

    # An authority file of 1 GiB is no authority file: one line that says
    # so at once, not that the display does not answer.
    def test_huge_authority_file(self):
        with harness.XServer() as x, private_folder("tovarin-r-") as runtime:
            path = os.path.join(runtime, "Xauthority")
            with open(path, "wb") as authority:
                authority.truncate(1 << 30)  # sparse: no room taken
            saver = x.start(harness.BINARY, "/s", env=saver_env(x, runtime, XAUTHORITY=path))
            started = time.monotonic()
            self.assertEqual(saver.wait(), 1, saver.stderr)
            self.assertLess(time.monotonic() - started, PROMPT)
            lines = saver.stderr.splitlines()
            self.assertEqual(len(lines), 1, saver.stderr)
            self.assertIn("too large", lines[0])
            self.assertNotIn("does not answer", lines[0])

    # Relative XDG_CACHE_HOME and XDG_RUNTIME_DIR are no settings, as the
    # XDG rules say: nothing is written under the current folder (neither
    # the lock nor the shader cache), the lock is taken in /run/user or the
    # home's cache all the same, and a second start ends at once.
    def test_relative_xdg_folders(self):
        with harness.XServer() as x, private_folder("tovarin-cwd-") as cwd, private_folder("tovarin-h-") as home:
            os.mkdir(os.path.join(cwd, "relative"), 0o700)
            env = dict(x.env, XDG_CACHE_HOME="relative", XDG_RUNTIME_DIR="relative", HOME=home)
            x.move_pointer(300, 300)
            saver = harness.Program(subprocess.Popen([harness.BINARY, "/s"], env=env, cwd=cwd,
                                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                                     stderr=subprocess.PIPE))
            x.programs.append(saver)
            window = x.wait_for_window("Form1", program=saver)
            counter = x.frame_counter(window)
            try:
                harness.wait_until(lambda: counter.poll(0.2) >= 5, what="frames on the screen")
            finally:
                counter.close()
            locks = harness.lock_files_of(saver.popen.pid)
            self.assertEqual(len(locks), 1, saver.stderr if not saver.running() else "")
            self.assertFalse(locks[0].startswith(cwd), locks[0])
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)
            written = [os.path.join(top, name) for top, dirs, files in os.walk(cwd) for name in dirs + files]
            self.assertEqual(written, [os.path.join(cwd, "relative")], "written under the current folder")


class NobodySees(unittest.TestCase):
    # A locker maps a window over the whole screen and grabs the keyboard:
    # while it covers the saver's window, the saver draws no frame (its CPU
    # time is a small part of what drawing costs), and once it has gone the
    # frames come again at once.
    def test_no_frames_while_covered(self):
        with harness.XServer() as x:
            saver, window = start_saver(self, x)
            pid = saver.popen.pid
            start = cpu_seconds(pid)
            time.sleep(4.0)
            drawing = cpu_seconds(pid) - start
            locker_connection = harness.connect(x.display)
            try:
                # As a locker does: the keyboard first, then its window
                # over everything (a window shown before any grab is one
                # that the saver covers again).
                root = locker_connection.screen().root
                self.assertEqual(grab_as_a_locker(lambda: root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                                                             X.CurrentTime)), X.GrabSuccess)
                harness.sync(locker_connection)
                locker = root.create_window(0, 0, *harness.SCREEN, 0, X.CopyFromParent, override_redirect=True,
                                            background_pixel=locker_connection.screen().black_pixel)
                locker.map()
                harness.sync(locker_connection)
                time.sleep(0.5)
                self.assertEqual(top_window(locker_connection), locker.id)
                start = cpu_seconds(pid)
                time.sleep(4.0)
                covered = cpu_seconds(pid) - start
                self.assertEqual(top_window(locker_connection), locker.id)
                self.assertLess(covered, drawing / 3, f"{covered:.2f} s of CPU covered, {drawing:.2f} s drawing")
                counter = x.frame_counter(window)
                try:
                    locker_connection.ungrab_keyboard(X.CurrentTime)
                    locker.destroy()
                    harness.sync(locker_connection)
                    harness.wait_until(lambda: counter.poll(0.2) >= 3, timeout=PROMPT, what="frames again")
                finally:
                    counter.close()
            finally:
                locker_connection.close()
            self.assertTrue(saver.running())
            x.key("a")
            self.assertEqual(saver.wait(), 0, saver.stderr)


if __name__ == "__main__":
    harness.main()

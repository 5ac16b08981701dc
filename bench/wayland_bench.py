#!/usr/bin/env python3
"""Tovarin on Wayland beside bare Wayland EGL programs, on a headless sway.

Starts sway 1.7 headless (the tests' Sway, as a Unix user made for the run:
sway refuses root; the pixman renderer, Mesa's software EGL for the
clients) with one output of 1920 x 1080 and no bar, and on it, taking
turns, the real saver, `tovarin /s`, with its swaps reported by the
preloaded tovarin_bench_swap_shim (every eglSwapBuffers, written as it ends
through _exit), the bare wayland-client, wayland-egl and
EGL program drawing the same scene (tovarin_bench_bare_wayland_scene) and
the same bare program clearing and swapping once (tovarin_bench_bare_wayland).
Measures the CPU a frame (the saver against the bare scene), the start to
the first swap's return (the saver against the bare clear and swap), and
that the saver starts no Xwayland and opens no X connection: its DISPLAY names a listening socket of the driver's own where a
desktop's lazily started Xwayland would listen, which counts every
connection made to it, and the X servers counted are those started while it
runs as the compositor's user (as Xwayland would be).

    wayland_bench.py BUILD_DIR [--quick]   the rows alone
    wayland_bench.py --self-test           the driver's own arithmetic

run_bench.py puts these rows in its table (scripts/bench).
"""
import argparse
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import harness  # tests/support: the Unix user, sway, stop()
from harness.figures import BenchError as WaylandBenchError
from harness.figures import fmt, median, now_ns, parse_report, ratio, sleep_until

# The output's size for every row.
SIZE = (1920, 1080)
WARMUP_S = 1.5
START_TIMEOUT_S = 15.0
END_TIMEOUT_S = 10.0
# Where X servers keep their sockets; display numbers tried for the trap.
X_SOCKET_DIR = "/tmp/.X11-unix"
TRAP_DISPLAYS = range(640, 720)


# --- Pure figures, tested by --self-test ---------------------------------------


def socket_inodes(fd_targets):
    """The inodes of the sockets among a process's descriptors (their link
    targets in /proc/PID/fd, "socket:[N]")."""
    inside = (t[len("socket:["):-1] for t in fd_targets if t.startswith("socket:[") and t.endswith("]"))
    return {int(n) for n in inside if n.isdigit()}


def connected_unix_paths(net_unix_text, inodes, peers):
    """The paths of the Unix sockets that the sockets `inodes` are connected
    to: `peers` maps a socket's inode to its peer's (as `ss -x` gives them),
    and /proc/net/unix names each bound socket's path by its inode (abstract
    names with a leading "@")."""
    paths = {}
    for line in net_unix_text.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 8:
            paths[int(fields[6])] = fields[7]
    return sorted(paths[peers[i]] for i in inodes if i in peers and peers[i] in paths)


def is_x_socket(path):
    """True for the socket of an X display, in the file system or abstract."""
    return path.lstrip("@").startswith(X_SOCKET_DIR + "/X")


def ss_peers(ss_text):
    """Socket inode -> peer inode from `ss -x -a -n` (no header)."""
    peers = {}
    for line in ss_text.splitlines():
        fields = line.split()
        # Netid State Recv-Q Send-Q Local-Address Port Peer-Address Port
        if len(fields) >= 8 and fields[0] in ("u_str", "u_seq", "u_dgr"):
            try:
                peers[int(fields[5])] = int(fields[7])
            except ValueError:
                continue
    return peers


def x_servers(processes):
    """Which of (pid, command name) are X servers: Xwayland or another."""
    return [pid for pid, name in processes if name in ("Xwayland", "Xvfb", "Xorg", "X")]


def row(figure, goal, base, ours, digits, check):
    """One row as the main table has them: figure, goal, baseline, ours, ratio, met."""
    known = ours == ours and (base is None or base == base)
    met = "-" if not known else ("yes" if check(ours, base) else "NO")
    r = fmt(ratio(ours, base), 3) if base is not None else "-"
    return [figure, goal, fmt(base, digits), fmt(ours, digits), r, met]


def rows(results):
    """The Wayland rows of the benchmark's table."""
    w, h = SIZE
    where = f"headless sway, {w} x {h}"
    if "skipped" in results:
        return [[f"the rows on Wayland, {where}", "-", "-", "-", "-", f"not run: {results['skipped']}"]]
    paced, start, x = results["paced"], results["start"], results["x"]
    out = [
        row(f"frames per second on Wayland, {where}", "19.8 to 20.0", median([r["fps"] for r in paced["bare scene"]]),
            median([r["fps"] for r in paced["ours"]]), 3, lambda ours, _b: 19.8 <= ours <= 20.0),
        row(f"CPU ms per frame on Wayland against bare Wayland EGL drawing the scene, {where}", "<= 1.05 x bare scene",
            median([r["cpu_ms_per_frame"] for r in paced["bare scene"]]),
            median([r["cpu_ms_per_frame"] for r in paced["ours"]]), 3, lambda ours, b: ratio(ours, b) <= 1.05),
        row(f"start to first frame on Wayland against a bare Wayland EGL clear and swap, ms, {where}", "<= 1.25 x bare",
            median(start["bare"]), median(start["ours"]), 0, lambda ours, b: ratio(ours, b) <= 1.25),
        row(f"X connections made and X servers started for tovarin /s on Wayland, {where}", "0", None,
            float(x["x_connections"] + x["x_servers"]), 0, lambda ours, _b: ours == 0),
        row(f"sockets open while it runs on Wayland against bare Wayland EGL drawing the scene, {where}", "figure only",
            median([r["sockets"] for r in paced["bare scene"]]), median([r["sockets"] for r in paced["ours"]]), 0,
            lambda _o, _b: True),
    ]
    out[-1][-1] = "-"
    return out


# --- The trap where an X server would listen -----------------------------------


class XTrap:
    """A listening socket where the X server of display :N would listen
    (abstract, as Xlib and XCB try first on Linux), with the lock file that
    keeps X servers off that number: DISPLAY=:N sends every X connection
    here, where it is counted and closed."""

    def __init__(self):
        self.sock = None
        self.lock = None
        self.connections = 0
        self._stop = False
        for number in TRAP_DISPLAYS:
            lock = f"/tmp/.X{number}-lock"
            if os.path.exists(os.path.join(X_SOCKET_DIR, f"X{number}")):
                continue
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(fd, f"{os.getpid():10d}\n".encode())
            os.close(fd)
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.bind(f"\0{X_SOCKET_DIR}/X{number}")
            except OSError:
                sock.close()
                os.unlink(lock)
                continue
            sock.listen(8)
            self.sock, self.lock, self.display = sock, lock, f":{number}"
            break
        if self.sock is None:
            raise WaylandBenchError("no free display number for the X trap")
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self._stop:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                try:
                    connection, _ = self.sock.accept()
                except OSError:
                    continue
                self.connections += 1
                connection.close()

    def close(self):
        self._stop = True
        self._thread.join(timeout=2)
        self.sock.close()
        os.unlink(self.lock)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


# --- Programs on the compositor ---------------------------------------------------


class Running:
    """One program started as the user on the compositor, with its report
    and shader cache in the user's home."""

    def __init__(self, sway, path, args, tag, folder, cache, extra_env):
        self.report = os.path.join(folder, tag + ".report")
        self.log = os.path.join(folder, tag + ".log")
        if os.path.exists(self.report):
            os.unlink(self.report)
        env = {"TOVARIN_BENCH_REPORT": self.report, "XDG_CACHE_HOME": cache}
        env.update(extra_env)
        with open(self.log, "wb") as log:
            self.exec_ns = now_ns()
            self.proc = sway.popen([path, *args], env, stdout=log, stderr=log)
        self.pidfd = os.pidfd_open(self.proc.pid)

    def alive(self):
        ready, _, _ = select.select([self.pidfd], [], [], 0)
        return not ready

    def check_alive(self, what):
        if not self.alive():
            self.proc.wait(timeout=END_TIMEOUT_S)
            with open(self.log, errors="replace") as f:
                said = f.read().strip()[-1000:]
            raise WaylandBenchError(f"{what} ended by itself (exit {self.proc.returncode}): {said}")

    def proc_file(self, name):
        with open(f"/proc/{self.proc.pid}/{name}") as f:
            return f.read()

    def cpu_s(self):
        """The process's CPU time so far, all its threads (schedstat, ns)."""
        total = 0
        for tid in os.listdir(f"/proc/{self.proc.pid}/task"):
            try:
                with open(f"/proc/{self.proc.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # a thread that ended while we read
        return total / 1e9

    def fd_targets(self):
        targets = []
        fd_dir = f"/proc/{self.proc.pid}/fd"
        for name in os.listdir(fd_dir):
            try:
                targets.append(os.readlink(os.path.join(fd_dir, name)))
            except OSError:
                pass
        return targets

    def end_with_key(self, sway):
        sway.key("a")
        ready, _, _ = select.select([self.pidfd], [], [], END_TIMEOUT_S)
        if not ready:
            raise WaylandBenchError(f"the program did not end within {END_TIMEOUT_S} s of the key")
        self.proc.wait(timeout=END_TIMEOUT_S)
        if self.proc.returncode != 0:
            raise WaylandBenchError(f"the program ended with exit {self.proc.returncode}; see {self.log}")

    def read_report(self):
        try:
            with open(self.report) as f:
                return parse_report(f.read())
        except FileNotFoundError:
            raise WaylandBenchError(f"no swap report from {self.log}") from None

    def close(self):
        harness.stop(self.proc, grace=2)
        os.close(self.pidfd)


def unix_peers_of(inodes):
    """The paths that these sockets are connected to (through ss)."""
    out = subprocess.run(["ss", "-x", "-a", "-n", "-H"], capture_output=True, text=True, timeout=30)
    with open("/proc/net/unix") as f:
        return connected_unix_paths(f.read(), inodes, ss_peers(out.stdout))


def running_x_servers(uid):
    """The pids of the X servers that run now as the user `uid` (the
    compositor's Xwayland would)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.stat(f"/proc/{entry}").st_uid != uid:
                    continue
                with open(f"/proc/{entry}/comm") as f:
                    found.append((int(entry), f.read().strip()))
            except OSError:
                pass
    return x_servers(found)


class Session:
    """The Unix user, its sway with one output of SIZE, the X trap, and the
    programs' folder in the user's home."""

    def __init__(self, build, log_dir):
        self.user = harness.UnixUser("tovarin-bench-wl")
        try:
            self.sway = harness.Sway(self.user, bar=False)
            output = self.sway.outputs()[0]
            self.sway.swaymsg("output", output, "mode", f"{SIZE[0]}x{SIZE[1]}")
            self.trap = XTrap()
        except BaseException:
            self.close()
            raise
        self.folder = os.path.join(self.user.home, "bench")
        os.makedirs(self.folder, exist_ok=True)
        os.chown(self.folder, self.user.uid, self.user.gid)
        self.log_dir = log_dir
        self.paths = {}
        for name, file in (("ours", "startup/tovarin"), ("bare", "bench/tovarin_bench_bare_wayland"),
                           ("bare scene", "bench/tovarin_bench_bare_wayland_scene"),
                           ("shim", "bench/libtovarin_bench_swap_shim.so")):
            path = os.path.join(build, file)
            if not os.access(path, os.X_OK):
                self.close()
                raise WaylandBenchError(f"{path} is missing: build the bench targets first")
            self.paths[name] = self.user.runnable(path)
        self.count = 0

    def start(self, name, tag):
        """A program started, each with a shader cache of its own: the saver
        with /s and the swap reporter preloaded, the bare ones as they are,
        all with DISPLAY at the X trap."""
        self.count += 1
        cache = os.path.join(self.folder, "cache-" + name.replace(" ", "-"))
        env = {"DISPLAY": self.trap.display}
        args = []
        if name == "ours":
            env["LD_PRELOAD"] = self.paths["shim"]
            args = ["/s"]
        return Running(self.sway, self.paths[name], args, f"{tag}-{self.count}", self.folder, cache, env)

    def close(self):
        for part in ("trap", "sway"):
            if getattr(self, part, None) is not None:
                getattr(self, part).close()
        self.user.close()


def paced_run(session, name, seconds, tag):
    run = session.start(name, tag)
    try:
        sleep_until(run.exec_ns + int(WARMUP_S * 1e9))
        run.check_alive(tag)
        t0, cpu0 = now_ns(), run.cpu_s()
        sleep_until(t0 + int(seconds * 1e9))
        run.check_alive(tag)
        t1, cpu1 = now_ns(), run.cpu_s()
        sockets = len(socket_inodes(run.fd_targets()))
        run.end_with_key(session.sway)
    finally:
        run.close()
    _, times = run.read_report()
    window = [t for t in times if t0 <= t <= t1]
    if len(window) < 2:
        raise WaylandBenchError(f"{tag} showed fewer than 2 frames in its window")
    return {"fps": (len(window) - 1) * 1e9 / (window[-1] - window[0]),
            "cpu_ms_per_frame": (cpu1 - cpu0) * 1000.0 / len(window), "frames": len(window),
            "sockets": sockets}


def start_run(session, name, tag):
    run = session.start(name, tag)
    try:
        sleep_until(run.exec_ns + int(0.8 * 1e9))
        run.check_alive(tag)
        run.end_with_key(session.sway)
    finally:
        run.close()
    _, times = run.read_report()
    if not times:
        raise WaylandBenchError(f"{tag} showed no frame in 0.8 s")
    return (times[0] - run.exec_ns) / 1e6


def x_check(session, seconds):
    """tovarin /s for a while: the X connections made (at the trap while
    any program of the session ran, and any socket of the saver's connected
    to an X server's), and the X servers that run as the user now and did
    not before it started."""
    before = set(running_x_servers(session.user.uid))
    run = session.start("ours", "x-check")
    try:
        sleep_until(run.exec_ns + int(seconds * 1e9))
        run.check_alive("tovarin /s")
        peers = unix_peers_of(socket_inodes(run.fd_targets()))
        started = [pid for pid in running_x_servers(session.user.uid) if pid not in before]
        run.end_with_key(session.sway)
    finally:
        run.close()
    x_sockets = [path for path in peers if is_x_socket(path)]
    trapped = session.trap.connections
    return {"x_connections": trapped + len(x_sockets), "x_servers": len(started), "trapped": trapped,
            "x_sockets": x_sockets, "connected_to": peers}


def run(build, quick, log_dir, say):
    """Every Wayland figure; {"skipped": reason} where sway cannot run here."""
    runs = 1 if quick else 3
    seconds = 10.0 if quick else 30.0
    tries = 3 if quick else 10
    try:
        session = Session(build, log_dir)
    except unittest.SkipTest as reason:
        return {"skipped": str(reason)}
    try:
        say(f"Wayland: headless sway at {SIZE[0]} x {SIZE[1]}, X trap at {session.trap.display}")
        # The first start of each fills its shader cache; not counted.
        for name in ("bare", "ours", "bare scene"):
            start_run(session, name, f"fill-{name.replace(' ', '-')}")
        paced = {"ours": [], "bare scene": []}
        for rep in range(runs):
            for name in ("ours", "bare scene") if rep % 2 == 0 else ("bare scene", "ours"):
                say(f"Wayland: run {name} {rep} ({seconds:.0f} s)")
                paced[name].append(paced_run(session, name, seconds, f"paced-{name.replace(' ', '-')}-{rep}"))
        say(f"Wayland: start to first frame, {tries} tries each")
        start = {"ours": [], "bare": []}
        for i in range(tries):
            for name in ("ours", "bare") if i % 2 == 0 else ("bare", "ours"):
                start[name].append(start_run(session, name, f"start-{name}-{i}"))
        say("Wayland: X connections and X servers of tovarin /s")
        x = x_check(session, 3.0)
        say(f"Wayland: tovarin /s was connected to {x['connected_to']}; {x['trapped']} connection(s) at the"
            f" X trap, {x['x_servers']} X server(s) started")
    finally:
        session.close()
    return {"paced": paced, "start": start, "x": x}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", metavar="BUILD_DIR", help="the build directory (Release)")
    parser.add_argument("--quick", action="store_true", help="1 run of 10 s, 3 starts each")
    parser.add_argument("--self-test", action="store_true", help="test the driver's own arithmetic")
    args = parser.parse_args()
    if args.self_test:
        unittest.main(argv=sys.argv[:1], verbosity=1)
        return 0
    if not args.build:
        parser.error("the build directory is needed")
    say = lambda text: print(f"bench: {text}", file=sys.stderr, flush=True)
    with tempfile.TemporaryDirectory(prefix="tovarin-bench-wl-") as log_dir:
        try:
            results = run(os.path.abspath(args.build), args.quick, log_dir, say)
        except (WaylandBenchError, AssertionError) as error:
            say(f"failed: {error}")
            return 1
    header = ["figure", "goal", "bare", "ours", "ratio", "met"]
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows(results)]
    print("\n".join(lines))
    return 0


# --- The driver's own tests (--self-test) ----------------------------------------


class WaylandArithmetic(unittest.TestCase):
    # Sockets are told by their link target; other descriptors count for nothing.
    def test_socket_inodes(self):
        targets = ["socket:[12]", "/dev/null", "pipe:[3]", "socket:[13]", "anon_inode:[eventfd]", "socket:[x]"]
        self.assertEqual(socket_inodes(targets), {12, 13})
        self.assertEqual(socket_inodes([]), set())

    # A socket's peer is found through ss's inode pairs and named by
    # /proc/net/unix; an X display's socket is told from the compositor's.
    def test_connected_paths(self):
        net_unix = ("Num       RefCount Protocol Flags    Type St Inode Path\n"
                    "0000: 00000002 00000000 00010000 0001 01 500 /run/user/1/wayland-1\n"
                    "0000: 00000002 00000000 00010000 0001 01 600 @/tmp/.X11-unix/X640\n"
                    "0000: 00000003 00000000 00000000 0001 03 501 /run/user/1/wayland-1\n"
                    "0000: 00000003 00000000 00000000 0001 03 40\n")
        ss = ("u_str ESTAB 0 0 * 40 * 501\n"
              "u_str ESTAB 0 0 /run/user/1/wayland-1 501 * 40\n"
              "u_str ESTAB 0 0 * 41 * 600\n"
              "u_str LISTEN 0 8 @/tmp/.X11-unix/X640 600 * 0\n"
              "nl UNCONN 0 0 rtnl:1 * \n")
        peers = ss_peers(ss)
        self.assertEqual(peers[40], 501)
        self.assertEqual(connected_unix_paths(net_unix, {40}, peers), ["/run/user/1/wayland-1"])
        self.assertEqual(connected_unix_paths(net_unix, {40, 41}, peers),
                         ["/run/user/1/wayland-1", "@/tmp/.X11-unix/X640"])
        self.assertEqual(connected_unix_paths(net_unix, {99}, peers), [])
        for path, x in (("@/tmp/.X11-unix/X640", True), ("/tmp/.X11-unix/X0", True),
                        ("/run/user/1/wayland-1", False), ("/tmp/.X11-unix", False)):
            self.assertEqual(is_x_socket(path), x, path)

    # Xwayland and the other X servers are found by their command names.
    def test_x_servers(self):
        self.assertEqual(x_servers([(1, "sway"), (2, "Xwayland"), (3, "Xvfb"), (4, "tovarin"), (5, "Xwaylandx")]),
                         [2, 3])

    # The rows: the ratios and their goals at the edges, "-" where nothing
    # was measured, and one row saying why where nothing ran.
    def test_rows(self):
        def results(ours_cpu, bare_cpu, ours_start, bare_start, connections):
            paced = {"ours": [{"fps": 19.9, "cpu_ms_per_frame": ours_cpu, "sockets": 3}],
                     "bare scene": [{"fps": 19.9, "cpu_ms_per_frame": bare_cpu, "sockets": 2}]}
            return {"paced": paced, "start": {"ours": [ours_start], "bare": [bare_start]},
                    "x": {"x_connections": connections, "x_servers": 0}}
        met = [r[-1] for r in rows(results(10.5, 10.0, 125.0, 100.0, 0))]
        self.assertEqual(met, ["yes", "yes", "yes", "yes", "-"])
        missed = rows(results(10.6, 10.0, 126.0, 100.0, 1))
        self.assertEqual([r[-1] for r in missed], ["yes", "NO", "NO", "NO", "-"])
        self.assertEqual(missed[1][4], "1.060")
        self.assertEqual(missed[3][2:5], ["-", "1", "-"])
        skipped = rows({"skipped": "no sway"})
        self.assertEqual(len(skipped), 1)
        self.assertIn("not run: no sway", skipped[0][-1])

    def test_report_parsing(self):
        self.assertEqual(parse_report("swaps 3\nkept 2\n10\n20\n"), (3, [10, 20]))
        for bad in ("", "swaps 2\nkept 2\n5\n"):
            with self.assertRaises(WaylandBenchError):
                parse_report(bad)


if __name__ == "__main__":
    sys.exit(main())

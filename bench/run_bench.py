#!/usr/bin/env python3
"""Tovarin's figures, side by side with the baseline.

Starts the counted saver (tovarin_bench_counted), the real saver (tovarin),
the baseline (tovarin_bench_baseline), for the start-up figures a bare Xlib
and GLX program that clears and swaps once (tovarin_bench_bare_glx), and for
the CPU, memory and connection figures the same bare program drawing the
saver's scene (tovarin_bench_bare_glx_scene) on the saver's visual, and on the
visual with the deepest depth buffer that the saver took before, and for the start XScreenSaver's display
modes superquadrics, morph3d and gears (their first swap through GLX or EGL
reported by a preloaded library, tovarin_bench_swap_shim), each under a
private Xvfb with Mesa's
software OpenGL, each program with a shader disk cache of its own, filled
by its first start (whose figure is kept apart), measures them from
outside through /proc and from inside through their swap reports, and
prints one table: figure, goal, baseline, ours, ratio, met. Every figure is
the median of several runs, the runs of the programs interleaved so that a
machine that gets busier weighs on all alike. The table ends with the rows
on Wayland (wayland_bench.py: the real saver beside bare Wayland EGL
programs on a headless sway).

    run_bench.py BUILD_DIR [--quick] [--json FILE] [--wayland | --no-wayland]
    run_bench.py --self-test
"""
import argparse
import atexit
import json
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness  # tests/support: the private X servers, /proc readings, stop()
from harness.figures import BenchError, fmt, median, now_ns, parse_report, ratio, sleep_until
import wayland_bench  # bench/: the rows on Wayland, on a headless sway

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Every wait of the driver ends after at most this long.
START_TIMEOUT_S = 15.0
END_TIMEOUT_S = 10.0
# A program runs this long before its measured window opens.
WARMUP_S = 1.5

# --- Bookkeeping of what we started, so that no exit path leaves any behind ---

_children = []


def _track(proc):
    _children.append(proc)
    return proc


def _kill_all():
    for proc in reversed(_children):
        try:
            harness.stop(proc, group=True, timeout=5)  # it and what it started
        except (PermissionError, TimeoutError):
            pass  # nothing more can be done on the way out
    _children.clear()


def _on_signal(signum, _frame):
    _kill_all()
    sys.exit(128 + signum)


# --- Pure figures, tested by --self-test ---------------------------------------


def swaps_between(times, start_ns, end_ns):
    """The swap times that fall inside [start_ns, end_ns]."""
    return [t for t in times if start_ns <= t <= end_ns]


def frame_rate(times):
    """Frames a second over a stretch of swaps: intervals over their span."""
    if len(times) < 2 or times[-1] <= times[0]:
        return float("nan")
    return (len(times) - 1) * 1e9 / (times[-1] - times[0])


def intervals_ms(times):
    return [(b - a) / 1e6 for a, b in zip(times, times[1:])]


def cpu_ticks_from_stat(text):
    """utime + stime (clock ticks) from the text of /proc/PID/stat."""
    fields = harness.parse_stat(text)
    return int(fields[11]) + int(fields[12])


def cpu_between(first, last):
    """CPU seconds between two readings of (ticks in seconds, {tid: run time in ns}).
    The threads' own run times (nanoseconds) count while the same threads
    lived through both readings; otherwise the process's tick count does,
    which also holds the threads that have ended."""
    ticks0, threads0 = first
    ticks1, threads1 = last
    if threads0 and threads0.keys() == threads1.keys():
        return sum(threads1[tid] - threads0[tid] for tid in threads0) / 1e9
    return ticks1 - ticks0


def status_kib(text, key):
    """A number field of /proc/PID/status: VmHWM and VmRSS in KiB, Threads."""
    for line in text.splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise BenchError(f"/proc status has no {key}")


def shared_objects(maps_text):
    """The shared objects that a process has mapped (/proc/PID/maps): each
    file whose name says it is one, counted once."""
    found = set()
    for line in maps_text.splitlines():
        fields = line.split(None, 5)
        if len(fields) == 6 and fields[5].startswith("/") and (fields[5].endswith(".so") or ".so." in fields[5]):
            found.add(fields[5])
    return len(found)


def sockets(fd_targets):
    """How many of a process's descriptors (their link targets in
    /proc/PID/fd) are sockets."""
    return sum(1 for target in fd_targets if target.startswith("socket:"))


# Each goal: a check of (ours, baseline) that says whether it is met.
def goal_frame_rate(ours, _base):
    return 19.8 <= ours <= 20.0


def goal_ratio(limit):
    return lambda ours, base: ratio(ours, base) <= limit


def goal_start(ours, base):
    return ratio(ours, base) <= 1.1 and ours < 300.0


def goal_at_most(limit):
    return lambda ours, _base: ours <= limit


def goal_below(limit):
    return lambda ours, _base: ours < limit


def goal_plus(margin):
    return lambda ours, base: ours <= base + margin


def goal_tie_or_better(ours, base):
    """At most the other figure, in the whole milliseconds the row shows: a tie counts."""
    return round(ours) <= round(base)


def table_row(figure, goal, base, ours, digits, check, show_ratio=True):
    """One row of the table as its cells (figure, goal, baseline, ours, ratio, met)."""
    known = ours == ours and (base is None or base == base)
    met = "-" if check is None or not known else ("yes" if check(ours, base) else "NO")
    r = fmt(ratio(ours, base), 3) if show_ratio and base is not None else "-"
    return [figure, goal, fmt(base, digits), fmt(ours, digits), r, met]


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


# --- Processes under a private X server ----------------------------------------


class Xvfb:
    """A private X server of the given size, started by the end-to-end
    harness (tests/support/harness), with a key press that leaves at once."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.server = None
        self.display = None
        self.xdotool = None

    def __enter__(self):
        try:
            self.server = harness.XServer(screens=((self.width, self.height),), timeout=START_TIMEOUT_S)
        except (TimeoutError, RuntimeError) as error:
            raise BenchError(f"no private X server: {error}") from None
        _track(self.server.process)
        self.display = self.server.display
        return self

    def client_sockets(self):
        """The X server's own sockets: its listening ones and one for each
        client connected."""
        fd_dir = f"/proc/{self.server.process.pid}/fd"
        targets = []
        for name in os.listdir(fd_dir):
            try:
                targets.append(os.readlink(os.path.join(fd_dir, name)))
            except OSError:
                pass  # closed while we looked
        return sockets(targets)

    def press_key(self):
        """Presses and releases the key "a" on this display. One xdotool
        reads its commands from a pipe for the server's whole life, so the
        press leaves within a millisecond of the call, not after a start of
        xdotool's own; the time of the call is returned (ns)."""
        if self.xdotool is None:
            self.xdotool = _track(subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE,
                                                   env=program_env(self.display, {}),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                                   start_new_session=True))
            time.sleep(0.3)  # its own start, before any measured press
        pressed = now_ns()
        try:
            self.xdotool.stdin.write(b"key a\n")
            self.xdotool.stdin.flush()
        except OSError as error:
            raise BenchError(f"xdotool cannot press a key: {error}") from None
        return pressed

    def __exit__(self, *_):
        if self.xdotool is not None:
            try:
                self.xdotool.stdin.close()
                self.xdotool.wait(timeout=END_TIMEOUT_S)
            except (OSError, subprocess.TimeoutExpired):
                pass
            stop(self.xdotool)
        if self.server is not None:
            self.server.close()


def stop(proc):
    """Ends a process that we started, and what it started, and reaps it,
    within a bounded time: asked with SIGTERM, killed after 5 s."""
    if proc is not None:
        harness.stop(proc, grace=5, group=True, timeout=5)


# The variables that choose whether and where the drivers keep their shader
# disk caches: the driver's own environment has none of them, so that each
# program's cache is the folder that shader_caches names for it.
SHADER_CACHE_VARIABLES = ("MESA_SHADER_CACHE_", "MESA_GLSL_CACHE_", "MESA_DISK_CACHE_", "__GL_SHADER_DISK_CACHE")
# Each program's own cache folder (its XDG_CACHE_HOME), by the program's path.
shader_caches = {}


def program_env(display, extra):
    env = {key: value for key, value in os.environ.items() if not key.startswith(SHADER_CACHE_VARIABLES)}
    env.pop("LP_NUM_THREADS", None)
    env.update({"DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1"})
    env.update(extra)
    return env


def empty_shader_cache(path):
    """Empties the shader cache folder of a program: its next start compiles afresh."""
    shutil.rmtree(shader_caches[path], ignore_errors=True)
    os.makedirs(shader_caches[path])


class Running:
    """One started program: its process, exec time and report file."""

    def __init__(self, path, display, extra_env, log_dir, tag):
        self.report = os.path.join(log_dir, tag + ".report")
        self.log = os.path.join(log_dir, tag + ".log")
        if os.path.exists(self.report):
            os.unlink(self.report)
        env = program_env(display, dict(extra_env, TOVARIN_BENCH_REPORT=self.report))
        if path in shader_caches:
            env["XDG_CACHE_HOME"] = shader_caches[path]
        with open(self.log, "wb") as log:
            self.exec_ns = now_ns()
            self.proc = _track(subprocess.Popen([path, "/S"], env=env, stdout=log, stderr=log,
                                                start_new_session=True))
        self.pidfd = os.pidfd_open(self.proc.pid)

    def __del__(self):
        if getattr(self, "pidfd", -1) >= 0:
            os.close(self.pidfd)

    def alive(self):
        ready, _, _ = select.select([self.pidfd], [], [], 0)
        return not ready

    def check_alive(self, what):
        if not self.alive():
            self.proc.wait(timeout=END_TIMEOUT_S)
            raise BenchError(f"{what} ended by itself (exit {self.proc.returncode}); see {self.log}")

    def proc_file(self, name):
        with open(f"/proc/{self.proc.pid}/{name}") as f:
            return f.read()

    def cpu_reading(self):
        """The process's CPU time so far: its ticks (user + sys, all threads
        ever) in seconds, and each live thread's run time in ns."""
        threads = {}
        try:
            for tid in os.listdir(f"/proc/{self.proc.pid}/task"):
                with open(f"/proc/{self.proc.pid}/task/{tid}/schedstat") as f:
                    threads[tid] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            threads = {}  # a thread ended while we read: fall back to ticks
        ticks = cpu_ticks_from_stat(self.proc_file("stat")) / CLOCK_TICKS
        return ticks, threads

    def status_mib(self, key):
        return status_kib(self.proc_file("status"), key) / 1024.0

    def wait_gone(self, timeout):
        """Waits for the process's end: the moment it was seen gone, in ns."""
        ready, _, _ = select.select([self.pidfd], [], [], timeout)
        gone = now_ns()
        if not ready:
            raise BenchError(f"the program did not end within {timeout} s of the key")
        self.proc.wait(timeout=END_TIMEOUT_S)
        os.close(self.pidfd)
        self.pidfd = -1
        return gone

    def end_with_key(self, x):
        """Presses a key on the program's display and waits for its end; the
        time from the press to the process gone, in ms."""
        pressed = x.press_key()
        gone = self.wait_gone(END_TIMEOUT_S)
        if self.proc.returncode != 0:
            raise BenchError(f"the program ended with exit {self.proc.returncode}; see {self.log}")
        return (gone - pressed) / 1e6

    def read_report(self):
        try:
            with open(self.report) as f:
                return parse_report(f.read())
        except FileNotFoundError:
            raise BenchError(f"no swap report from {self.log}") from None


# --- The runs ------------------------------------------------------------------


def paced_run(path, width, height, seconds, warmup, extra_env, log_dir, tag):
    """One run at a screen size: rate, CPU, start-up and memory figures."""
    with Xvfb(width, height) as x:
        idle_sockets = x.client_sockets()
        run = Running(path, x.display, extra_env, log_dir, tag)
        try:
            sleep_until(run.exec_ns + int(warmup * 1e9))
            run.check_alive(tag)
            t0, cpu0 = now_ns(), run.cpu_reading()
            sleep_until(t0 + int(seconds * 1e9))
            run.check_alive(tag)
            t1, cpu1 = now_ns(), run.cpu_reading()
            # The program is the server's one client here (the key's xdotool
            # comes later): each socket beyond the idle server's is one of its
            # connections.
            connections = x.client_sockets() - idle_sockets
            hwm = run.status_mib("VmHWM")
            threads = status_kib(run.proc_file("status"), "Threads")
            libraries = shared_objects(run.proc_file("maps"))
            run.end_with_key(x)
        finally:
            stop(run.proc)
    swaps, times = run.read_report()
    if not times:
        raise BenchError(f"{tag} showed no frame")
    window = swaps_between(times, t0, t1)
    wall = (t1 - t0) / 1e9
    cpu = cpu_between(cpu0, cpu1)
    gaps = intervals_ms(window)
    return {
        "fps": frame_rate(window),
        "cpu_per_wall": cpu / wall,
        "cpu_ms_per_pass": cpu * 1000.0 / len(window) if window else float("nan"),
        "start_ms": (times[0] - run.exec_ns) / 1e6,
        "hwm_mib": hwm,
        "threads": threads,
        "libraries": libraries,
        "x_connections": connections,
        "frames": len(window),
        "gap_min_ms": min(gaps) if gaps else float("nan"),
        "gap_median_ms": median(gaps),
        "gap_max_ms": max(gaps) if gaps else float("nan"),
        "swaps": swaps,
    }


def memory_run(programs, width, height, first_s, last_s, log_dir):
    """All programs side by side for last_s seconds: resident memory at
    first_s and at last_s, and their CPU between the two."""
    servers, runs = [], []
    try:
        for name, path in programs:
            x = Xvfb(width, height).__enter__()
            servers.append(x)
            runs.append((name, x, Running(path, x.display, {}, log_dir, "memory-" + name)))
        start = max(run.exec_ns for _, _, run in runs)
        sleep_until(start + int(first_s * 1e9))
        first = {}
        for name, _, run in runs:
            run.check_alive(name)
            first[name] = (now_ns(), run.cpu_reading(), run.status_mib("VmRSS"))
        sleep_until(start + int(last_s * 1e9))
        result = {}
        for name, x, run in runs:
            run.check_alive(name)
            t1, cpu1, rss1 = now_ns(), run.cpu_reading(), run.status_mib("VmRSS")
            t0, cpu0, rss0 = first[name]
            result[name] = {"rss_first_mib": rss0, "rss_last_mib": rss1, "growth_mib": rss1 - rss0,
                            "hwm_mib": run.status_mib("VmHWM"),
                            "cpu_per_wall": cpu_between(cpu0, cpu1) / ((t1 - t0) / 1e9)}
            run.end_with_key(x)
        return result
    finally:
        for _, _, run in runs:
            stop(run.proc)
        for x in servers:
            x.__exit__()


def latency_series(path, tries, log_dir, tag, rng):
    """Key press to process gone, one fresh program per try, the key landing
    at a random moment of the frame."""
    latencies = []
    with Xvfb(1024, 768) as x:
        for i in range(tries):
            run = Running(path, x.display, {}, log_dir, f"{tag}-{i}")
            try:
                sleep_until(run.exec_ns + int((1.0 + rng.uniform(0.0, 0.05)) * 1e9))
                run.check_alive(tag)
                latencies.append(run.end_with_key(x))
            finally:
                stop(run.proc)
    return latencies


def startup_series(programs, width, height, tries, log_dir, cold=False):
    """Exec to the return of the first swap, the programs taking turns on
    one X server: name -> [ms]. Cold: each start with its shader cache
    emptied first, as at a program's first start; the last start leaves it
    filled."""
    found = {name: [] for name, _ in programs}
    tag = "cold" if cold else "start"
    with Xvfb(width, height) as x:
        for i in range(tries):
            for name, path in programs if i % 2 == 0 else list(reversed(programs)):
                if cold:
                    empty_shader_cache(path)
                run = Running(path, x.display, {}, log_dir, f"{tag}-{name}-{width}x{height}-{i}")
                try:
                    sleep_until(run.exec_ns + int(0.8 * 1e9))
                    run.check_alive(name)
                    run.end_with_key(x)
                finally:
                    stop(run.proc)
                _, times = run.read_report()
                if not times:
                    raise BenchError(f"{name} showed no frame in 0.8 s")
                found[name].append((times[0] - run.exec_ns) / 1e6)
    return found


# XScreenSaver's OpenGL display modes that the start is compared with.
PEERS = ("superquadrics", "morph3d", "gears")
PEER_DIR = "/usr/libexec/xscreensaver"


def peer_startup_series(shim, width, height, tries, log_dir):
    """Exec to the return of the first swap of XScreenSaver's display modes,
    drawing on the root window as they do under XScreenSaver, taking turns
    on one X server with a shader cache each: name -> [ms]. The first start
    of each fills its cache and is not counted."""
    found = {name: [] for name in PEERS}
    with Xvfb(width, height) as x:
        for i in range(tries + 1):
            for name in PEERS if i % 2 == 0 else list(reversed(PEERS)):
                tag = f"peer-{name}-{width}x{height}-{i}"
                report = os.path.join(log_dir, tag + ".report")
                if os.path.exists(report):
                    os.unlink(report)
                env = program_env(x.display, {"LD_PRELOAD": shim, "TOVARIN_BENCH_REPORT": report,
                                              "XDG_CACHE_HOME": os.path.join(log_dir, "shader-cache", name)})
                with open(os.path.join(log_dir, tag + ".log"), "wb") as log:
                    exec_ns = now_ns()
                    proc = _track(subprocess.Popen([os.path.join(PEER_DIR, name), "-root"], env=env, stdout=log,
                                                   stderr=log, start_new_session=True))
                try:
                    deadline = time.monotonic() + START_TIMEOUT_S
                    while not os.path.exists(report) and time.monotonic() < deadline and proc.poll() is None:
                        time.sleep(0.01)
                    time.sleep(0.05)  # the report's few bytes written whole
                finally:
                    stop(proc)
                if not os.path.exists(report):
                    raise BenchError(f"{name} showed no frame; see its log")
                with open(report) as f:
                    _, times = parse_report(f.read())
                if i > 0:
                    found[name].append((times[0] - exec_ns) / 1e6)
    return found


def state_update_figures(path):
    """The Google Benchmark figures of one pass of the state update: name -> ns."""
    out = subprocess.run([path, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, timeout=120, check=True)
    figures = {}
    for bench in json.loads(out.stdout)["benchmarks"]:
        if bench.get("aggregate_name") == "median":
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[bench["time_unit"]]
            figures[bench["run_name"]] = bench["cpu_time"] * scale
    return figures


def renderer_string():
    """What OpenGL the programs get under Xvfb, as glxinfo names it."""
    try:
        with Xvfb(1024, 768) as x:
            out = subprocess.run(["glxinfo", "-B"], env=program_env(x.display, {}),
                                 capture_output=True, text=True, timeout=30)
        for line in out.stdout.splitlines():
            if "OpenGL renderer string" in line:
                return line.split(":", 1)[1].strip()
    except (OSError, subprocess.SubprocessError, BenchError):
        pass
    return "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


# --- The whole benchmark ---------------------------------------------------------


def wayland_rows_run(build, quick, log_dir, say):
    """The Wayland rows' figures (wayland_bench.py), their faults as ours."""
    try:
        return wayland_bench.run(build, quick, log_dir, say)
    except (wayland_bench.WaylandBenchError, AssertionError) as error:
        raise BenchError(f"on Wayland: {error}") from None


def run_all(build, quick, log_dir, say, wayland=True):
    base = os.path.join(build, "bench", "tovarin_bench_baseline")
    counted = os.path.join(build, "bench", "tovarin_bench_counted")
    real = os.path.join(build, "startup", "tovarin")
    state_bench = os.path.join(build, "bench", "tovarin_bench_state_update")
    bare = os.path.join(build, "bench", "tovarin_bench_bare_glx")
    bare_scene = os.path.join(build, "bench", "tovarin_bench_bare_glx_scene")
    shim = os.path.join(build, "bench", "libtovarin_bench_swap_shim.so")
    for path in (base, counted, real, state_bench, bare, bare_scene, shim):
        if not os.access(path, os.X_OK):
            raise BenchError(f"{path} is missing: build the bench targets first")

    runs = 1 if quick else 3
    seconds = 10.0 if quick else 30.0
    threads_seconds = 5.0 if quick else 8.0
    tries = 5 if quick else 20
    start_tries = 3 if quick else 10
    sizes = [(1024, 768), (1920, 1080)]
    programs = [("baseline", base), ("ours", counted)]
    # The programs of the start-up series, and those whose memory is measured.
    starters = programs + [("bare", bare), ("bare scene", bare_scene)]
    drawers = programs + [("bare scene", bare_scene), ("bare scene, deepest depth", bare_scene)]
    # The bare scene on GLX's own choice of visual, with the deepest depth
    # buffer: the visual the saver took before it asked for an exact match.
    drawer_env = {"bare scene, deepest depth": {"TOVARIN_BENCH_DEEPEST_DEPTH": "1"}}
    cores = os.cpu_count() or 1
    for path in (base, counted, bare, bare_scene):
        shader_caches[path] = os.path.join(log_dir, "shader-cache", os.path.basename(path))
    # The real saver compiles the same shaders as the counted one: one cache.
    shader_caches[real] = shader_caches[counted]

    info = {"cpu": cpu_model(), "cores": cores, "renderer": renderer_string(),
            "mode": "quick" if quick else "full", "runs": runs, "seconds": seconds,
            "threads_seconds": threads_seconds, "warmup": WARMUP_S}
    say(f"machine: {info['cpu']}, {cores} cores; OpenGL: {info['renderer']}")

    # The first starts, each program's shader cache emptied before each:
    # what a start costs when the driver compiles the shaders afresh. The
    # last start of each fills its cache, so every run after it starts warm,
    # as every start after the first does on a user's machine.
    cold = {}
    for size in sizes:
        say(f"first start (shader cache empty) at {size[0]} x {size[1]}, {runs} tries each")
        cold[size] = startup_series(starters, size[0], size[1], runs, log_dir, cold=True)

    # The paced runs, as the programs come: rate, CPU and memory.
    paced = {(name, size): [] for name, _ in drawers for size in sizes}
    for rep in range(runs):
        for size in sizes:
            # Alternate which program goes first, so that drift weighs on all.
            for name, path in drawers if rep % 2 == 0 else list(reversed(drawers)):
                tag = f"paced-{name.replace(' ', '-').replace(',', '')}-{size[0]}x{size[1]}-{rep}"
                say(f"run {tag} ({seconds:.0f} s)")
                paced[(name, size)].append(paced_run(path, size[0], size[1], seconds, WARMUP_S,
                                                     drawer_env.get(name, {}), log_dir, tag))

    # Mesa's rasteriser asked by name for its default (one thread per core)
    # and for a single thread, against the runs above, where it is unset and
    # each program makes its own choice.
    thread_settings = [str(cores), "1"]
    threads = {(name, lp): [] for name, _ in programs for lp in thread_settings}
    for rep in range(runs):
        for lp in thread_settings:
            for name, path in programs if rep % 2 == 0 else list(reversed(programs)):
                tag = f"threads-{name}-lp{lp}-{rep}"
                say(f"run {tag} ({threads_seconds:.0f} s)")
                threads[(name, lp)].append(paced_run(path, 1024, 768, threads_seconds, WARMUP_S,
                                                     {"LP_NUM_THREADS": lp}, log_dir, tag))

    # The five-minute memory run goes on beside the timing series below: it
    # is measured in resident memory only, which the others do not change.
    memory, memory_error = {}, []
    background = None
    if not quick:
        say("memory from minute 1 to minute 5: baseline, counted and real saver side by side (5 min)")

        def measure_memory():
            try:
                memory.update(memory_run([("baseline", base), ("ours", counted), ("tovarin", real)],
                                         1024, 768, 60.0, 300.0, log_dir))
            except BenchError as error:
                memory_error.append(error)

        background = threading.Thread(target=measure_memory, daemon=True)
        background.start()
    try:
        startup = {}
        for size in sizes:
            say(f"start to first frame at {size[0]} x {size[1]}, {start_tries} tries each")
            startup[size] = startup_series(starters, size[0], size[1], start_tries, log_dir)
        peers = {}
        missing = [name for name in PEERS if not os.access(os.path.join(PEER_DIR, name), os.X_OK)]
        if missing:
            raise BenchError(f"XScreenSaver's display modes {missing} are missing (xscreensaver-gl)")
        for size in sizes:
            say(f"XScreenSaver's display modes, start to first frame at {size[0]} x {size[1]}, "
                f"{start_tries} tries each")
            peers[size] = peer_startup_series(shim, size[0], size[1], start_tries, log_dir)
        rng = random.Random(20)
        say(f"key press to process gone, {tries} tries each (the real saver)")
        latency = {"baseline": latency_series(base, tries, log_dir, "latency-baseline", rng),
                   "ours": latency_series(real, tries, log_dir, "latency-ours", rng)}
        say("state update (Google Benchmark)")
        state = state_update_figures(state_bench)
    finally:
        if background is not None:
            background.join(timeout=330)
    if background is not None and (background.is_alive() or memory_error):
        raise memory_error[0] if memory_error else BenchError("the memory run did not finish")
    # On Wayland, after the memory run, so that its CPU figures have the
    # machine as the paced runs above had it.
    wayland_results = wayland_rows_run(build, quick, log_dir, say) if wayland else None
    return {"info": info, "paced": paced, "threads": threads, "latency": latency, "startup": startup,
            "peers": peers, "cold": cold, "memory": memory or None, "state": state, "sizes": sizes,
            "thread_settings": thread_settings, "wayland": wayland_results}


def build_tables(results):
    paced, sizes = results["paced"], results["sizes"]
    rows = []

    def med(name, size, key):
        return median([r[key] for r in paced[(name, size)]])

    for w, h in sizes:
        rows.append(table_row(f"frames per second, {w} x {h}", "19.8 to 20.0",
                              med("baseline", (w, h), "fps"), med("ours", (w, h), "fps"), 3,
                              goal_frame_rate))
    for w, h in sizes:
        rows.append(table_row(f"CPU s per wall s, {w} x {h}", "<= 1.05 x baseline",
                              med("baseline", (w, h), "cpu_per_wall"),
                              med("ours", (w, h), "cpu_per_wall"), 4, goal_ratio(1.05)))
    for w, h in sizes:
        rows.append(table_row(f"CPU ms per pass, {w} x {h}", "<= 1.05 x baseline",
                              med("baseline", (w, h), "cpu_ms_per_pass"),
                              med("ours", (w, h), "cpu_ms_per_pass"), 3, goal_ratio(1.05)))
    # The floor of a frame's CPU: the bare program drawing the scene on the
    # same visual; and the saver's former visual, with the deepest depth
    # buffer, drawn the same bare way.
    for w, h in sizes:
        rows.append(table_row(f"CPU ms per pass against bare Xlib and GLX drawing the scene, same visual, {w} x {h}",
                              "<= 1.02 x bare scene", med("bare scene", (w, h), "cpu_ms_per_pass"),
                              med("ours", (w, h), "cpu_ms_per_pass"), 3, goal_ratio(1.02)))
    for w, h in sizes:
        rows.append(table_row(f"CPU ms per pass against the former visual (bare scene, deepest depth buffer),"
                              f" {w} x {h}", "<= 0.90 x former", med("bare scene, deepest depth", (w, h),
                                                                     "cpu_ms_per_pass"),
                              med("ours", (w, h), "cpu_ms_per_pass"), 3, goal_ratio(0.90)))
    startup = results["startup"]
    for w, h in sizes:
        rows.append(table_row(f"start to first frame, ms, {w} x {h}", "<= 1.1 x baseline, < 300",
                              median(startup[(w, h)]["baseline"]), median(startup[(w, h)]["ours"]),
                              0, goal_start))
    # The floor: the least an OpenGL program must do to show a frame here.
    for w, h in sizes:
        rows.append(table_row(f"start to first frame against bare Xlib and GLX, ms, {w} x {h}",
                              "<= 1.25 x bare", median(startup[(w, h)]["bare"]),
                              median(startup[(w, h)]["ours"]), 0, goal_ratio(1.25)))
    # The first start, its shader cache empty.
    cold = results["cold"]
    for w, h in sizes:
        rows.append(table_row(f"first start to first frame (shader cache empty) against bare Xlib and GLX"
                              f" drawing the scene, ms, {w} x {h}", "<= bare scene",
                              median(cold[(w, h)]["bare scene"]), median(cold[(w, h)]["ours"]), 0,
                              goal_ratio(1.0)))
    # Beside XScreenSaver's display modes: the fastest of them in the
    # baseline column; the goal is a start no later than all three.
    peers = results["peers"]
    for w, h in sizes:
        fastest = min(median(times) for times in peers[(w, h)].values())
        rows.append(table_row(f"start to first frame against the fastest of {', '.join(PEERS)}, ms, {w} x {h}",
                              "<= fastest (a tie counts)", fastest, median(startup[(w, h)]["ours"]), 0,
                              goal_tie_or_better))
    lat = results["latency"]
    rows.append(table_row("key press to process gone, median ms", "<= 60",
                          median(lat["baseline"]), median(lat["ours"]), 1, goal_at_most(60.0)))
    rows.append(table_row(f"key press to process gone, worst of {len(lat['ours'])}, ms", "<= 110",
                          max(lat["baseline"]), max(lat["ours"]), 1, goal_at_most(110.0)))
    for w, h in sizes:
        rows.append(table_row(f"peak resident memory, MiB, {w} x {h}", "<= baseline + 5",
                              med("baseline", (w, h), "hwm_mib"), med("ours", (w, h), "hwm_mib"), 1,
                              goal_plus(5.0)))
    # The floor: bare Xlib and GLX drawing the same scene, in the baseline column.
    for w, h in sizes:
        rows.append(table_row(f"peak resident memory against bare Xlib and GLX drawing the scene, MiB, {w} x {h}",
                              "<= bare scene + 2", med("bare scene", (w, h), "hwm_mib"),
                              med("ours", (w, h), "hwm_mib"), 1, goal_plus(2.0)))
    for w, h in sizes:
        rows.append(table_row(f"shared objects mapped while it runs against bare Xlib and GLX drawing the scene,"
                              f" {w} x {h}", "<= bare scene + 2", med("bare scene", (w, h), "libraries"),
                              med("ours", (w, h), "libraries"), 0, goal_plus(2.0)))
    # The saver's X connections, counted at the X server, beside the bare
    # program's one.
    for w, h in sizes:
        rows.append(table_row(f"X connections while it runs, {w} x {h}", "1",
                              med("bare scene", (w, h), "x_connections"), med("ours", (w, h), "x_connections"), 0,
                              lambda ours, _base: ours == 1))
    memory = results["memory"]
    if memory:
        rows.append(table_row("memory growth, minute 1 to 5, MiB", "< 1", memory["baseline"]["growth_mib"],
                              memory["tovarin"]["growth_mib"], 3, goal_below(1.0), show_ratio=False))
    else:
        rows.append(["memory growth, minute 1 to 5, MiB", "< 1", "-", "-", "-", "not run (quick)"])
    # On Wayland the bare programs' figures stand in the baseline column.
    if results["wayland"] is not None:
        rows += wayland_bench.rows(results["wayland"])
    else:
        rows.append(["the rows on Wayland", "-", "-", "-", "-", "not run (--no-wayland)"])
    for name, ns in sorted(results["state"].items()):
        rows.append([f"state update alone ({name}), ns per pass", "figure only", "-", fmt(ns, 1), "-", "-"])
    main_table = markdown(["figure", "goal", "baseline", "ours", "ratio", "met"], rows)

    # Every program's start, first (its shader cache empty) and later (filled).
    srows = []
    for name in ("bare", "bare scene", "baseline", "ours"):
        row = [name]
        for w, h in sizes:
            row += [fmt(median(cold[(w, h)][name]), 0), fmt(median(startup[(w, h)][name]), 0)]
        srows.append(row)
    header = ["program"]
    for w, h in sizes:
        header += [f"first start, ms, {w} x {h}", f"later starts, ms, {w} x {h}"]
    start_table = markdown(header, srows)

    # The peers' row: each display mode's later starts, and its ratio to the
    # fastest of all the programs of the row, ours included.
    prow_programs = [("ours", {size: startup[size]["ours"] for size in sizes})]
    prow_programs += [(name, {size: peers[size][name] for size in sizes}) for name in PEERS]
    prows = []
    for name, by_size in prow_programs:
        row = [name]
        for size in sizes:
            fastest = min(median(times[size]) for _n, times in prow_programs)
            ms = median(by_size[size])
            row += [fmt(ms, 0), fmt(ms / fastest, 2)]
        prows.append(row)
    pheader = ["program"]
    for w, h in sizes:
        pheader += [f"later starts, ms, {w} x {h}", "x fastest"]
    start_table += "\n\nBeside XScreenSaver's display modes (drawing on the root window), start to first frame:\n\n"
    start_table += markdown(pheader, prows)

    # The rasteriser's threads, both programs, at 1024 x 768.
    threads, settings = results["threads"], results["thread_settings"]
    size = sizes[0]
    columns = [("unset: each program's own choice", [r for r in paced[("baseline", size)]],
                [r for r in paced[("ours", size)]])]
    for lp in settings:
        label = f"LP_NUM_THREADS={lp}" + (" (llvmpipe's default here)" if lp == settings[0] else "")
        columns.append((label, threads[("baseline", lp)], threads[("ours", lp)]))
    trows = []
    for label, b_runs, o_runs in columns:
        row = [label]
        for key, digits in (("cpu_ms_per_pass", 3), ("cpu_per_wall", 4), ("fps", 3), ("threads", 0)):
            row += [fmt(median([r[key] for r in b_runs]), digits), fmt(median([r[key] for r in o_runs]), digits)]
        trows.append(row)
    thread_table = markdown(["setting", "CPU ms per pass, baseline", "ours", "CPU s per wall s, baseline",
                             "ours", "frames per second, baseline", "ours", "threads, baseline", "ours"],
                            trows)

    # Pacing detail and cross-checks.
    drows = []
    for w, h in sizes:
        for name in ("baseline", "ours"):
            rs = paced[(name, (w, h))]
            drows.append([f"{name}, {w} x {h}", fmt(median([r["frames"] for r in rs]), 0),
                          fmt(min(r["gap_min_ms"] for r in rs), 2),
                          fmt(median([r["gap_median_ms"] for r in rs]), 2),
                          fmt(max(r["gap_max_ms"] for r in rs), 2)])
    detail = markdown(["program, per run", "frames in window", "shortest frame, ms", "median frame, ms",
                       "longest frame, ms"], drows)
    if memory:
        names = {"baseline": "baseline", "ours": "ours, counted", "tovarin": "ours, the real tovarin"}
        mrows = [[names[name], fmt(m["rss_first_mib"], 2), fmt(m["rss_last_mib"], 2), fmt(m["growth_mib"], 3),
                  fmt(m["hwm_mib"], 1), fmt(m["cpu_per_wall"], 4)] for name, m in memory.items()]
        detail += "\n\n" + markdown(["program (5 min, side by side)", "VmRSS at 1 min, MiB",
                                      "VmRSS at 5 min, MiB", "growth, MiB", "VmHWM, MiB",
                                      "CPU s per wall s, min 1 to 5"], mrows)
    return main_table, start_table, thread_table, detail


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", help="the build directory (Release)")
    parser.add_argument("--quick", action="store_true", help="1 run of 10 s, 5 key tries, no 5-minute run")
    parser.add_argument("--json", help="also write every raw figure to this file")
    parser.add_argument("--self-test", action="store_true", help="test the driver's own arithmetic")
    parser.add_argument("--wayland", action="store_true",
                        help="only the rows on Wayland (headless sway): about 5 minutes, 1 with --quick")
    parser.add_argument("--no-wayland", action="store_true", help="leave out the rows on Wayland")
    args = parser.parse_args()
    if args.self_test:
        unittest.main(argv=sys.argv[:1], verbosity=1)
        return 0
    if not args.build:
        parser.error("the build directory is needed")
    if args.wayland and args.no_wayland:
        parser.error("--wayland and --no-wayland exclude each other")

    atexit.register(_kill_all)
    signal.signal(signal.SIGINT, _on_signal)
    signal.signal(signal.SIGTERM, _on_signal)
    say = lambda text: print(f"bench: {text}", file=sys.stderr, flush=True)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="tovarin-bench-") as log_dir:
        try:
            if args.wayland:
                results = {"wayland": wayland_rows_run(os.path.abspath(args.build), args.quick, log_dir, say)}
            else:
                results = run_all(os.path.abspath(args.build), args.quick, log_dir, say, not args.no_wayland)
        except BenchError as error:
            say(f"failed: {error}")
            for name in sorted(os.listdir(log_dir)):
                if name.endswith(".log") and os.path.getsize(os.path.join(log_dir, name)) > 0:
                    with open(os.path.join(log_dir, name), errors="replace") as f:
                        say(f"{name}: {f.read().strip()[:2000]}")
            return 1
    if args.wayland:
        print(markdown(["figure", "goal", "bare", "ours", "ratio", "met"], wayland_bench.rows(results["wayland"])))
        say(f"done in {time.monotonic() - started:.0f} s")
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)
        return 0
    main_table, start_table, thread_table, detail = build_tables(results)
    info = results["info"]
    print(f"Tovarin benchmark, {info['mode']} mode: medians of {info['runs']} run(s) of {info['seconds']:.0f} s"
          f" after a {info['warmup']} s warm-up; {info['cpu']}, {info['cores']} cores; {info['renderer']}\n")
    print(main_table)
    print("\nStart to first frame, medians: the first start (the program's shader cache empty) and the later"
          " starts (filled by the first):\n")
    print(start_table)
    print(f"\nMesa's rasteriser threads, 1024 x 768 (runs of {info['threads_seconds']:.0f} s; unset: the runs above):\n")
    print(thread_table)
    print("\nPacing and cross-checks:\n")
    print(detail)
    say(f"done in {time.monotonic() - started:.0f} s")
    if args.json:
        serial = dict(results)
        serial["paced"] = {f"{k[0]} {k[1][0]}x{k[1][1]}": v for k, v in results["paced"].items()}
        serial["threads"] = {f"{k[0]} LP_NUM_THREADS={k[1]}": v for k, v in results["threads"].items()}
        serial["startup"] = {f"{k[0]}x{k[1]}": v for k, v in results["startup"].items()}
        serial["cold"] = {f"{k[0]}x{k[1]}": v for k, v in results["cold"].items()}
        serial["peers"] = {f"{k[0]}x{k[1]}": v for k, v in results["peers"].items()}
        with open(args.json, "w") as f:
            json.dump(serial, f, indent=1)
    return 0


# --- The driver's own tests (--self-test) ----------------------------------------


class DriverArithmetic(unittest.TestCase):
    # A report gives its count and its kept times; a cut report is refused.
    def test_report_parsing(self):
        self.assertEqual(parse_report("swaps 3\nkept 2\n10\n20\n"), (3, [10, 20]))
        for bad in ("", "kept 1\n5\n", "swaps 2\nkept 2\n5\n"):
            with self.assertRaises(BenchError):
                parse_report(bad)

    # The rate counts intervals over their span: 21 swaps 50 ms apart are 20 a second.
    def test_frame_rate_from_swaps(self):
        times = [i * 50_000_000 for i in range(21)]
        self.assertAlmostEqual(frame_rate(times), 20.0)
        self.assertAlmostEqual(frame_rate([i * 50_500_000 for i in range(101)]), 1e9 / 50_500_000)
        self.assertNotEqual(frame_rate([5]), frame_rate([5]))  # one swap: no rate (NaN)

    # Only the swaps inside the measured window count, its ends included.
    def test_window(self):
        self.assertEqual(swaps_between([1, 5, 10, 15], 5, 10), [5, 10])

    # CPU time is utime + stime, found after the command name whatever it holds.
    def test_stat_fields(self):
        fields = ["S"] + [str(i) for i in range(4, 53)]
        text = "1234 (a) b) c) " + " ".join(fields)
        self.assertEqual(cpu_ticks_from_stat(text), 14 + 15)

    # VmHWM and VmRSS are read in KiB; a missing field is an error.
    def test_status_fields(self):
        text = "Name:\tx\nVmHWM:\t  95484 kB\nVmRSS:\t   9000 kB\n"
        self.assertEqual(status_kib(text, "VmHWM"), 95484)
        self.assertEqual(status_kib(text, "VmRSS"), 9000)
        with self.assertRaises(BenchError):
            status_kib(text, "VmPeak")

    # Each shared object counts once, however many of its pages are mapped;
    # other files, anonymous maps and the program itself count for nothing.
    def test_shared_objects(self):
        text = ("55d0 r--p 00000000 08:01 1 /usr/bin/tovarin\n"
                "7f00 r--p 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/libX11.so.6.4.0\n"
                "7f01 r-xp 00001000 08:01 2 /usr/lib/x86_64-linux-gnu/libX11.so.6.4.0\n"
                "7f02 r--p 00000000 08:01 3 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
                "7f03 rw-p 00000000 00:00 0 \n"
                "7f04 rw-p 00000000 00:00 0 [heap]\n"
                "7f05 r--p 00000000 08:01 4 /usr/share/fonts/a.pcf\n"
                "7f06 r--p 00000000 08:01 5 /tmp/mesa (deleted)\n")
        self.assertEqual(shared_objects(text), 2)
        self.assertEqual(shared_objects(""), 0)

    # The goals at their edges: the rate band, the ratios, the start-up bound.
    def test_goals(self):
        cases = [
            (goal_frame_rate, 19.8, None, True), (goal_frame_rate, 20.0, None, True),
            (goal_frame_rate, 19.79, None, False), (goal_frame_rate, 20.01, None, False),
            (goal_ratio(1.05), 1.05, 1.0, True), (goal_ratio(1.05), 1.06, 1.0, False),
            (goal_start, 220.0, 200.0, True), (goal_start, 221.0, 200.0, False),
            (goal_start, 300.0, 290.0, False), (goal_plus(5.0), 99.0, 94.0, True),
            (goal_plus(5.0), 99.1, 94.0, False), (goal_below(1.0), 1.0, None, False),
            (goal_plus(8.0), 108.0, 100.0, True), (goal_plus(8.0), 108.1, 100.0, False),
            (goal_ratio(2.0), 160.0, 80.0, True), (goal_ratio(2.0), 161.0, 80.0, False),
        ]
        for check, ours, base, met in cases:
            self.assertEqual(check(ours, base), met, (ours, base))

    # A row says NO for a missed goal and shows "-" for what was not measured.
    def test_rows(self):
        self.assertEqual(table_row("f", "g", 1.0, 2.0, 1, goal_ratio(1.05)),
                         ["f", "g", "1.0", "2.0", "2.000", "NO"])
        self.assertEqual(table_row("f", "g", 1.0, float("nan"), 1, goal_ratio(1.05))[3:], ["-", "-", "-"])

    # Thread run times count while the threads stay the same; else the ticks do.
    def test_cpu_between(self):
        self.assertAlmostEqual(cpu_between((1.0, {"1": 0, "2": 10}), (2.0, {"1": 5e8, "2": 10 + 5e8})), 1.0)
        self.assertAlmostEqual(cpu_between((1.0, {"1": 0, "2": 10}), (3.5, {"1": 5e8})), 2.5)
        self.assertAlmostEqual(cpu_between((1.0, {}), (1.25, {})), 0.25)

    # The programs' environment holds none of the user's shader cache
    # settings, so that each program's cache is the folder given to it.
    def test_program_env_leaves_out_the_cache_settings(self):
        saved = dict(os.environ)
        try:
            os.environ.update({"MESA_SHADER_CACHE_DISABLE": "true", "MESA_GLSL_CACHE_DIR": "/x",
                               "__GL_SHADER_DISK_CACHE": "0", "MESA_DISK_CACHE_SINGLE_FILE": "1",
                               "TOVARIN_KEPT": "1"})
            env = program_env(":9", {"A": "b"})
        finally:
            os.environ.clear()
            os.environ.update(saved)
        for gone in ("MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "__GL_SHADER_DISK_CACHE",
                     "MESA_DISK_CACHE_SINGLE_FILE"):
            self.assertNotIn(gone, env)
        self.assertEqual((env["TOVARIN_KEPT"], env["A"], env["DISPLAY"]), ("1", "b", ":9"))

    # Only sockets count as connections; a tie in whole milliseconds counts
    # as no later.
    def test_sockets_and_ties(self):
        self.assertEqual(sockets(["socket:[12]", "/dev/null", "pipe:[3]", "socket:[13]", "anon_inode:[eventfd]"]), 2)
        self.assertEqual(sockets([]), 0)
        self.assertTrue(goal_tie_or_better(97.4, 97.0))
        self.assertTrue(goal_tie_or_better(96.0, 97.0))
        self.assertFalse(goal_tie_or_better(97.6, 97.0))

    # Medians leave out runs without a figure.
    def test_median(self):
        self.assertEqual(median([3.0, float("nan"), 1.0, 2.0]), 2.0)
        self.assertNotEqual(median([]), median([]))


if __name__ == "__main__":
    sys.exit(main())

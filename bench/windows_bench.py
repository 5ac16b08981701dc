#!/usr/bin/python3
"""The Windows build under Wine beside the Linux build, on the same X server.

Starts each saver with /s on one private Xvfb (1024x768x24, Mesa's software
OpenGL), the two taking turns, and measures over a window that opens 2 s
after its window appears: frames per second, from the X server's damage
reports on the saver window, and the saver process's CPU time (user and
system, all threads, from /proc) per frame. Under Wine the wineserver does
part of the work for the program; its CPU time is given beside. Prints one
Markdown table on standard output, progress on standard error.

    windows_bench.py LINUX_TOVARIN TOVARIN_SCR [--runs N] [--seconds S]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "windows"))
import wine_harness  # noqa: E402
import harness  # noqa: E402  (tests/e2e, through wine_harness: its /proc readings)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
WARMUP_S = 2.0


def cpu_seconds(pid):
    """User and system time of a process, all its threads, in seconds."""
    fields = harness.stat_fields(pid)
    if fields is None:
        raise RuntimeError(f"process {pid} has gone")
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def wineserver_pid(session):
    """The process id of the session's wineserver."""
    out = subprocess.run(["pgrep", "-f", "wineserver"], capture_output=True, text=True).stdout.split()
    for pid in out:
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={session.prefix}".encode() in environ.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    return None


def measure(session, start, seconds, server_pid=None):
    """One run: (frames per second, CPU ms per frame, wineserver CPU ms per frame)."""
    x = session.x
    x.move_pointer(10, 10)
    program = start()
    try:
        window = x.wait_for_window("Form1", timeout=wine_harness.TIMEOUT, program=program)
        time.sleep(WARMUP_S)
        counter = x.frame_counter(window)
        cpu0 = cpu_seconds(program.popen.pid)
        server0 = cpu_seconds(server_pid) if server_pid else 0.0
        began = time.monotonic()
        counter.poll(seconds)
        elapsed = time.monotonic() - began
        cpu1 = cpu_seconds(program.popen.pid)
        server1 = cpu_seconds(server_pid) if server_pid else 0.0
        frames = counter.frames
        counter.close()
        x.key("a")
        program.wait(timeout=wine_harness.TIMEOUT)
    finally:
        if program.running():
            program.kill()
    if frames == 0:
        raise RuntimeError("no frames counted")
    return frames / elapsed, 1000 * (cpu1 - cpu0) / frames, 1000 * (server1 - server0) / frames


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("linux")
    parser.add_argument("scr")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    wine_harness.OUTPUT_DIR = "/tmp"
    session = wine_harness.session()
    server = wineserver_pid(session)
    linux_env = dict(session.x.env)
    programs = {
        "Linux build (SDL2)": lambda: session.x.start(os.path.abspath(args.linux), "/s", env=linux_env),
        "Windows build under Wine 8": lambda: session.start(os.path.abspath(args.scr), "/s"),
        # The Linux build keeps llvmpipe's drawing on its own thread itself;
        # the Windows build cannot tell Mesa that under Wine, so this row
        # shows what the same setting gives there.
        "Windows build under Wine 8, LP_NUM_THREADS=0": lambda: session.start(
            os.path.abspath(args.scr), "/s", env=dict(session.env, LP_NUM_THREADS="0")),
    }
    results = {name: [] for name in programs}
    for run in range(args.runs):
        order = list(programs) if run % 2 == 0 else list(reversed(programs))
        for name in order:
            figures = measure(session, programs[name], args.seconds, server if "Wine" in name else None)
            print(f"run {run + 1}, {name}: {figures[0]:.3f} fps, {figures[1]:.3f} ms CPU a frame, "
                  f"wineserver {figures[2]:.3f} ms", file=sys.stderr)
            results[name].append(figures)
    print(f"Medians of {args.runs} run(s) of {args.seconds:g} s, 1024 x 768, llvmpipe, one Xvfb")
    print()
    print("| program | frames per second | CPU ms per frame, the saver | CPU ms per frame, wineserver |")
    print("|---|---|---|---|")
    for name, runs in results.items():
        fps = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        server_cpu = statistics.median(r[2] for r in runs)
        print(f"| {name} | {fps:.2f} | {cpu:.2f} | {server_cpu:.2f} |" if "Wine" in name
              else f"| {name} | {fps:.2f} | {cpu:.2f} | - |")


if __name__ == "__main__":
    main()

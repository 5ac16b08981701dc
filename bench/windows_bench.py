#!/usr/bin/python3
"""The Windows build under Wine beside the Linux build, on the same X server.

Starts each saver with /s on one private Xvfb (1024x768x24, Mesa's software
OpenGL), the two taking turns, and measures over a window that opens 2 s
after its window appears: frames per second, from the X server's damage
reports on the saver window, and the saver process's CPU time (user and
system, all threads, from /proc) per frame. Under Wine the wineserver does
part of the work for the program; its CPU time is given beside. Then the
start to the first frame: from the start of the process to the moment the
top row of the screen turns from the window's background fill (the colour
each build shows before it draws) to the black that every frame has there,
read from the screen every few milliseconds; one start of each first,
uncounted, so that Wine's first start of a session (its desktop process)
is left out. Prints two Markdown tables on standard output, progress on
standard error.

    windows_bench.py LINUX_TOVARIN TOVARIN_SCR [--runs N] [--seconds S] [--starts N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from Xlib import X

import harness  # tests/support: the X server, /proc readings
from harness import wine as wine_harness

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
WARMUP_S = 2.0
# How often the first-frame measure reads the screen's top row.
SAMPLE_S = 0.002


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


def top_row_kind(root, width):
    """What the screen's top row shows: "black" if any pixel is black, else
    "fill" if it is all one colour, else "other"."""
    data = root.get_image(0, 0, width, 1, X.ZPixmap, 0xFFFFFFFF).data
    pixels = {bytes(data[i:i + 3]) for i in range(0, len(data), 4)}
    if b"\0\0\0" in pixels:
        return "black"
    return "fill" if len(pixels) == 1 else "other"


def first_frame_ms(session, start):
    """One start: milliseconds from the process's start to its first frame."""
    x = session.x
    x.move_pointer(10, 10)
    display = harness.connect(x.display)
    try:
        root = display.screen().root
        width = display.screen().width_in_pixels
        began = time.monotonic()
        program = start()
        try:
            filled = False
            while time.monotonic() - began < wine_harness.TIMEOUT:
                kind = top_row_kind(root, width)
                if kind == "fill":
                    filled = True
                elif kind == "black" and filled:
                    shown = time.monotonic()
                    break
                if not program.running():
                    raise RuntimeError(f"ended (code {program.popen.returncode}) before its first frame")
                time.sleep(SAMPLE_S)
            else:
                raise RuntimeError("no first frame after the window's fill")
            x.key("a")
            program.wait(timeout=wine_harness.TIMEOUT)
        finally:
            if program.running():
                program.kill()
    finally:
        display.close()
    return 1000 * (shown - began)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("linux", help="the Linux build's tovarin (Release)")
    parser.add_argument("scr", help="the Windows build's tovarin.scr")
    parser.add_argument("--runs", type=int, default=3, help="runs of each saver, taken in turns (default 3)")
    parser.add_argument("--seconds", type=float, default=20.0, help="seconds measured in each run (default 20)")
    parser.add_argument("--starts", type=int, default=5, help="timed starts of each program")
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

    # The two builds as they come (the thread setting changes no start).
    starting = {name: programs[name] for name in ("Linux build (SDL2)", "Windows build under Wine 8")}
    starts = {name: [] for name in starting}
    for name in starting:
        first_frame_ms(session, starting[name])  # uncounted
    for run in range(args.starts):
        for name in starting if run % 2 == 0 else reversed(list(starting)):
            starts[name].append(first_frame_ms(session, starting[name]))
            print(f"start {run + 1}, {name}: {starts[name][-1]:.0f} ms to the first frame", file=sys.stderr)
    print()
    print(f"Start to first frame, medians of {args.starts} starts, 1024 x 768, llvmpipe, one Xvfb")
    print()
    print("| program | start to first frame, ms | fastest, ms | slowest, ms |")
    print("|---|---|---|---|")
    for name, times in starts.items():
        print(f"| {name} | {statistics.median(times):.0f} | {min(times):.0f} | {max(times):.0f} |")


if __name__ == "__main__":
    main()

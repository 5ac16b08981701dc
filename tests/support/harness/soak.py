"""The soak: the real saver, built with AddressSanitizer and LeakSanitizer,
runs for a long while under a private Xvfb with Mesa's software OpenGL and
is then ended with a key, as a user would end it. On the way the soak counts
the frames that reach the screen (from the X server's damage reports) and
reads the saver's resident memory once a second; its figures make one
table (figure, goal, value, met).

    run = soak.soak(binary, 420.0)       # the run's record
    rows = soak.evaluate(run)            # (figure, goal, value, met) rows
    print(soak.markdown(rows))

scripts/soak runs it long (bench/soak.py), tests/e2e/test_soak.py short.

The goals:
  - built with AddressSanitizer, no sanitizer report, nothing else on
    standard error, and exit code 0 after the key: the saver's end runs the
    leak check, so a leak makes the code non-zero and writes a report;
  - frames still come in the last 5 s (no hang, no stall);
  - more than 7,200 passes (the frame counter wraps at 7,200) when the run
    is long enough for that at 20 frames a second with some to spare (390 s
    and more; the default is 420 s), at least one otherwise;
  - resident memory grows by less than 1 MiB: the median of the readings at
    the end against the median of the readings once the saver has settled
    (after the first minute, or a quarter of a shorter run).

AddressSanitizer keeps freed memory back in a quarantine (256 MiB unless
told otherwise) to catch uses after free; it fills for minutes and would
show as growth. The soak gives it 16 MiB (--quarantine-mb), which fills in
seconds, so the memory figure is the saver's own.
"""
import os
import statistics
import time

from .xserver import XServer

MIB = 1024.0
SUPPRESSIONS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                            "lsan.supp"))
# The frame counter's modulus: a run past this many passes has seen it wrap.
WRAP_PASSES = 7200
# A run of at least this long is expected to get past the wrap.
WRAP_RUN_S = 390.0
# Frames must still come in this last stretch of the run.
LAST_STRETCH_S = 5.0
# Readings taken at most this long on each side of the comparison.
READING_WINDOW_S = 10.0
# How long the saver may take to end after the key (its leak check included).
END_TIMEOUT_S = 120.0
# Lines of a sanitizer's report.
REPORT_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: ")


# --- Pure figures (tests/e2e/test_soak.py checks them) ---------------------


def default_settle(duration):
    """When the first memory readings are taken: after the first minute, or
    a quarter of a shorter run."""
    return min(60.0, duration / 4.0)


def reading_windows(duration, settle):
    """The two stretches whose readings are compared: (start, end) of each."""
    width = min(READING_WINDOW_S, (duration - settle) / 3.0)
    return (settle, settle + width), (duration - width, duration)


def median_in(readings, window):
    """The median of the readings (time, KiB) inside the window, or None."""
    start, end = window
    values = [kib for t, kib in readings if start <= t <= end]
    return statistics.median(values) if values else None


def required_passes(duration):
    """Passes the run must exceed: past the wrap when it is long enough."""
    return WRAP_PASSES if duration >= WRAP_RUN_S else 0


def report_lines(stderr):
    """The lines of stderr that belong to a sanitizer's report."""
    return [line for line in stderr.splitlines() if any(mark in line for mark in REPORT_MARKS)]


def evaluate(run):
    """The table's rows from one run's record: (figure, goal, value, met),
    met being True, False or None (no goal)."""
    duration, settle = run["duration"], run["settle"]
    first_window, last_window = reading_windows(duration, settle)
    rss_first = median_in(run["rss"], first_window)
    rss_last = median_in(run["rss"], last_window)
    growth = None if rss_first is None or rss_last is None else (rss_last - rss_first) / MIB
    frames = run["frames"]  # (time, frames counted so far), once a second
    total = frames[-1][1] if frames else 0
    end = frames[-1][0] if frames else 0.0
    before_last = [n for t, n in frames if t <= end - LAST_STRETCH_S]
    last_stretch = total - before_last[-1] if before_last else 0
    reports = report_lines(run["stderr"])
    lines = len(run["stderr"].splitlines())
    need = required_passes(duration)
    return [
        ("run, s", "-", f"{run['ran']:.1f}", None),
        ("built with AddressSanitizer", "yes", "yes" if run["asan"] else "no", run["asan"]),
        ("passes (frames shown)", f"> {need}", str(total), total > need),
        (f"frames in the last {LAST_STRETCH_S:.0f} s", "> 0", str(last_stretch), last_stretch > 0),
        (f"resident memory at {first_window[0]:.0f}-{first_window[1]:.0f} s, MiB", "-",
         _fmt(rss_first, MIB), None),
        (f"resident memory at {last_window[0]:.0f}-{last_window[1]:.0f} s, MiB", "-", _fmt(rss_last, MIB), None),
        ("resident memory growth, MiB", "< 1", _fmt(growth, 1.0, 3), growth is not None and growth < 1.0),
        ("sanitizer report lines", "0", str(len(reports)), not reports),
        ("lines on standard error", "0", str(lines), lines == 0),
        ("exit code after a key", "0", str(run["code"]), run["code"] == 0),
    ]


def _fmt(value, unit, digits=1):
    return "-" if value is None else f"{value / unit:.{digits}f}"


def markdown(rows):
    """The rows as a Markdown table."""
    out = ["| figure | goal | value | met |", "|---|---|---|---|"]
    for figure, goal, value, met in rows:
        out.append(f"| {figure} | {goal} | {value} | {'-' if met is None else ('yes' if met else 'NO')} |")
    return "\n".join(out)


# --- The run ---------------------------------------------------------------


def built_with_asan(binary):
    """True when the program carries AddressSanitizer's runtime."""
    with open(binary, "rb") as f:
        data = f.read()
    return b"libasan.so" in data or b"__asan_init" in data


def sanitizer_env(quarantine_mb):
    """The environment of the saver: the leak check on, a small quarantine,
    the libraries' own leaks suppressed (and not listed)."""
    env = dict(os.environ)
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = ":".join(p for p in (asan, "detect_leaks=1", f"quarantine_size_mb={quarantine_mb}") if p)
    lsan = env.get("LSAN_OPTIONS", "")
    if "suppressions=" not in lsan:
        lsan = ":".join(p for p in (lsan, f"suppressions={SUPPRESSIONS}", "print_suppressions=0") if p)
    env["LSAN_OPTIONS"] = lsan
    return env


def rss_kib(pid):
    """VmRSS of the process in KiB, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def soak(binary, duration, settle=None, quarantine_mb=16, say=lambda text: None):
    """Runs the saver for `duration` seconds and gives the run's record."""
    settle = default_settle(duration) if settle is None else settle
    run = {"duration": duration, "settle": settle, "asan": built_with_asan(binary), "rss": [], "frames": []}
    with XServer() as x:
        env = dict(sanitizer_env(quarantine_mb), DISPLAY=x.display, LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("XAUTHORITY", None)
        saver = x.start(binary, "/s", env=env)
        window = x.wait_for_window("Form1", program=saver)
        counter = x.frame_counter(window)
        started = time.monotonic()
        next_say = 0.0
        try:
            while True:
                counter.poll(1.0)
                t = time.monotonic() - started
                kib = rss_kib(saver.popen.pid)
                if kib is None or not saver.running():
                    break
                run["rss"].append((t, kib))
                run["frames"].append((t, counter.frames))
                if t >= next_say:
                    say(f"soak: {t:5.0f} s  {counter.frames:6d} frames  {kib / MIB:7.1f} MiB")
                    next_say += 30.0
                if t >= duration:
                    break
        finally:
            counter.close()
        run["ran"] = time.monotonic() - started
        if saver.running():
            x.key("a")
        try:
            run["code"] = saver.wait(timeout=END_TIMEOUT_S)
        except TimeoutError:
            run["code"] = "did not end"
        run["stderr"] = saver.stderr
    return run

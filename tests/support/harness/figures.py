"""The benchmarks' shared arithmetic and readings: the monotonic clock that
the programs' swap reports use, the swap report itself, medians and ratios
that leave a missing figure (NaN) out, and the table's number format."""

import statistics
import time


class BenchError(RuntimeError):
    """A run that could not be measured: the message says which and why."""


def now_ns():
    """CLOCK_MONOTONIC, the clock that the programs' swap reports use."""
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def sleep_until(deadline_ns):
    left = (deadline_ns - now_ns()) / 1e9
    if left > 0:
        time.sleep(left)


def parse_report(text):
    """The swap report of a program: (swaps, [swap times in ns])."""
    words = text.split()
    try:
        if len(words) < 4 or words[0] != "swaps" or words[2] != "kept":
            raise ValueError
        swaps, kept = int(words[1]), int(words[3])
        times = [int(word) for word in words[4:]]
    except ValueError:
        raise BenchError("the swap report is malformed") from None
    if len(times) != kept or kept > swaps:
        raise BenchError("the swap report is cut short")
    return swaps, times


def median(values):
    values = [v for v in values if v == v]  # NaN never counts
    return statistics.median(values) if values else float("nan")


def ratio(ours, base):
    if base != base or ours != ours or base == 0:
        return float("nan")
    return ours / base


def fmt(value, digits):
    if value is None or value != value:
        return "-"
    return f"{value:.{digits}f}"

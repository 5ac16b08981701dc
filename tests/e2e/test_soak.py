#!/usr/bin/python3
"""The short soak, for sanitizer builds: the real saver runs 20 s under
AddressSanitizer and LeakSanitizer, draws to the end, grows its resident
memory by less than 1 MiB, reports nothing, and ends with 0 after a key
(its leak check included). The long run is scripts/soak (bench/soak.py);
both run harness.soak."""
import unittest

import harness
from harness import soak

SHORT_RUN_S = 20.0


def record(duration=20.0, rss=None, frames=None, stderr="", code=0, asan=True):
    """A run's record as soak.soak() gives it: by default a healthy run,
    1 reading a second, 20 frames a second, flat memory."""
    seconds = range(1, int(duration) + 1)
    return {"duration": duration, "settle": soak.default_settle(duration), "asan": asan, "ran": duration,
            "rss": rss if rss is not None else [(t, 100_000) for t in seconds],
            "frames": frames if frames is not None else [(t, 20 * t) for t in seconds],
            "stderr": stderr, "code": code}


def failed(rows):
    """The figures of the rows whose goal is not met."""
    return [figure for figure, _goal, _value, met in rows if met is False]


class SoakFigures(unittest.TestCase):
    # A healthy run meets every goal; each fault fails its own row only.
    def test_each_fault_fails_its_row(self):
        leak = ("=================================================================\n"
                "==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
                "Direct leak of 40 byte(s) in 1 object(s) allocated from:\n"
                "SUMMARY: AddressSanitizer: 40 byte(s) leaked in 1 allocation(s).\n")
        growing = [(t, 100_000 + (0 if t < 12 else 2048)) for t in range(1, 21)]
        stalled = [(t, 20 * min(t, 14)) for t in range(1, 21)]
        cases = [
            ("healthy", record(), []),
            ("leak", record(stderr=leak, code=1),
             ["sanitizer report lines", "lines on standard error", "exit code after a key"]),
            ("memory grows by 2 MiB", record(rss=growing), ["resident memory growth, MiB"]),
            ("frames stop 6 s before the end", record(frames=stalled), ["frames in the last 5 s"]),
            ("no sanitizer", record(asan=False), ["built with AddressSanitizer"]),
            ("did not end", record(code="did not end"), ["exit code after a key"]),
            ("long run short of the wrap", record(420.0, frames=[(t, 17 * t) for t in range(1, 421)]),
             ["passes (frames shown)"]),
            ("long run past the wrap", record(420.0), []),
        ]
        for what, run, expected in cases:
            with self.subTest(what):
                self.assertEqual(failed(soak.evaluate(run)), expected)

    # Memory is compared as medians of the readings just after the settling
    # time and at the end: one high reading alone does not count as growth.
    def test_memory_windows_and_medians(self):
        self.assertEqual(soak.reading_windows(420.0, 60.0), ((60.0, 70.0), (410.0, 420.0)))
        self.assertEqual(soak.reading_windows(20.0, 5.0), ((5.0, 10.0), (15.0, 20.0)))
        readings = [(t, 100_000) for t in range(1, 21)]
        readings[17] = (18, 104_000)  # one reading 4 MiB up
        rows = {figure: met for figure, _g, _v, met in soak.evaluate(record(rss=readings))}
        self.assertTrue(rows["resident memory growth, MiB"])


class ShortSoak(unittest.TestCase):
    # Twenty seconds of the real saver under the sanitizers meet every goal.
    def test_twenty_seconds(self):
        run = soak.soak(harness.BINARY, SHORT_RUN_S)
        rows = soak.evaluate(run)
        self.assertEqual(failed(rows), [], "\n" + soak.markdown(rows) + "\n" + run["stderr"][-4000:])


if __name__ == "__main__":
    harness.main()

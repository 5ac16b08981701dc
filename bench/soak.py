#!/usr/bin/python3
"""The long soak (scripts/soak): the real saver, built with AddressSanitizer
and LeakSanitizer, runs for a long while under a private Xvfb with Mesa's
software OpenGL and is then ended with a key; one table of figures and
goals (harness.soak says which), exit code 0 when every goal is met.

    soak.py TOVARIN [--duration SECONDS] [--settle SECONDS] [--json FILE]
"""
import argparse
import json
import os
import sys

from harness import soak


# Runs the soak for as long as asked, prints its table and exits 0 when every goal is met.
def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tovarin", help="the saver, built with -DTOVARIN_SANITIZE=ON")
    parser.add_argument("--duration", type=float, default=420.0, help="seconds of running (default 420)")
    parser.add_argument("--settle", type=float, default=None,
                        help="seconds before the first memory readings (default 60, or a quarter of the run)")
    parser.add_argument("--quarantine-mb", type=int, default=16, help="AddressSanitizer's quarantine")
    parser.add_argument("--json", help="also write the record and the table here")
    args = parser.parse_args()
    run = soak.soak(os.path.abspath(args.tovarin), args.duration, args.settle, args.quarantine_mb,
                    say=lambda text: print(text, file=sys.stderr, flush=True))
    rows = soak.evaluate(run)
    print(soak.markdown(rows))
    if run["stderr"]:
        print("\nstandard error of the saver (last 4000 characters):\n" + run["stderr"][-4000:], file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"run": run, "rows": rows}, f, indent=1)
    sys.exit(0 if all(met is not False for *_rest, met in rows) else 1)


if __name__ == "__main__":
    main()

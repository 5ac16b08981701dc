#!/usr/bin/python3
"""Runs the end-to-end tests (ctest -L e2e) of the release and the sanitizer
builds again and again, pinned to two cores as CI runs them, and prints how
often each test failed in each build. A test that fails even once here is
one that a CI run may fail by chance.

    tests/scripts/repeat_e2e.py                   10 runs of both builds
    tests/scripts/repeat_e2e.py --runs 3 --builds sanitize -R two_monitors

Each run is one ctest over the build's e2e tests, with the environment that
scripts/test gives them (Mesa's software OpenGL, the sanitizers' options, a
private X server around ctest); the runs go one after another, the builds
in turn, since the tests' Unix users have fixed names and two runs at once
would take each other's. The builds are made first, as scripts/test makes
them: build/test-release (the dev preset) and build/test-sanitize (the
sanitize preset). The output of every run that failed is kept in the log
folder (build/repeat-e2e unless told), one file per run; the table goes to
standard output and to table.txt there. Exits 1 when any test failed, 2 on
bad arguments. Run it as root, as scripts/test is run, so that the tests
that make Unix users run rather than skip.
"""
import argparse
import collections
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILDS = {"release": ("dev", "build/test-release"), "sanitize": ("sanitize", "build/test-sanitize")}


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="repeat_e2e.py", description=__doc__.split("\n\n")[0],
        epilog="The table: for each test and build, the runs in which it failed (ctest's "
               "failed, timeout or not run) out of those made, and the longest time it took.",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=10, metavar="N", help="runs of each build (default 10)")
    parser.add_argument("--builds", default="release,sanitize", metavar="LIST",
                        help="the builds to run, comma-separated: release, sanitize (default both)")
    parser.add_argument("--cores", default="0,1", metavar="LIST",
                        help="the CPUs that every run is pinned to, as taskset -c takes them (default 0,1)")
    parser.add_argument("-R", dest="regex", metavar="REGEX", help="only the e2e tests whose name matches (ctest -R)")
    parser.add_argument("--log-dir", default=os.path.join(ROOT, "build", "repeat-e2e"), metavar="DIR",
                        help="where the failed runs' output and the table go (default build/repeat-e2e)")
    parser.add_argument("--no-build", action="store_true", help="use the builds as they are, without building")
    args = parser.parse_args(argv)
    if args.runs < 1:
        parser.error("--runs takes a whole number of at least 1")
    args.builds = [name for name in args.builds.split(",") if name]
    unknown = [name for name in args.builds if name not in BUILDS]
    if unknown or not args.builds:
        parser.error(f"--builds takes release and/or sanitize, not {','.join(unknown) or 'nothing'}")
    return args


def environment():
    """The environment that scripts/test gives the tests."""
    env = dict(os.environ)
    env.update({
        "TOVARIN_WERROR": "ON",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "ASAN_OPTIONS": "abort_on_error=0:detect_leaks=1",
        "LSAN_OPTIONS": f"suppressions={ROOT}/tests/lsan.supp:print_suppressions=0",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    })
    return env


def build(name):
    preset, folder = BUILDS[name]
    print(f"=== building {folder} ({preset} preset) ===", flush=True)
    subprocess.run(["cmake", "--preset", preset, "-B", folder, "-DTOVARIN_WERROR=ON"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", "6"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def run_once(name, args, number, env):
    """One ctest run of the build's e2e tests: {test: (passed, seconds)}."""
    folder = os.path.join(ROOT, BUILDS[name][1])
    junit = os.path.join(args.log_dir, f"{name}-{number}.xml")
    log = os.path.join(args.log_dir, f"{name}-{number}.log")
    jobs = len(cpus(args.cores))
    command = ["taskset", "-c", args.cores,
               "xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp",
               "ctest", "--test-dir", folder, "-L", "^e2e$", "-j", str(jobs), "--timeout", "300",
               "--output-on-failure", "--output-junit", junit]
    if args.regex:
        command += ["-R", args.regex]
    started = time.monotonic()
    with open(log, "w") as out:
        code = subprocess.run(command, cwd=ROOT, env=env, stdout=out, stderr=subprocess.STDOUT).returncode
    results = {}
    try:
        for case in ElementTree.parse(junit).getroot().iter("testcase"):
            status = case.get("status", "")
            failed = status != "run" or case.find("failure") is not None or case.find("error") is not None
            results[case.get("name")] = (not failed, float(case.get("time") or 0))
    except (OSError, ElementTree.ParseError) as error:
        print(f"{name} run {number}: no test results ({error}); see {log}", file=sys.stderr)
    if code == 0 and all(passed for passed, _ in results.values()):
        os.unlink(log)
    failed = sorted(test for test, (passed, _) in results.items() if not passed)
    print(f"{name} run {number}: {len(results) - len(failed)}/{len(results)} passed in "
          f"{time.monotonic() - started:.0f} s" + (f"; failed: {' '.join(failed)} (see {log})" if failed else "")
          + ("" if failed or code == 0 else f"; ctest exited {code} (see {log})"), flush=True)
    return results, code


def cpus(cpu_list):
    """The CPUs of a list as taskset -c takes it (0,1 or 0-3,6)."""
    found = set()
    for item in cpu_list.split(","):
        low, _, high = item.partition("-")
        found.update(range(int(low), int(high or low) + 1))
    return found


def table(names, counts, runs):
    """The table: one row per test, a column per build."""
    tests = sorted({test for name in names for test in counts[name]})
    width = max([len("test"), *map(len, tests)])
    lines = ["test".ljust(width) + "".join(f"  {name + ' failed':>16} {'longest':>8}" for name in names)]
    for test in tests:
        row = test.ljust(width)
        for name in names:
            failures, made, longest = counts[name].get(test, (0, 0, 0.0))
            row += f"  {f'{failures}/{made}':>16} {longest:>7.1f}s"
        lines.append(row)
    lines.append("runs: " + ", ".join(f"{name} {runs[name]}" for name in names))
    return "\n".join(lines)


def main(argv):
    args = parse_arguments(argv)
    try:
        cpus(args.cores)
    except ValueError:
        print(f"repeat_e2e.py: --cores takes CPU numbers as taskset -c does, not {args.cores!r}", file=sys.stderr)
        return 2
    for tool in ("taskset", "xvfb-run", "ctest", "cmake"):
        if shutil.which(tool) is None:
            print(f"repeat_e2e.py: {tool} is needed (scripts/install-deps --test)", file=sys.stderr)
            return 2
    os.makedirs(args.log_dir, exist_ok=True)
    if not args.no_build:
        for name in args.builds:
            build(name)
    env = environment()
    counts = {name: collections.defaultdict(lambda: (0, 0, 0.0)) for name in args.builds}
    runs = dict.fromkeys(args.builds, 0)
    bad_exit = False
    for number in range(1, args.runs + 1):
        for name in args.builds:
            results, code = run_once(name, args, number, env)
            runs[name] += 1
            bad_exit = bad_exit or (code != 0 and all(passed for passed, _ in results.values()))
            for test, (passed, seconds) in results.items():
                failures, made, longest = counts[name][test]
                counts[name][test] = (failures + (not passed), made + 1, max(longest, seconds))
    text = table(args.builds, counts, runs)
    print(text)
    with open(os.path.join(args.log_dir, "table.txt"), "w") as out:
        out.write(text + "\n")
    failed = any(failures for name in args.builds for failures, _, _ in counts[name].values())
    return 1 if failed or bad_exit else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

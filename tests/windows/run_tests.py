#!/usr/bin/python3
"""Runs the Windows end-to-end tests (test_*.py here) in one Wine session,
with the harness package (tests/support) on PYTHONPATH: the real
tovarin.scr and its installer under Wine on a private Xvfb, in a fresh Wine
prefix. scripts/test-windows runs it after scripts/build-windows; each
test_*.py here runs its own tests the same way, with the same options.

    run_tests.py --scr build/windows/tovarin.scr --setup build/windows/tovarin-setup.exe \\
                 --state-path-linux L --state-path-windows W --display-mode M --probe P \\
                 --screenshots DIR [test names...]
"""
import argparse
import os
import sys
import unittest

from harness import wine as wine_harness

HERE = os.path.dirname(os.path.abspath(__file__))


def main(script=None, description=__doc__):
    """Parses the options and runs the tests named, or every test_*.py here;
    a test script that calls it (script: its own path) runs its own tests
    where none are named."""
    default = os.path.splitext(os.path.basename(script))[0] if script else None
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scr", required=True, help="the Windows saver: build/windows/tovarin.scr")
    parser.add_argument("--setup", required=True, help="its installer: build/windows/tovarin-setup.exe")
    parser.add_argument("--state-path-linux", required=True,
                        help="a Linux build's tovarin_state_path (BUILD/tests/windows/tovarin_state_path)")
    parser.add_argument("--state-path-windows", required=True,
                        help="build/windows/build/tests/windows/tovarin_state_path.exe")
    parser.add_argument("--display-mode", required=True,
                        help="build/windows/build/tests/windows/tovarin_display_mode.exe")
    parser.add_argument("--probe", required=True, help="build/windows/build/tests/windows/tovarin_window_probe.exe")
    parser.add_argument("--screenshots", required=True, help="where screenshots go (made if missing)")
    parser.add_argument("tests", nargs="*",
                        help="test modules or names, module.Class.test_name (default: " +
                        (default or "every test_*.py here") + ")")
    args = parser.parse_args()
    wine_harness.SCR = os.path.abspath(args.scr)
    wine_harness.SETUP = os.path.abspath(args.setup)
    wine_harness.STATE_PATH_LINUX = os.path.abspath(args.state_path_linux)
    wine_harness.STATE_PATH_WINDOWS = os.path.abspath(args.state_path_windows)
    wine_harness.DISPLAY_MODE = os.path.abspath(args.display_mode)
    wine_harness.PROBE = os.path.abspath(args.probe)
    wine_harness.OUTPUT_DIR = os.path.abspath(args.screenshots)
    os.makedirs(wine_harness.OUTPUT_DIR, exist_ok=True)
    loader = unittest.TestLoader()
    if args.tests or default:
        suite = loader.loadTestsFromNames(args.tests or [default])
    else:
        suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

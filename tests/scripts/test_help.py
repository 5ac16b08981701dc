#!/usr/bin/python3
"""Every script (scripts/*) and every test and benchmark driver (tests/e2e,
tests/windows, tests/scripts, bench, and the package's own in debian/tests)
answers -h and --help with what it does and its options, exit code 0, and
runs nothing: each runs with a PATH that holds only the shell's few tools
and stand-ins for the programs that a run starts first (cmake, apt-get,
Xvfb, Wine...), which note that they were started. And the harness's runner
fails where a -k pattern or a test name matches no test, so that a mistyped
filter is never taken for a pass."""
import ast
import glob
import os
import subprocess
import tempfile
import unittest

import harness

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SUPPORT = os.path.join(ROOT, "tests", "support")
E2E = ["TOVARIN", "SCREENSHOT_DIR", "-k PATTERN"]
WINDOWS = ["--scr", "--setup", "--state-path-linux", "--state-path-windows", "--display-mode", "--probe",
           "--screenshots"]
# Each file, with the options its help must name.
EXPECTED = {
    "scripts/bench": ["--quick", "run_bench.py"],
    "scripts/build-deb": ["DIR"],
    "scripts/build-windows": ["no options"],
    "scripts/fuzz": ["SECONDS-EACH"],
    "scripts/install-deps": ["--run", "--headless", "--package", "--windows", "--test", "--list USE"],
    "scripts/run": ["TOVARIN_RUN_SECONDS"],
    "scripts/screenshot": ["SECONDS"],
    "scripts/soak": ["--duration SECONDS", "soak.py"],
    "scripts/test": ["--quick"],
    "scripts/test-windows": ["LINUX_BUILD"],
    "tests/e2e/test_package.py": ["BUILD_DIR", "SOURCE_DIR"],
    "tests/windows/run_tests.py": WINDOWS,
    "tests/scripts/test_install_deps.py": ["-k PATTERN"],
    "tests/scripts/test_help.py": ["-k PATTERN"],
    "tests/scripts/repeat_e2e.py": ["--runs N", "--builds LIST", "--cores LIST", "-R REGEX", "--log-dir DIR",
                                    "--no-build"],
    "debian/tests/draws-and-ends-on-key": ["PROGRAM"],
    "bench/run_bench.py": ["BUILD_DIR", "--quick", "--json", "--self-test"],
    "bench/soak.py": ["TOVARIN", "--duration", "--settle", "--quarantine-mb", "--json"],
    "bench/windows_bench.py": ["LINUX_TOVARIN", "TOVARIN_SCR", "--runs", "--seconds", "--starts"],
}
for path in glob.glob(os.path.join(ROOT, "tests", "e2e", "test_*.py")):
    EXPECTED.setdefault(os.path.relpath(path, ROOT), E2E)
for path in glob.glob(os.path.join(ROOT, "tests", "windows", "test_*.py")):
    EXPECTED.setdefault(os.path.relpath(path, ROOT), WINDOWS)
# The programs that a run would start first; each stand-in notes its name.
STAND_INS = ["cmake", "ctest", "ninja", "apt-get", "sudo", "dpkg-query", "dpkg-buildpackage", "Xvfb", "Xephyr",
             "xvfb-run", "wine", "wineboot", "wineserver", "xdotool", "python3", "git"]
# A driver for the runner's own rules: one test that passes, one class that
# skips itself as a whole.
RUNNER_FIXTURE = '''"""A driver of two classes."""
import unittest

import harness


class Runs(unittest.TestCase):
    def test_passes(self):
        pass


class SkippedWhole(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raise unittest.SkipTest("not here")

    def test_never(self):
        pass


if __name__ == "__main__":
    harness.main()
'''


def first_line_of_what_it_does(path):
    """The first line of a file's own description: a script's header comment
    or a Python file's docstring."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    if path.endswith(".py"):
        return ast.get_docstring(ast.parse(text)).splitlines()[0].strip()
    return text.splitlines()[1].lstrip("#").strip()


def drivers():
    """Every script and driver in the tree, by its path from the top."""
    found = {os.path.relpath(path, ROOT) for path in glob.glob(os.path.join(ROOT, "scripts", "*"))
             if os.path.isfile(path)}
    for folder in ("tests/e2e", "tests/windows", "tests/scripts", "bench"):
        found |= {os.path.relpath(path, ROOT) for path in glob.glob(os.path.join(ROOT, folder, "*.py"))}
    # The package's own tests (debian/tests/control names them).
    found |= {os.path.relpath(path, ROOT) for path in glob.glob(os.path.join(ROOT, "debian", "tests", "*"))
              if os.path.basename(path) != "control"}
    return found


class Help(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="tovarin-help-")
        cls.bin = os.path.join(cls.scratch.name, "bin")
        cls.log = os.path.join(cls.scratch.name, "started")
        os.mkdir(cls.bin)
        for tool in ("bash", "env", "sed", "dirname"):
            os.symlink(f"/usr/bin/{tool}" if os.path.exists(f"/usr/bin/{tool}") else f"/bin/{tool}",
                       os.path.join(cls.bin, tool))
        for name in STAND_INS:
            stand_in = os.path.join(cls.bin, name)
            with open(stand_in, "w", encoding="utf-8") as script:
                script.write(f'#!/bin/sh\necho {name} >> "{cls.log}"\nexit 1\n')
            os.chmod(stand_in, 0o755)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def started(self):
        """The programs that stand-ins saw started since the last call."""
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8") as log:
            names = log.read()
        os.remove(self.log)
        return names

    def answer(self, path, flag):
        command = [os.path.join(ROOT, path), flag]
        if path.endswith(".py"):
            command.insert(0, "/usr/bin/python3")
        env = {"PATH": self.bin, "HOME": self.scratch.name, "PYTHONPATH": SUPPORT, "PYTHONDONTWRITEBYTECODE": "1"}
        return subprocess.run(command, cwd=self.scratch.name, env=env, capture_output=True, text=True, timeout=60)

    # The table covers every script and driver, so that a new one must answer too.
    def test_every_script_and_driver_is_in_the_table(self):
        self.assertEqual(drivers(), set(EXPECTED))

    # Each answers both flags with its description and options, and starts nothing.
    def test_help_says_what_it_does_and_its_options_and_runs_nothing(self):
        for path, options in sorted(EXPECTED.items()):
            for flag in ("--help", "-h"):
                with self.subTest(path=path, flag=flag):
                    result = self.answer(path, flag)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    self.assertIn(first_line_of_what_it_does(os.path.join(ROOT, path)), result.stdout)
                    for option in options:
                        self.assertIn(option, result.stdout)
                    self.assertEqual(self.started(), "")


class Runner(unittest.TestCase):
    # A filter or a name that matches no test fails; one that matches, or a
    # class skipped as a whole, passes; a switch where the program goes is a
    # usage error.
    def test_a_run_of_no_test_fails(self):
        with tempfile.TemporaryDirectory(prefix="tovarin-runner-") as scratch:
            driver = os.path.join(scratch, "test_fixture.py")
            with open(driver, "w", encoding="utf-8") as source:
                source.write(RUNNER_FIXTURE)
            env = dict(os.environ, PYTHONPATH=SUPPORT, PYTHONDONTWRITEBYTECODE="1")
            cases = [
                (["-k", "passes"], 0, ""),
                (["Runs.test_passes"], 0, ""),
                (["SkippedWhole"], 0, ""),
                (["-k", "sigterm"], 1, "no test matches '-k sigterm'"),
                (["-k", "Passes"], 1, "no test matches"),
            ]
            for arguments, code, message in cases:
                with self.subTest(arguments=arguments):
                    result = subprocess.run(["/usr/bin/python3", driver, "/nonexistent/tovarin", scratch, *arguments],
                                            env=env, capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, code, result.stderr)
                    self.assertIn(message, result.stderr)
            result = subprocess.run(["/usr/bin/python3", driver, "--bogus"], env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("usage:", result.stderr)
            self.assertNotIn("Ran ", result.stderr)


if __name__ == "__main__":
    harness.script_main()

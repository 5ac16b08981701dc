#!/usr/bin/env python3
"""scripts/install-deps: each use installs what it needs and no more, root
installs without sudo, and a user without root or sudo is told in one line
which command to run as root. The package database and apt are stand-ins on
PATH, so nothing is installed; the script runs from a copy of its own."""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps")
# The ordinary user that the root test process runs the script as.
NOBODY = 65534

# Packages that only the tests, benchmarks and fuzz targets use.
TEST_ONLY = {"libbenchmark-dev", "clang", "libclang-rt-14-dev", "clang-format", "clang-tidy",
             "shellcheck", "pyflakes3",
             "xscreensaver", "icewm", "xdotool", "mesa-utils"}
CONTROL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "debian", "control")

# dpkg-query: a package is installed unless $MISSING names it.
FAKE_DPKG_QUERY = """#!/bin/sh
for last; do :; done
for name in $MISSING; do
  [ "$name" = "$last" ] && exit 1
done
echo "install ok installed"
"""
# apt-get and sudo note how they were called, one line each, in $RECORD.
FAKE_APT_GET = """#!/bin/sh
echo "apt-get uid=$(/usr/bin/id -u) $*" >> "$RECORD"
"""
FAKE_SUDO = """#!/bin/sh
echo "sudo $*" >> "$RECORD"
exec "$@"
"""


def listed(use):
    result = subprocess.run([SCRIPT, "--list", use], capture_output=True, text=True, timeout=30, check=True)
    return result.stdout.split()


class Lists(unittest.TestCase):
    # Building and running the saver brings in no test-only package; every
    # use is part of the test set, and the run set is part of every use on
    # Linux.
    def test_each_use_is_what_it_needs(self):
        every = set(listed("--test"))
        run = set(listed("--run"))
        self.assertTrue({"cmake", "g++", "libsdl2-dev", "freeglut3-dev"} <= run)
        self.assertEqual(run & TEST_ONLY, set())
        self.assertTrue(TEST_ONLY <= every)
        packaging = {"build-essential", "dpkg-dev", "debhelper", "devscripts", "lintian"}
        for use, extra in (("--headless", {"xvfb", "imagemagick"}), ("--package", packaging)):
            with self.subTest(use=use):
                packages = set(listed(use))
                self.assertTrue(run | extra <= packages)
                self.assertTrue(packages <= every)
                self.assertEqual(packages & TEST_ONLY, set())
        # The Windows build brings its own tools, and none of the Linux saver's libraries.
        windows = set(listed("--windows"))
        self.assertTrue({"g++-mingw-w64-x86-64", "wine64", "nsis"} <= windows <= every)
        self.assertEqual(windows & {"libsdl2-dev", "freeglut3-dev"}, set())

    # Making the Debian package needs no more than --package installs: every
    # package that debian/control's Build-Depends names is on its list, those
    # of the tests that the package's build runs (<!nocheck>) included.
    def test_package_use_has_the_build_dependencies(self):
        with open(CONTROL, encoding="utf-8") as control:
            text = control.read()
        depends = re.search(r"^Build-Depends:(.*?)^\S", text, re.MULTILINE | re.DOTALL).group(1)
        names = {re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", item).group(1) for item in depends.split(",") if item.strip()}
        names.discard("debhelper-compat")  # debhelper's own, on the list by name
        self.assertTrue(names)
        self.assertEqual(names - set(listed("--package")), set())

    # A use that does not exist is refused with the usage line.
    def test_unknown_use(self):
        result = subprocess.run([SCRIPT, "--everything"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage:", result.stderr)


class Installing(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tovarin-install-deps-")
        os.chmod(self.scratch, 0o777)
        self.bin = os.path.join(self.scratch, "bin")
        os.mkdir(self.bin)
        os.chmod(self.bin, 0o755)
        self.script = os.path.join(self.scratch, "install-deps")
        shutil.copy(SCRIPT, self.script)
        os.chmod(self.script, 0o755)
        self.record = os.path.join(self.scratch, "record")
        # The few programs the script runs itself; sudo only where a test puts it.
        for tool in ("bash", "id", "grep", "env"):
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.fake("dpkg-query", FAKE_DPKG_QUERY)
        self.fake("apt-get", FAKE_APT_GET)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def fake(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)

    def run_script(self, missing, as_user):
        """Runs the copy with only the stand-ins on PATH; as an ordinary user
        when as_user (a root test process drops to nobody for it)."""
        command = [self.script, "--test"]
        if as_user and os.geteuid() == 0:
            command = [shutil.which("setpriv"), f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
        env = {"PATH": self.bin, "MISSING": " ".join(missing), "RECORD": self.record}
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        calls = []
        if os.path.exists(self.record):
            with open(self.record) as f:
                calls = f.read().splitlines()
        return result, calls

    # With everything in place nothing is called at all.
    def test_nothing_missing(self):
        result, calls = self.run_script([], as_user=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, [])

    # Root installs what is missing with apt-get itself, though a sudo is on PATH.
    def test_root_calls_no_sudo(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        self.fake("sudo", FAKE_SUDO)
        result, calls = self.run_script(["xdotool", "lintian"], as_user=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(calls, ["apt-get uid=0 update -qq",
                                 "apt-get uid=0 install -y -qq --no-install-recommends lintian xdotool"])

    # A user without sudo gets one line with the command to run as root, and
    # exit code 1; nothing is called.
    def test_user_without_sudo_is_told_the_command(self):
        result, calls = self.run_script(["xdotool", "lintian"], as_user=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(calls, [])
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("as root", lines[0])
        self.assertTrue(lines[0].endswith(": apt-get install -y --no-install-recommends lintian xdotool"),
                        lines[0])

    # A user with sudo installs through it.
    def test_user_with_sudo_uses_it(self):
        self.fake("sudo", FAKE_SUDO)
        result, calls = self.run_script(["icewm"], as_user=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        uid = NOBODY if os.geteuid() == 0 else os.geteuid()
        self.assertEqual(calls, [
            "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq",
            f"apt-get uid={uid} update -qq",
            "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends icewm",
            f"apt-get uid={uid} install -y -qq --no-install-recommends icewm",
        ])


if __name__ == "__main__":
    harness.script_main()

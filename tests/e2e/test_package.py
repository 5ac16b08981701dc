#!/usr/bin/python3
"""The install and the Debian package: the settings file is well-formed XML,
the desktop entry for mate-screensaver is valid and runs the installed link,
the manual page renders without warnings, the package holds exactly what
the install puts in place, and lintian finds nothing to say against it."""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

BUILD_DIR = ""
SOURCE_DIR = ""


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=120, **kwargs)


def tree(root):
    """Every file and link below root, as paths relative to it."""
    found = set()
    for folder, _dirs, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class Package(unittest.TestCase):
    # The settings file that lists the saver in XScreenSaver's settings parses.
    def test_settings_file_is_well_formed(self):
        run("xmllint", "--noout", os.path.join(SOURCE_DIR, "dist", "tovarin.xml"))

    # The entry that mate-screensaver reads is valid for desktop-file-validate
    # (no error, no warning) and runs the link that the install puts in
    # XScreenSaver's folder, one of the folders mate-screensaver runs from,
    # with --root, as Debian's own entries for XScreenSaver's savers do.
    def test_desktop_entry_runs_the_installed_link(self):
        with tempfile.TemporaryDirectory() as scratch:
            run("cmake", "--install", BUILD_DIR, "--prefix", "/usr", env=dict(os.environ, DESTDIR=scratch))
            entry = os.path.join(scratch, "usr/share/applications/screensavers/tovarin.desktop")
            said = run("desktop-file-validate", entry)
            complaints = [line for line in (said.stdout + said.stderr).splitlines()
                          if ": error:" in line or ": warning:" in line]
            self.assertEqual(complaints, [])
            parser = configparser.RawConfigParser(delimiters=("=",))
            parser.optionxform = str  # the keys are case-sensitive
            parser.read(entry, encoding="utf-8")
            fields = dict(parser["Desktop Entry"])
            self.assertEqual(fields["Name"], "Tovarin")
            self.assertIn("Written by Selbrik", fields["Comment"])
            self.assertEqual(fields["Exec"], "/usr/libexec/xscreensaver/tovarin --root")
            self.assertEqual(fields["TryExec"], "/usr/libexec/xscreensaver/tovarin")
            self.assertEqual(fields["Categories"], "Screensaver;")
            self.assertEqual(fields["OnlyShowIn"], "MATE;")
            staged = os.path.join(scratch, fields["TryExec"].lstrip("/"))
            self.assertEqual(os.path.realpath(staged), os.path.join(scratch, "usr/bin/tovarin"))

    # The settings window shows each paragraph of the description on one
    # line: short paragraphs, as the stock settings files have them, the
    # last one naming the author as they do.
    def test_settings_description_in_short_paragraphs(self):
        root = ElementTree.parse(os.path.join(SOURCE_DIR, "dist", "tovarin.xml")).getroot()
        text = root.find("_description").text
        paragraphs = [" ".join(part.split()) for part in re.split(r"\n\s*\n", text.strip())]
        self.assertGreater(len(paragraphs), 2)
        for paragraph in paragraphs:
            self.assertLessEqual(len(paragraph), 80, paragraph)
        self.assertRegex(paragraphs[-1], r"^Written by Selbrik; \d{4}\.$")

    # The manual page renders, with its name and switches, and groff has no complaint.
    def test_manual_page_renders(self):
        page = os.path.join(SOURCE_DIR, "dist", "tovarin.6")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        result = run("man", "--warnings", "-l", page, env=env)
        self.assertIn("TOVARIN(6)", result.stdout)
        for word in ("/S", "/C", "/P", "/A", "--root", "XSCREENSAVER_WINDOW"):
            self.assertIn(word, result.stdout)
        self.assertEqual(result.stderr.strip(), "")

    # The package's file list is what the install puts in place, the
    # XScreenSaver entry a link to the program.
    def test_package_holds_what_the_install_does(self):
        with tempfile.TemporaryDirectory() as scratch:
            staged = os.path.join(scratch, "staged")
            run("cmake", "--install", BUILD_DIR, "--prefix", "/usr",
                env=dict(os.environ, DESTDIR=staged))
            installed = tree(staged)
            for expected in ("usr/bin/tovarin", "usr/libexec/xscreensaver/tovarin",
                             "usr/share/xscreensaver/config/tovarin.xml",
                             "usr/share/applications/screensavers/tovarin.desktop",
                             "usr/share/man/man6/tovarin.6.gz",
                             "usr/share/doc/tovarin/changelog.gz", "usr/share/doc/tovarin/copyright"):
                self.assertIn(expected, installed)
            link = os.path.join(staged, "usr/libexec/xscreensaver/tovarin")
            self.assertTrue(os.path.islink(link))
            self.assertEqual(os.path.realpath(link), os.path.join(staged, "usr/bin/tovarin"))

            run("cpack", "-G", "DEB", "-B", os.path.join(scratch, "pkg"),
                "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"))
            debs = [name for name in os.listdir(os.path.join(scratch, "pkg")) if name.endswith(".deb")]
            self.assertEqual(len(debs), 1)
            deb = os.path.join(scratch, "pkg", debs[0])
            unpacked = os.path.join(scratch, "unpacked")
            run("dpkg-deb", "-x", deb, unpacked)
            self.assertEqual(tree(unpacked), installed)
            depends = run("dpkg-deb", "-f", deb, "Depends").stdout
            for runtime in ("libsdl2", "libglut", "libglu1", "libgl1"):
                self.assertIn(runtime, depends)

    # A distribution would take the package: lintian reports no error and no
    # warning (description, changelog, copyright, manual page, stripped program).
    def test_lintian_is_clean(self):
        with tempfile.TemporaryDirectory() as scratch:
            run("cpack", "-G", "DEB", "-B", scratch, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"))
            debs = [os.path.join(scratch, name) for name in os.listdir(scratch) if name.endswith(".deb")]
            self.assertEqual(len(debs), 1)
            result = subprocess.run(["lintian", "--fail-on", "error,warning", debs[0]],
                                    capture_output=True, text=True, timeout=240)
            found = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
            self.assertEqual(found, [])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    BUILD_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""The install and the Debian package: the settings file is well-formed XML,
the desktop entry for mate-screensaver is valid and runs the installed link,
the manual page renders without warnings, the package (made from debian/ as
the README's Install section makes it) holds exactly what the install puts
in place, with its debugging symbols in a -dbgsym package, lintian finds
nothing to say against the source or the binary packages, the program has
every hardening feature of Debian's build flags, and the package's own test
(debian/tests) passes against the packaged program.

    test_package.py BUILD_DIR SOURCE_DIR
The packages are the ones in $TOVARIN_DEB_DIR (a folder that scripts/build-deb
filled) when it is set, or else made here by scripts/build-deb."""
import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

BUILD_DIR = ""
SOURCE_DIR = ""


def run(*args, timeout=120, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=timeout, **kwargs)


def tree(root):
    """Every file and link below root, as paths relative to it."""
    found = set()
    for folder, _dirs, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def cmake_project_version():
    """The version that CMake's project() gives the build."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no CMAKE_PROJECT_VERSION in the build's cache")


class Packages:
    """The Debian packages of the source tree: the given folder's, or made once here."""
    folder = None
    scratch = None

    @classmethod
    def one(cls, pattern):
        """The one file of the folder whose name matches pattern."""
        if cls.folder is None:
            given = os.environ.get("TOVARIN_DEB_DIR")
            if given:
                cls.folder = given
            else:
                cls.scratch = tempfile.mkdtemp(prefix="tovarin-deb-")
                cls.folder = os.path.join(cls.scratch, "deb")
                run(os.path.join(SOURCE_DIR, "scripts", "build-deb"), cls.folder, timeout=1200)
        found = [name for name in os.listdir(cls.folder) if re.fullmatch(pattern, name)]
        if len(found) != 1:
            raise AssertionError("expected one %s in %s, found %s" % (pattern, cls.folder, found))
        return os.path.join(cls.folder, found[0])

    @classmethod
    def clean_up(cls):
        """Removes the packages made here."""
        if cls.scratch:
            shutil.rmtree(cls.scratch, ignore_errors=True)


DEB = r"tovarin_[^_]+_[a-z0-9]+\.deb"
DBGSYM = r"tovarin-dbgsym_[^_]+_[a-z0-9]+\.deb"


def field(deb, name):
    """One field of a binary package's control file."""
    return run("dpkg-deb", "-f", deb, name).stdout.strip()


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

    # An install from source is removed by removing what its manifest names:
    # the manifest lists every file and link it put in place, XScreenSaver's
    # link too, so that nothing of it is left behind.
    def test_install_manifest_names_everything_installed(self):
        with tempfile.TemporaryDirectory() as scratch:
            run("cmake", "--install", BUILD_DIR, "--prefix", "/usr", env=dict(os.environ, DESTDIR=scratch))
            with open(os.path.join(BUILD_DIR, "install_manifest.txt"), encoding="utf-8") as manifest:
                named = {line.strip() for line in manifest if line.strip()}
            # The manifest names the files by their installed path, with or
            # without DESTDIR in front, as CMake's version has it.
            named = {os.path.relpath(name, scratch) if name.startswith(scratch + "/") else name.lstrip("/")
                     for name in named}
            self.assertIn("usr/libexec/xscreensaver/tovarin", named)
            self.assertEqual(named, tree(scratch))
            for name in named:
                os.remove(os.path.join(scratch, name))
            self.assertEqual(tree(scratch), set())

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
        for word in ("/S", "/C", "/P", "/A", "--root", "XSCREENSAVER_WINDOW", "mate-screensaver(1)",
                     "xsecurelock(1)", "XSECURELOCK_SAVER=/usr/libexec/xscreensaver/tovarin"):
            self.assertIn(word, result.stdout)
        self.assertEqual(result.stderr.strip(), "")

    # The package's file list is what the install puts in place, the
    # XScreenSaver entry a relative link to the program; the documents'
    # folder holds the same copyright notice, and the changelog under the
    # name Debian gives a package's own.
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

            unpacked = os.path.join(scratch, "unpacked")
            run("dpkg-deb", "-x", Packages.one(DEB), unpacked)
            in_package = tree(unpacked)
            # The package's own: its changelog and what lintian is told.
            package_only = {"usr/share/doc/tovarin/changelog.Debian.gz", "usr/share/lintian/overrides/tovarin"}
            self.assertEqual(in_package - package_only, installed - {"usr/share/doc/tovarin/changelog.gz"})
            self.assertLessEqual(package_only, in_package)
            with open(os.path.join(unpacked, "usr/share/doc/tovarin/copyright"), "rb") as packaged, \
                    open(os.path.join(staged, "usr/share/doc/tovarin/copyright"), "rb") as plain:
                self.assertEqual(packaged.read(), plain.read())
            self.assertEqual(os.readlink(os.path.join(unpacked, "usr/libexec/xscreensaver/tovarin")),
                             "../../bin/tovarin")

    # The package's fields: the runtime libraries the program links to, the
    # hosts suggested, and the project's version with a Debian revision.
    def test_package_fields(self):
        deb = Packages.one(DEB)
        depends = field(deb, "Depends")
        for runtime in ("libsdl2", "libglut", "libglu1", "libgl1", "libc6"):
            self.assertIn(runtime, depends)
        self.assertEqual(field(deb, "Suggests"), "xscreensaver | mate-screensaver")
        self.assertEqual(field(deb, "Section"), "x11")
        self.assertRegex(field(deb, "Version"), r"^" + re.escape(cmake_project_version()) + r"-[0-9]+$")
        self.assertRegex(field(deb, "Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$")

    # The copyright file is in Debian's machine-readable format, one
    # paragraph covering every file.
    def test_copyright_is_machine_readable(self):
        with open(os.path.join(SOURCE_DIR, "debian", "copyright"), encoding="utf-8") as copyright_file:
            paragraphs = copyright_file.read().split("\n\n")
        self.assertEqual(paragraphs[0].splitlines()[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertTrue(any(p.startswith("Files: *\n") for p in paragraphs), paragraphs)

    # A crash report can be symbolised: the -dbgsym package holds the
    # program's debugging symbols under its build ID, for the same version,
    # and the program itself is stripped.
    def test_debug_symbols_package(self):
        deb, dbgsym = Packages.one(DEB), Packages.one(DBGSYM)
        self.assertEqual(field(dbgsym, "Depends"), "tovarin (= %s)" % field(deb, "Version"))
        with tempfile.TemporaryDirectory() as scratch:
            run("dpkg-deb", "-x", deb, os.path.join(scratch, "program"))
            run("dpkg-deb", "-x", dbgsym, os.path.join(scratch, "symbols"))
            program = os.path.join(scratch, "program/usr/bin/tovarin")
            build_id = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", program).stdout).group(1)
            debug = os.path.join(scratch, "symbols/usr/lib/debug/.build-id", build_id[:2], build_id[2:] + ".debug")
            self.assertTrue(os.path.isfile(debug), tree(os.path.join(scratch, "symbols")))
            self.assertIn(".debug_info", run("readelf", "-S", "-W", debug).stdout)
            self.assertIn("tovarin::Sine(double)", run("nm", "-C", debug).stdout)
            self.assertNotIn(".debug_info", run("readelf", "-S", "-W", program).stdout)

    # A distribution would take the packages: lintian --pedantic finds no
    # error, warning, informational or pedantic tag in the source package or
    # the binary ones (debian/*lintian-overrides say why the few that do not
    # apply to the project's own package are overridden).
    def test_lintian_is_clean(self):
        dsc = Packages.one(r"tovarin_[^_]+\.dsc")
        changes = Packages.one(r"tovarin_[^_]+_[a-z0-9]+\.changes")
        result = subprocess.run(["lintian", "--pedantic", "--info", "--display-experimental",
                                 "--fail-on", "error,warning,info,pedantic", dsc, changes],
                                capture_output=True, text=True, timeout=600)
        found = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        self.assertEqual(found, [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    # The installed program has what Debian's build flags with every
    # hardening feature give: hardening-check says "yes" on every line but
    # two that it cannot see here, where the compile flags are checked
    # instead: stack clash probes exist only in functions whose frames pass
    # a page (the program has none), and the control-flow mark needs every
    # object linked in marked, the C library's start files included.
    def test_program_is_hardened(self):
        with tempfile.TemporaryDirectory() as scratch:
            run("dpkg-deb", "-x", Packages.one(DEB), os.path.join(scratch, "program"))
            run("dpkg-deb", "-x", Packages.one(DBGSYM), os.path.join(scratch, "symbols"))
            program = os.path.join(scratch, "program/usr/bin/tovarin")
            report = subprocess.run(["hardening-check", program], capture_output=True, text=True, timeout=120)
            lines = dict(line.strip().split(": ", 1) for line in report.stdout.splitlines()[1:])
            debug = [name for name in tree(os.path.join(scratch, "symbols")) if name.endswith(".debug")]
            self.assertEqual(len(debug), 1)
            info = run("readelf", "--debug-dump=info", os.path.join(scratch, "symbols", debug[0]), timeout=300).stdout
            producers = set(re.findall(r"DW_AT_producer\s*:.*?: (GNU C.*)$", info, re.MULTILINE))
            self.assertTrue(producers)
            for producer in producers:
                flags = {word.split("=")[0] for word in producer.split()} | set(producer.split())
                for flag in ("-O2", "-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection",
                             "-ffp-contract=off"):
                    self.assertIn(flag, flags, producer)
            start_files = [run("c++", "-print-file-name=" + name).stdout.strip() for name in ("Scrt1.o", "crti.o")]
            unmarked_runtime = any("x86 feature: IBT, SHSTK" not in run("readelf", "-n", name).stdout
                                   for name in start_files)
            expected = ["Position Independent Executable", "Stack protected", "Fortify Source functions",
                        "Read-only relocations", "Immediate binding", "Stack clash protection",
                        "Control flow integrity"]
            self.assertEqual(sorted(lines), sorted(expected), report.stdout)
            for name, value in lines.items():
                with self.subTest(name):
                    if name == "Stack clash protection" and value.startswith("unknown, no -fstack-clash"):
                        continue  # compiled with the probes (above); no frame needs one
                    if name == "Control flow integrity" and value.startswith("no,") and unmarked_runtime:
                        continue  # compiled with the marks (above); the C library's start files lack them
                    self.assertTrue(value.startswith("yes"), "%s: %s" % (name, value))

    # The package's own test (debian/tests, which autopkgtest runs against
    # the installed package), here against the program of the package
    # unpacked: on a private X server it draws the model and ends on a key.
    # The package's test list names that test, and everything that it runs.
    def test_packaged_program_draws_and_ends_on_a_key(self):
        tests = os.path.join(SOURCE_DIR, "debian", "tests")
        with open(os.path.join(tests, "control"), encoding="utf-8") as control:
            stanza = dict(re.findall(r"^([A-Za-z-]+): *(.*)$", control.read(), re.MULTILINE))
        self.assertEqual(stanza["Tests"], "draws-and-ends-on-key")
        depends = {name.strip() for name in stanza["Depends"].split(",")}
        self.assertLessEqual({"tovarin", "xvfb", "xdotool", "imagemagick", "python3"}, depends)
        with tempfile.TemporaryDirectory() as scratch:
            run("dpkg-deb", "-x", Packages.one(DEB), scratch)
            result = subprocess.run([os.path.join(tests, "draws-and-ends-on-key"),
                                     os.path.join(scratch, "usr/bin/tovarin")],
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("drew the model and ended on a key", result.stdout)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(f"usage: {sys.argv[0]} BUILD_DIR SOURCE_DIR [TEST ... | -k PATTERN]\n\n{__doc__}\n\noptions:\n"
              "  BUILD_DIR   a configured and built tree, installed here with cmake --install\n"
              "  SOURCE_DIR  the source tree\n"
              "  TEST ...    unittest's test names or -k PATTERN, to run some only\n"
              "  -h, --help  this text; runs nothing")
        sys.exit(0)
    if len(sys.argv) < 3 or sys.argv[1].startswith("-"):
        sys.exit(f"usage: {sys.argv[0]} BUILD_DIR SOURCE_DIR (-h for help)")
    BUILD_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    try:
        unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
    finally:
        Packages.clean_up()

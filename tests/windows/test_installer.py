"""The installer, for the user who runs it: tovarin-setup.exe /S asks for no
administrator (its manifest asks for asInvoker), puts tovarin.scr into the
user's own programs folder, makes it the user's screen saver and tells the
running system; the uninstaller it registers for the user ends a running
Tovarin and removes what the installer made, leaving nothing in TEMP and
nothing under HKLM. A folder that cannot take Tovarin (one the user cannot
write, a file, or a path too long for Windows) is refused before anything
changes. /D= runs to the end of the line, blanks included; an install into
another folder moves the earlier one; each uninstaller removes only what
belongs to its own folder and puts the user's settings back as they were."""
import filecmp
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

import harness
from harness import pe_resources
import test_resources
from harness import wine as wh

DESKTOP = r"HKCU\Control Panel\Desktop"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"
RUNONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
# The captions of the setup's windows (its pages and its message boxes).
SETUP_WINDOWS = ("Tovarin Setup", "Tovarin Setup ")
# Where Wine keeps a system parameter that a program set for the running
# session only (SystemParametersInfo without SPIF_UPDATEINIFILE).
SESSION_PARAMETERS = r"HKCU\Software\Wine\Temporary System Parameters\Control Panel\Desktop"


def wine_output(session, *args):
    """The standard output of a Wine command, stripped."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(["wine", *args], env=session.env, check=True, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, timeout=wh.TIMEOUT)
        out.seek(0)
        return out.read().decode(errors="replace").strip()


def unix_path(session, windows_path):
    """The Unix path of a Windows path in the prefix."""
    return wine_output(session, "winepath", "-u", windows_path)


def installed_copies(session):
    """Every tovarin.scr on the prefix's drive C."""
    found = []
    for folder, _dirs, files in os.walk(os.path.join(session.prefix, "drive_c")):
        found += [os.path.join(folder, name) for name in files if name.lower() == "tovarin.scr"]
    return found


def hklm(session):
    """The whole of HKEY_LOCAL_MACHINE as regedit exports it, as text."""
    handle, path = tempfile.mkstemp(suffix=".reg", dir=os.path.join(session.prefix, "drive_c"))
    os.close(handle)
    try:
        subprocess.run(["wine", "regedit", "/e", session.windows_path(path), "HKEY_LOCAL_MACHINE"], env=session.env,
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=wh.TIMEOUT)
        with open(path, "rb") as f:
            return f.read().decode("utf-16", errors="replace")
    finally:
        os.remove(path)


def hklm_lines_of_ours(before, after):
    """The lines of an HKLM export that are new since the one before and are
    the setup's: they name Tovarin, an uninstaller, NSIS's temporary copy or
    a removal at the next start (Wine itself may add keys of its own, such as
    a network card's, meanwhile)."""
    marks = ("tovarin", "uninstall", "~nsu", "pendingfilerename")
    new = set(after.splitlines()) - set(before.splitlines())
    return sorted(line for line in new if any(mark in line.lower() for mark in marks))


def files_under(folder):
    """Every file and folder below a folder, as paths relative to it."""
    found = set()
    for where, dirs, files in os.walk(folder):
        found |= {os.path.relpath(os.path.join(where, name), folder) for name in dirs + files}
    return found


def long_folder(length):
    """A folder path on drive C of exactly that many characters, in parts
    that a file system takes (at most 60 characters each)."""
    path = "C:\\Tovarin-long"
    while len(path) < length:
        path += "\\" + "d" * min(60, length - len(path) - 1)
    assert len(path) == length and not path.endswith("\\"), path
    return path


def execution_level(program):
    """The execution level that a program's manifest asks for."""
    return test_resources.execution_level(pe_resources.manifest(pe_resources.read(program)))


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wh.session()
        cls.folder = wine_output(cls.session, "cmd", "/c", r"echo %LOCALAPPDATA%\Programs\Tovarin")
        cls.unix_folder = unix_path(cls.session, cls.folder)

    def run_program(self, exe, *args, code=0):
        program = self.session.start(exe, *args)
        self.addCleanup(program.kill)
        self.assertEqual(wh.wait_for_exit(program), code, program.stderr)

    def install(self, *args):
        """Installs silently: no window of the setup is ever shown."""
        program = self.session.start(wh.SETUP, "/S", *args)
        self.addCleanup(program.kill)
        self.assertEqual(wh.no_window_while_running(program, names=SETUP_WINDOWS), 0, program.stderr)

    def live_active(self):
        """The system's live screen-saver setting, as a program reads it
        (SPI_GETSCREENSAVEACTIVE)."""
        return wh.probe_values(wh.probe_output("active", where=self.session))["active"]

    def settings(self):
        """The user's screen-saver settings: SCRNSAVE.EXE and ScreenSaveActive
        in the registry, and the live setting."""
        return (self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), self.session.reg_query(DESKTOP, "ScreenSaveActive"),
                self.live_active())

    def at_logon(self):
        """The setup's RunOnce values, by name."""
        text = wine_output(self.session, "reg", "query", RUNONCE)
        found = {}
        for line in text.splitlines():
            parts = line.strip().split("    ")
            if len(parts) == 3 and parts[0].startswith("Tovarin") and parts[1].startswith("REG_"):
                found[parts[0]] = parts[2]
        return found

    def uninstall_copy(self, folder):
        """Runs the uninstaller of one folder silently, where it lies, as an
        earlier setup registered it."""
        self.run_program(folder + r"\uninstall.exe", "/S", "_?=" + folder)

    def uninstall(self):
        """Runs the registered uninstaller silently, as the registered
        command says, and waits for its work (it runs where it lies)."""
        command = self.session.reg_query("HKCU\\" + UNINSTALL, "QuietUninstallString")
        self.assertIsNotNone(command, "no uninstaller registered for the user")
        exe, *args = shlex.split(command, posix=False)
        self.run_program(exe.strip('"'), *args)
        harness.wait_until(lambda: self.session.reg_query("HKCU\\" + UNINSTALL, "UninstallString") is None,
                           wh.TIMEOUT, "the uninstaller's entry to be removed")

    def next_logon(self):
        """Runs what Windows runs at the user's next logon, if anything, and
        forgets it then, as Windows does. Each command fits in what Windows
        starts from RunOnce and is a program that opens no console."""
        for name, command in self.at_logon().items():
            self.assertLess(len(command), 260, command)
            program, *args = [part.strip('"') for part in shlex.split(command, posix=False)]
            self.assertEqual(program.lower(), "rundll32", command)
            self.run_program(program, *args)
            wine_output(self.session, "reg", "delete", RUNONCE, "/v", name, "/f")

    def cancel(self, setup):
        """Cancels the shown setup: it asks first, then ends."""
        self.click("Cancel")
        self.wait_for_text(setup, "Are you sure you want to quit Tovarin Setup?")
        self.click("&Yes")
        self.assertNotEqual(wh.wait_for_exit(setup), 0)

    def temp_folder(self):
        """The user's TEMP folder, as a Unix path."""
        return unix_path(self.session, wine_output(self.session, "cmd", "/c", "echo %TEMP%"))

    def saver_path(self):
        """The user's screen saver (SCRNSAVE.EXE) as a Unix path, or None."""
        value = self.session.reg_query(DESKTOP, "SCRNSAVE.EXE")
        return None if value is None else unix_path(self.session, value)

    def earlier_install(self):
        """What an install has made and set, to compare before and after."""
        folder = self.unix_folder
        with open(os.path.join(folder, "tovarin.scr"), "rb") as f:
            scr = f.read()
        entry = wine_output(self.session, "reg", "query", "HKCU\\" + UNINSTALL)
        return (files_under(folder), scr, entry, self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"),
                self.session.reg_query(DESKTOP, "ScreenSaveActive"))

    def read_only_folder(self):
        """A folder on drive C that nobody can write (a read-only bind mount),
        as a Windows path; the mount goes when the test ends."""
        folder = tempfile.mkdtemp(prefix="read-only-", dir=os.path.join(self.session.prefix, "drive_c"))
        mounted = subprocess.run(["mount", "--bind", folder, folder], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=wh.TIMEOUT)
        if mounted.returncode != 0:
            self.skipTest(f"no read-only folder here: {mounted.stderr.decode(errors='replace')}")
        self.addCleanup(subprocess.run, ["umount", folder], timeout=wh.TIMEOUT)
        subprocess.run(["mount", "-o", "remount,ro,bind", folder], check=True, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=wh.TIMEOUT)
        return self.session.windows_path(folder)

    def setup_texts(self):
        """The texts of the setup's shown windows and their controls."""
        return "\n".join(wh.probe_output("texts", "Tovarin Setup", where=self.session))

    def wait_for_text(self, setup, text):
        """Waits until one of the setup's windows shows the text."""
        def shown():
            if not setup.running():
                raise AssertionError(f"the setup ended (code {setup.popen.returncode}) before {text!r}")
            return text in self.setup_texts()
        harness.wait_until(shown, wh.TIMEOUT, repr(text), interval=0.3)

    def click(self, label):
        """Clicks the setup's button of that label."""
        wh.probe_output("click", "Tovarin Setup", label, where=self.session)

    # A folder that cannot take Tovarin is refused with its real cause and
    # before anything changes: with /S the setup ends with code 2; shown,
    # it says why on its folder page and never reports the install as
    # completed. The earlier install stays as it was.
    def test_folder_that_cannot_take_tovarin_is_refused(self):
        self.install()
        earlier = self.earlier_install()
        read_only = self.read_only_folder()
        a_file = os.path.join(self.session.prefix, "drive_c", "tovarin-a-file")
        with open(a_file, "w") as f:
            f.write("not a folder")
        self.addCleanup(os.remove, a_file)
        # The folder page itself refuses a file: it says so as it opens.
        for chosen, cause, on_open in ((read_only, f"The folder {read_only} cannot be written", False),
                                       (read_only + r"\Tovarin", f"The folder {read_only}\\Tovarin cannot be made",
                                        False),
                                       (self.session.windows_path(a_file), "is a file, not a folder", True)):
            with self.subTest(folder=chosen):
                self.run_program(wh.SETUP, "/S", "/D=" + chosen, code=2)
                self.assertEqual(self.earlier_install(), earlier)
                setup = self.session.start(wh.SETUP, "/D=" + chosen)
                self.addCleanup(setup.kill)
                self.wait_for_text(setup, "Welcome to Tovarin Setup")
                self.click("&Next >")
                if not on_open:
                    self.wait_for_text(setup, "Choose Install Location")
                    self.assertIn(chosen, self.setup_texts())
                    self.click("&Install")
                self.wait_for_text(setup, cause)
                self.assertNotIn("Completed", self.setup_texts())
                self.click("OK")
                harness.wait_until(lambda: cause not in self.setup_texts(), wh.TIMEOUT, "the message to close")
                texts = self.setup_texts()
                self.assertIn("Choose Install Location", texts)
                self.assertIn(chosen, texts)
                self.assertNotIn("Completed", texts)
                self.cancel(setup)
                self.assertEqual(self.earlier_install(), earlier)
                with open(a_file) as f:
                    self.assertEqual(f.read(), "not a folder")
        self.uninstall()
        self.next_logon()

    # The installer asks for the invoker's rights only: no administrator,
    # no UAC prompt (the uninstaller it writes is checked once installed).
    def test_asks_for_no_administrator(self):
        self.assertEqual(execution_level(wh.SETUP), "asInvoker")

    # Installed silently, Tovarin is the user's active screen saver, in the
    # user's own folder, the running system is told, and the user's list of
    # programs has its uninstaller. Uninstalled while that saver runs, the
    # uninstaller ends it and leaves nothing behind.
    def test_install_then_uninstall_while_running(self):
        self.install()
        installed = unix_path(self.session, self.folder + r"\tovarin.scr")
        self.assertTrue(filecmp.cmp(installed, wh.SCR, shallow=False))
        saver = self.saver_path()
        self.assertIsNotNone(saver, "no SCRNSAVE.EXE")
        self.assertTrue(os.path.isfile(saver), saver)
        self.assertTrue(os.path.samefile(saver, installed))
        self.assertEqual(self.session.reg_query(DESKTOP, "ScreenSaveActive"), "1")
        self.assertEqual(self.session.reg_query(SESSION_PARAMETERS, "ScreenSaveActive"), "1",
                         "the running system was not told")
        self.assertEqual(self.session.reg_query("HKCU\\" + UNINSTALL, "InstallLocation").lower(),
                         self.folder.lower())
        self.assertIsNone(self.session.reg_query("HKLM\\" + UNINSTALL, "UninstallString"))
        uninstaller = os.path.join(os.path.dirname(installed), "uninstall.exe")
        self.assertEqual(execution_level(uninstaller), "asInvoker")

        # Started as Windows starts the user's screen saver.
        running = self.session.start(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), "/s")
        self.addCleanup(running.kill)
        self.session.x.wait_for_window("Form1", program=running)
        temp_before = files_under(self.temp_folder())
        hklm_before = hklm(self.session)
        self.uninstall()
        self.assertEqual(wh.wait_for_exit(running), 0, running.stderr)
        self.assertIsNone(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"))
        self.assertEqual(installed_copies(self.session), [])
        # Nothing of the uninstaller stays in TEMP, and nothing under HKLM
        # asks for a removal at the next start: only the user's next logon
        # removes what was in use (the uninstaller itself).
        self.assertEqual(files_under(self.temp_folder()) - temp_before, set())
        self.assertEqual(hklm_lines_of_ours(hklm_before, hklm(self.session)), [], "the uninstall wrote under HKLM")
        self.next_logon()
        self.assertFalse(os.path.exists(os.path.dirname(installed)), "the install folder after the next logon")

    # While its about box holds the file (no saver window to close), a new
    # install ends with an error, and the uninstaller still clears the settings and its entry, and
    # leaves the file to the user's next logon, which removes it and the
    # folder.
    def test_uninstall_while_file_in_use(self):
        self.install()
        installed = unix_path(self.session, self.folder + r"\tovarin.scr")
        about = self.session.start(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), "/c")
        self.addCleanup(about.kill)
        box = wh.wait_for_box(about)
        # Installing again cannot replace it: the setup says so and ends,
        # silently with code 2, shown after its message, never as completed.
        again = self.session.start(wh.SETUP, "/S")
        self.addCleanup(again.kill)
        self.assertEqual(wh.wait_for_exit(again), 2)
        shown = self.session.start(wh.SETUP)
        self.addCleanup(shown.kill)
        self.wait_for_text(shown, "Welcome to Tovarin Setup")
        self.click("&Next >")
        self.wait_for_text(shown, "Choose Install Location")
        self.click("&Install")
        self.wait_for_text(shown, "Tovarin is in use: close it, then run the setup again.")
        self.assertNotIn("Completed", self.setup_texts())
        self.click("OK")
        self.assertEqual(wh.wait_for_exit(shown), 2)
        self.uninstall()
        self.assertIsNone(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"))
        at_logon = self.session.reg_query(RUNONCE, "Tovarin")
        self.assertIsNotNone(at_logon, "nothing removes the file that was in use")
        self.assertTrue(os.path.exists(installed))
        wh.click_box_button(box)
        self.assertEqual(wh.wait_for_exit(about), 0, about.stderr)
        self.next_logon()
        self.assertFalse(os.path.exists(os.path.dirname(installed)))

    # Installed again over an earlier install in a folder of the user's
    # choice, while that copy runs, Tovarin is still one copy, in that
    # folder, replaced, and the one uninstaller removes it.
    def test_upgrade_keeps_one_copy(self):
        chosen = self.folder + "Saver"
        self.install("/D=" + chosen)
        installed = unix_path(self.session, chosen + r"\tovarin.scr")
        with open(installed, "ab") as older:
            older.write(b"an older build")
        running = self.session.start(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), "/s")
        self.addCleanup(running.kill)
        self.session.x.wait_for_window("Form1", program=running)
        self.install()
        self.assertEqual(wh.wait_for_exit(running), 0, running.stderr)
        copies = installed_copies(self.session)
        self.assertEqual(len(copies), 1, copies)
        self.assertTrue(os.path.samefile(copies[0], installed))
        self.assertTrue(filecmp.cmp(installed, wh.SCR, shallow=False))
        self.assertTrue(os.path.samefile(self.saver_path(), copies[0]))
        self.uninstall()
        harness.wait_until(lambda: not installed_copies(self.session), wh.TIMEOUT, "tovarin.scr to be removed")
        self.assertIsNone(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"))
        self.next_logon()

    # The uninstaller leaves the user's screen saver alone when it is no
    # longer Tovarin.
    def test_uninstall_keeps_another_screen_saver(self):
        self.install()
        other = r"C:\windows\system32\other.scr"
        self.session.reg_add(DESKTOP, "SCRNSAVE.EXE", other)
        self.uninstall()
        harness.wait_until(lambda: not installed_copies(self.session), wh.TIMEOUT, "tovarin.scr to be removed")
        self.assertEqual(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), other)
        self.next_logon()

    def set_screen_saver_active(self, value):
        """Sets the user's ScreenSaveActive (None: no value), and the live
        setting to match it (under Wine, a program with a window reads the
        display's own screen-saver timeout: off for "0", on otherwise)."""
        subprocess.run(["xset", "s", "off" if value == "0" else "600"], env=self.session.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=wh.TIMEOUT)
        if value is None:
            subprocess.run(["wine", "reg", "delete", DESKTOP, "/v", "ScreenSaveActive", "/f"], env=self.session.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=wh.TIMEOUT)
        else:
            self.session.reg_add(DESKTOP, "ScreenSaveActive", value)
        subprocess.run(["wine", "reg", "delete", SESSION_PARAMETERS, "/v", "ScreenSaveActive", "/f"],
                       env=self.session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=wh.TIMEOUT)

    # The Uninstall entry tells the size of what the setup installed (not of
    # other files in the folder), the day and the icon; the uninstall puts
    # ScreenSaveActive and the live setting back as they were before the
    # first install (an upgrade keeps those first values), both as it was
    # there and as it was not.
    def test_entry_values_and_screen_saver_active_restored(self):
        for before in ("0", "1", None):
            with self.subTest(before=before):
                self.set_screen_saver_active(before)
                live_before = self.live_active()
                self.install()
                installed = unix_path(self.session, self.folder + r"\tovarin.scr")
                other_file = os.path.join(os.path.dirname(installed), "notes of the user.bin")
                with open(other_file, "wb") as f:
                    f.write(b"\0" * 300 * 1024)
                self.install()
                os.remove(other_file)
                entry = "HKCU\\" + UNINSTALL
                size = os.path.getsize(installed) + os.path.getsize(os.path.join(os.path.dirname(installed),
                                                                                 "uninstall.exe"))
                self.assertLessEqual(abs(int(self.session.reg_query(entry, "EstimatedSize"), 16) - size // 1024), 1)
                date = self.session.reg_query(entry, "InstallDate")
                self.assertRegex(date, r"^\d{8}$")
                self.assertIn(date, {time.strftime("%Y%m%d", time.localtime(time.time() + d)) for d in (-86400, 0)})
                self.assertEqual(self.session.reg_query(entry, "DisplayIcon").lower(),
                                 self.folder.lower() + r"\tovarin.scr,0")
                self.assertEqual(self.session.reg_query(DESKTOP, "ScreenSaveActive"), "1")
                self.assertEqual(self.live_active(), "1")
                self.uninstall()
                self.assertEqual(self.session.reg_query(DESKTOP, "ScreenSaveActive"), before)
                self.assertEqual(self.live_active(), live_before)
                self.next_logon()

    def assert_installed_in(self, folder):
        """Tovarin is installed in that folder (a Windows path), and only
        there: its files, the user's screen saver and the Apps entry."""
        unix_folder = unix_path(self.session, folder)
        copies = installed_copies(self.session)
        self.assertEqual(len(copies), 1, copies)
        self.assertTrue(os.path.samefile(copies[0], os.path.join(unix_folder, "tovarin.scr")))
        self.assertTrue(filecmp.cmp(copies[0], wh.SCR, shallow=False))
        self.assertTrue(os.path.samefile(self.saver_path(), copies[0]))
        entry = "HKCU\\" + UNINSTALL
        self.assertEqual(self.session.reg_query(entry, "InstallLocation"), folder)
        self.assertEqual(self.session.reg_query(entry, "UninstallString"),
                         f'"{folder}\\uninstall.exe" _?={folder}')
        self.assertTrue(os.path.isfile(os.path.join(unix_folder, "uninstall.exe")))

    def assert_all_gone(self, settings_before):
        """No copy, no entry, no removal waiting, the settings as before."""
        self.assertEqual(installed_copies(self.session), [])
        self.assertIsNone(self.session.reg_query("HKCU\\" + UNINSTALL, "InstallLocation"))
        self.assertEqual(self.at_logon(), {})
        self.assertEqual(self.settings(), settings_before)

    # /D= runs to the end of the line, blanks and all, quoted as Wine quotes
    # it or unquoted as typed in a console: the files, the screen saver and
    # the Uninstall entry are there, and the folder page shows the whole
    # path.
    def test_folder_with_blanks(self):
        self.set_screen_saver_active(None)
        before = self.settings()
        folder = r"C:\A Folder With Blanks\Tovarin"
        self.install("/D=" + folder)
        self.assert_installed_in(folder)
        self.uninstall()
        self.next_logon()
        self.assert_all_gone(before)

        setup = wine_output(self.session, "winepath", "-w", wh.SETUP)
        self.run_program("cmd", "/c", f"{setup} /S /D={folder}  ")
        harness.wait_until(lambda: self.session.reg_query("HKCU\\" + UNINSTALL, "EstimatedSize") is not None,
                           wh.TIMEOUT, "the install through the console")
        self.assert_installed_in(folder)
        self.uninstall()
        self.next_logon()
        self.assert_all_gone(before)

        shown = self.session.start(wh.SETUP, "/D=" + folder)
        self.addCleanup(shown.kill)
        self.wait_for_text(shown, "Welcome to Tovarin Setup")
        self.click("&Next >")
        self.wait_for_text(shown, "Choose Install Location")
        self.assertTrue(any(line.endswith("\t" + folder) for line in self.setup_texts().splitlines()),
                        self.setup_texts())
        self.cancel(shown)
        self.assertEqual(installed_copies(self.session), [])

    # An install into another folder moves the earlier one: its copy and its
    # uninstaller go, the Apps entry and the user's screen saver name the new
    # folder, and its one uninstall puts everything back as before the first.
    def test_second_folder_moves_the_install(self):
        self.set_screen_saver_active("0")
        before = self.settings()
        self.install()
        other = r"C:\Tovarin Elsewhere"
        self.install("/D=" + other)
        self.assert_installed_in(other)
        self.assertFalse(os.path.exists(self.unix_folder), "the first install's folder")
        self.assertEqual(self.session.reg_query("HKCU\\" + UNINSTALL, "ScreenSaveActiveBefore"), "0")
        self.uninstall()
        self.next_logon()
        self.assert_all_gone(before)

    # An install into another folder while the earlier copy is in use (its
    # about box holds the file) is refused with the reason before anything
    # changes: exit code 2, the earlier install as it was, no new folder.
    def test_move_refused_while_the_earlier_copy_is_in_use(self):
        self.install()
        earlier = self.earlier_install()
        settings = self.settings()
        about = self.session.start(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), "/c")
        self.addCleanup(about.kill)
        box = wh.wait_for_box(about)
        other = r"C:\Tovarin Elsewhere"
        self.run_program(wh.SETUP, "/S", "/D=" + other, code=2)
        self.assertEqual(self.earlier_install(), earlier)
        self.assertEqual(self.settings(), settings)
        self.assertFalse(os.path.exists(unix_path(self.session, other)))
        shown = self.session.start(wh.SETUP, "/D=" + other)
        self.addCleanup(shown.kill)
        self.wait_for_text(shown, "Welcome to Tovarin Setup")
        self.click("&Next >")
        self.wait_for_text(shown, "Choose Install Location")
        self.click("&Install")
        self.wait_for_text(shown, "is in use: close it, then run the setup again.")
        self.assertIn(self.folder, self.setup_texts())
        self.click("OK")
        self.assertEqual(wh.wait_for_exit(shown), 2)
        self.assertEqual(self.earlier_install(), earlier)
        wh.click_box_button(box)
        self.assertEqual(wh.wait_for_exit(about), 0, about.stderr)
        self.uninstall()
        self.next_logon()

    # A copy that an earlier setup left in another folder has an uninstaller
    # of its own: uninstalled before or after the registered install, it
    # removes its own folder only, and leaves the Apps entry, the user's
    # screen saver and the values saved for them to the install they belong
    # to; every folder's removal at the next logon is its own.
    def test_each_uninstaller_removes_only_its_own(self):
        # (No blank in its path: _?= is read only where Wine does not quote it.)
        left = r"C:\TovarinLeftBehind"
        unix_left = os.path.join(self.session.prefix, "drive_c", "TovarinLeftBehind")
        for left_first in (True, False):
            with self.subTest(left_first=left_first):
                self.set_screen_saver_active(None)
                before = self.settings()
                self.install()
                shutil.copytree(self.unix_folder, unix_left)
                registered = self.settings()
                if left_first:
                    self.uninstall_copy(left)
                    self.assertFalse(os.path.exists(os.path.join(unix_left, "tovarin.scr")))
                    self.assertEqual(self.settings(), registered)
                    self.assertEqual(self.session.reg_query("HKCU\\" + UNINSTALL, "InstallLocation").lower(),
                                     self.folder.lower())
                    self.uninstall()
                else:
                    self.uninstall()
                    self.uninstall_copy(left)
                self.assertEqual(len(self.at_logon()), 2, self.at_logon())
                self.next_logon()
                self.assertFalse(os.path.exists(unix_left))
                self.assertFalse(os.path.exists(self.unix_folder))
                self.assert_all_gone(before)

    # A folder whose longest installed path would pass MAX_PATH is refused
    # before anything changes; the longest that Windows can still start
    # installs, and is uninstalled.
    def test_long_folder_refused(self):
        self.install()
        earlier = self.earlier_install()
        for length in (246, 250, 287):
            with self.subTest(length=length):
                self.run_program(wh.SETUP, "/S", "/D=" + long_folder(length), code=2)
                self.assertEqual(self.earlier_install(), earlier)
                self.assertFalse(os.path.exists(os.path.join(self.session.prefix, "drive_c", "Tovarin-long")))
        self.uninstall()
        self.next_logon()
        folder = long_folder(245)
        self.install("/D=" + folder)
        self.assert_installed_in(folder)
        self.uninstall()
        self.next_logon()
        self.assertEqual(installed_copies(self.session), [])
        shutil.rmtree(os.path.join(self.session.prefix, "drive_c", "Tovarin-long"))

    # /NOACTIVATE installs without making Tovarin the user's screen saver,
    # and so does the finish page with its box unticked; the uninstall then
    # leaves the user's settings alone.
    def test_install_without_making_it_current(self):
        other = r"C:\windows\system32\other.scr"
        self.session.reg_add(DESKTOP, "SCRNSAVE.EXE", other)
        self.set_screen_saver_active("0")
        before = self.settings()
        self.install("/NOACTIVATE")
        self.assertEqual(self.settings(), before)
        self.assertIsNotNone(self.session.reg_query("HKCU\\" + UNINSTALL, "UninstallString"))
        self.uninstall()
        self.next_logon()
        self.assert_all_gone(before)

        shown = self.session.start(wh.SETUP)
        self.addCleanup(shown.kill)
        self.wait_for_text(shown, "Welcome to Tovarin Setup")
        welcome = self.setup_texts().lower()
        self.assertNotIn("reboot", welcome)
        self.assertNotIn("restart", welcome)
        self.click("&Next >")
        self.wait_for_text(shown, "Choose Install Location")
        self.click("&Install")
        self.wait_for_text(shown, "Completing Tovarin Setup")
        self.assertIn("Make Tovarin my screen saver", self.setup_texts())
        self.click("Make Tovarin my screen saver")
        self.click("&Finish")
        self.assertEqual(wh.wait_for_exit(shown), 0)
        self.assertEqual(len(installed_copies(self.session)), 1)
        self.assertEqual(self.settings(), before)
        self.uninstall()
        self.next_logon()
        self.assert_all_gone(before)
        subprocess.run(["wine", "reg", "delete", DESKTOP, "/v", "SCRNSAVE.EXE", "/f"], env=self.session.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=wh.TIMEOUT)

    # The zip's INSTALL.txt has Windows' line ends, and says what a Windows
    # user needs to know.
    def test_install_text(self):
        with zipfile.ZipFile(os.path.join(os.path.dirname(wh.SETUP), "tovarin-windows.zip")) as z:
            text = z.read("INSTALL.txt")
        self.assertGreater(text.count(b"\r\n"), 20)
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
        for words in (b"SmartScreen", b"/NOACTIVATE", b"preview", b"/D="):
            self.assertIn(words, text)


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

"""The installer, for the user who runs it: tovarin-setup.exe /S asks for no
administrator (its manifest asks for asInvoker), puts tovarin.scr into the
user's own programs folder, makes it the user's screen saver and tells the
running system; the uninstaller it registers for the user ends a running
Tovarin and removes what the installer made."""
import filecmp
import os
import shlex
import subprocess
import tempfile
import unittest

import harness
from harness import pe_resources
import test_resources
from harness import wine as wh

DESKTOP = r"HKCU\Control Panel\Desktop"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"
RUNONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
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


def execution_level(program):
    """The execution level that a program's manifest asks for."""
    return test_resources.execution_level(pe_resources.manifest(pe_resources.read(program)))


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wh.session()
        cls.folder = wine_output(cls.session, "cmd", "/c", r"echo %LOCALAPPDATA%\Programs\Tovarin")

    def run_program(self, exe, *args):
        program = self.session.start(exe, *args)
        self.addCleanup(program.kill)
        self.assertEqual(wh.wait_for_exit(program), 0, program.stderr)

    def install(self, *args):
        self.run_program(wh.SETUP, "/S", *args)

    def uninstall(self):
        """Runs the registered uninstaller silently and waits for its work:
        it copies itself away and runs from there, so its own process ends
        before the work is done."""
        command = self.session.reg_query("HKCU\\" + UNINSTALL, "QuietUninstallString")
        self.assertIsNotNone(command, "no uninstaller registered for the user")
        exe, switch = command.rsplit(" ", 1)
        self.run_program(exe.strip('"'), switch)
        harness.wait_until(lambda: self.session.reg_query("HKCU\\" + UNINSTALL, "UninstallString") is None,
                           wh.TIMEOUT, "the uninstaller's entry to be removed")

    def saver_path(self):
        """The user's screen saver (SCRNSAVE.EXE) as a Unix path, or None."""
        value = self.session.reg_query(DESKTOP, "SCRNSAVE.EXE")
        return None if value is None else unix_path(self.session, value)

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
        self.uninstall()
        self.assertEqual(wh.wait_for_exit(running), 0, running.stderr)
        harness.wait_until(lambda: not os.path.exists(os.path.dirname(installed)), wh.TIMEOUT,
                           "the install folder to be removed")
        self.assertIsNone(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"))
        self.assertIsNone(self.session.reg_query(RUNONCE, "Tovarin"))
        self.assertEqual(installed_copies(self.session), [])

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
        # Installing again cannot replace it: the setup says so and ends.
        again = self.session.start(wh.SETUP, "/S")
        self.addCleanup(again.kill)
        self.assertEqual(wh.wait_for_exit(again), 2)
        self.uninstall()
        self.assertIsNone(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"))
        at_logon = self.session.reg_query(RUNONCE, "Tovarin")
        self.assertIsNotNone(at_logon, "nothing removes the file that was in use")
        self.assertTrue(os.path.exists(installed))
        wh.click_box_button(box)
        self.assertEqual(wh.wait_for_exit(about), 0, about.stderr)
        # What Windows runs at the next logon, and then forgets.
        self.run_program(*shlex.split(at_logon))
        wine_output(self.session, "reg", "delete", RUNONCE, "/v", "Tovarin", "/f")
        self.assertFalse(os.path.exists(os.path.dirname(installed)))

    # Installed again over an earlier install in a folder of the user's
    # choice, while that copy runs, Tovarin is still one copy, in that
    # folder, replaced, and the one uninstaller removes it. (Wine quotes an
    # argument with a space, which /D= does not take, so the folder has none.)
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

    # The uninstaller leaves the user's screen saver alone when it is no
    # longer Tovarin.
    def test_uninstall_keeps_another_screen_saver(self):
        self.install()
        other = r"C:\windows\system32\other.scr"
        self.session.reg_add(DESKTOP, "SCRNSAVE.EXE", other)
        self.uninstall()
        harness.wait_until(lambda: not installed_copies(self.session), wh.TIMEOUT, "tovarin.scr to be removed")
        self.assertEqual(self.session.reg_query(DESKTOP, "SCRNSAVE.EXE"), other)


if __name__ == "__main__":
    unittest.main()

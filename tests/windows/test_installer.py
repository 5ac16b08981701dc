"""The installer: tovarin-setup.exe /S puts tovarin.scr into the Windows
system folder and makes it the user's screen saver; the uninstaller it
registers removes both again."""
import filecmp
import os
import unittest

import harness
import wine_harness as wh

DESKTOP = r"HKCU\Control Panel\Desktop"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"


class Installer(unittest.TestCase):
    # Installing, then uninstalling, silently.
    def test_install_and_uninstall(self):
        session = wh.session()
        installed = os.path.join(session.system_folder(), "tovarin.scr")
        setup = session.start(wh.SETUP, "/S")
        self.addCleanup(setup.kill)
        self.assertEqual(wh.wait_for_exit(setup), 0, setup.stderr)
        self.assertTrue(os.path.isfile(installed))
        self.assertTrue(filecmp.cmp(installed, wh.SCR, shallow=False))
        self.assertEqual(session.reg_query(DESKTOP, "SCRNSAVE.EXE").lower(), r"c:\windows\system32\tovarin.scr")
        uninstaller = session.reg_query(UNINSTALL, "UninstallString")
        self.assertIsNotNone(uninstaller)
        uninstaller = uninstaller.strip('"')

        # The uninstaller copies itself away and runs from there, so its own
        # process ends before the work is done: the test waits for the result.
        remove = session.start(uninstaller, "/S")
        self.addCleanup(remove.kill)
        self.assertEqual(wh.wait_for_exit(remove), 0, remove.stderr)
        harness.wait_until(lambda: not os.path.exists(installed), wh.TIMEOUT, "tovarin.scr to be removed")
        harness.wait_until(lambda: session.reg_query(DESKTOP, "SCRNSAVE.EXE") is None, wh.TIMEOUT,
                           "SCRNSAVE.EXE to be removed")
        harness.wait_until(lambda: session.reg_query(UNINSTALL, "UninstallString") is None, wh.TIMEOUT,
                           "the uninstaller's entry to be removed")

    # The uninstaller leaves the user's screen saver alone when it is no
    # longer Tovarin.
    def test_uninstall_keeps_another_screen_saver(self):
        session = wh.session()
        setup = session.start(wh.SETUP, "/S")
        self.addCleanup(setup.kill)
        self.assertEqual(wh.wait_for_exit(setup), 0, setup.stderr)
        other = r"C:\windows\system32\other.scr"
        session.reg_add(DESKTOP, "SCRNSAVE.EXE", other)
        remove = session.start(session.reg_query(UNINSTALL, "UninstallString").strip('"'), "/S")
        self.addCleanup(remove.kill)
        self.assertEqual(wh.wait_for_exit(remove), 0, remove.stderr)
        installed = os.path.join(session.system_folder(), "tovarin.scr")
        harness.wait_until(lambda: not os.path.exists(installed), wh.TIMEOUT, "tovarin.scr to be removed")
        harness.wait_until(lambda: session.reg_query(UNINSTALL, "UninstallString") is None, wh.TIMEOUT,
                           "the uninstaller's entry to be removed")
        self.assertEqual(session.reg_query(DESKTOP, "SCRNSAVE.EXE"), other)


if __name__ == "__main__":
    unittest.main()

"""tovarin.scr is linked statically: it needs no DLL beyond Windows' own, as
objdump -p reads its import table."""
import shutil
import subprocess
import unittest

from harness import wine as wh

# The DLLs that every 64-bit Windows has in its system folder.
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "opengl32.dll",
                "glu32.dll", "winmm.dll"}


def imported_dlls(path):
    """The DLL names of a program's import table."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or "objdump"
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, timeout=wh.TIMEOUT).stdout
    return {line.split(":", 1)[1].strip().lower() for line in out.decode(errors="replace").splitlines()
            if line.strip().startswith("DLL Name:")}


class Imports(unittest.TestCase):
    # Every DLL that the saver imports is one of Windows' own; the ones it
    # must have for its window, OpenGL and timer are among them.
    def test_only_windows_dlls(self):
        dlls = imported_dlls(wh.SCR)
        self.assertTrue(dlls <= WINDOWS_DLLS, f"not Windows' own: {sorted(dlls - WINDOWS_DLLS)}")
        self.assertTrue({"kernel32.dll", "user32.dll", "gdi32.dll", "opengl32.dll", "winmm.dll"} <= dlls, dlls)


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

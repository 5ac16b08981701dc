#!/usr/bin/python3
"""Whatever the environment holds, the saver opens no file for writing,
starts no other program and prints nothing on standard output: the real
binary under strace -f, with every variable set that is known to make one
of the libraries under it write a file, print or start a helper."""
import os
import re
import shutil
import tempfile
import time
import unittest

import harness

# The system calls that open or create a file, and the starts of programs.
TRACED = "trace=open,openat,openat2,creat,execve"
WRITING = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")


def hostile_environment(x, folder):
    """The display's environment with every known writer switched on; files
    and folders that they would write all lie in `folder`."""
    named = lambda name: os.path.join(folder, name)
    env = dict(x.env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # libdbus would start a bus daemon
    env.update({
        "HOME": named("home"),
        "XDG_CACHE_HOME": named("cache"),
        "GLUT_DIALS_SERIAL": named("dials"),   # freeglut opens it read-write and writes to it
        "GLUT_FPS": "1",                       # freeglut's frame-rate report
        "MESA_SHADER_CACHE_DIR": named("shader-cache"),
        "MESA_LOG_FILE": named("mesa.log"),
        "GALLIUM_TRACE": named("trace.xml"),
        "GALLIUM_DDEBUG": "always",            # dumps into the home folder
        "GALLIUM_HUD": "fps",
        "GALLIUM_PRINT_OPTIONS": "1",
        "MESA_GLSL": "dump",
        "MESA_DEBUG": "1",
        "LIBGL_DEBUG": "verbose",
        "LP_DEBUG": "tgsi",
        "ST_DEBUG": "tgsi",
        "MESA_SHADER_DUMP_PATH": named("dumps"),
        "SDL_IM_MODULE": "ibus",               # SDL asks the session bus for it
        "GTK_IM_MODULE": "ibus",
        # A sanitizer build's leak check cannot run under a tracer.
        "ASAN_OPTIONS": "detect_leaks=0",
    })
    return env


def snapshot(folder):
    """Every path below the folder with its size and modification time."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            found[path] = (info.st_size, info.st_mtime_ns)
    return found


class QuietEnvironment(unittest.TestCase):
    # The saver (ended by a key) and the about box (ended by its button):
    # exit code 0, nothing on standard output, no open of a file for
    # writing, no program started, and the named files untouched.
    def test_hostile_environment_writes_nothing(self):
        strace = shutil.which("strace")
        if strace is None:
            self.fail("strace is not installed (scripts/install-deps installs it)")
        for switch in ("/s", "/c"):
            with self.subTest(switch=switch), harness.XServer() as x, \
                    tempfile.TemporaryDirectory(prefix="tovarin-quiet-") as folder:
                os.mkdir(os.path.join(folder, "home"))
                with open(os.path.join(folder, "dials"), "w") as dials:
                    dials.write("a file that is not a serial device\n")
                before = snapshot(folder)
                trace = os.path.join(tempfile.gettempdir(), f"tovarin-quiet-{os.getpid()}.trace")
                program = x.start(strace, "-f", "-qq", "-e", TRACED, "-o", trace, harness.BINARY, switch,
                                  env=hostile_environment(x, folder))
                try:
                    if switch == "/s":
                        harness.wait_until(lambda: saver_shown(x, program), what="the saver window")
                        time.sleep(1.5)  # frames drawn: shaders compiled, caches asked
                        x.key("a")
                    else:
                        box = x.wait_for_box(program=program)
                        x.click_box_button(box)
                    self.assertEqual(program.wait(), 0, program.stderr)
                    self.assertEqual(program.stdout, "")
                    with open(trace) as lines:
                        calls = lines.read().splitlines()
                finally:
                    if os.path.exists(trace):
                        os.unlink(trace)
                writes = [c for c in calls if "open" in c.split("(")[0] or "creat(" in c
                          if WRITING.search(c) and "ENOENT" not in c]
                self.assertEqual(writes, [], "files opened for writing")
                starts = [c for c in calls if "execve(" in c and "resumed" not in c]
                self.assertEqual(len(starts), 1, f"programs started: {starts}")
                self.assertEqual(snapshot(folder), before)


def saver_shown(x, program):
    """True once the saver window is mapped (the window of the saver, whatever its title)."""
    if not program.running():
        raise AssertionError(f"tovarin ended (code {program.popen.returncode}): {program.stderr}")
    return any(w.width == harness.SCREEN[0] and w.height == harness.SCREEN[1] for w in x.mapped_windows())


if __name__ == "__main__":
    harness.main()

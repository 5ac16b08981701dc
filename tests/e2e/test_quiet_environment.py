#!/usr/bin/python3
"""Whatever the environment holds, the saver opens no file for writing
outside the OpenGL driver's shader disk cache, makes no file but its
previous-instance lock in the runtime folder (removed as it ends), starts
no other program and
prints nothing on standard output: the real binary under strace -f, with
every variable set that is known to make one of the libraries under it
write a file, print or start a helper. The shader cache is on, in the
user's cache folder or in the one that MESA_SHADER_CACHE_DIR names, as for
every OpenGL program."""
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
# The path that a traced call names: its first quoted argument.
PATH = re.compile(r'"((?:[^"\\]|\\.)*)"')
# The one file that the saver makes itself: its previous-instance lock, in
# the runtime folder, created empty and opened read-only, and removed as the
# saver ends.
INSTANCE_LOCK = re.compile(r'^\d+\s+openat\(\d+, "(tovarin-[0-9a-f]{16})", O_RDONLY\|O_CREAT\|O_NONBLOCK\|O_NOFOLLOW\|O_CLOEXEC, 0600\) = \d+$')


def hostile_environment(x, folder, runtime):
    """The display's environment with every known writer switched on; files
    and folders that they would write all lie in `folder`; the runtime
    folder is `runtime`."""
    named = lambda name: os.path.join(folder, name)
    env = dict(x.env, XDG_RUNTIME_DIR=runtime)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # libdbus would start a bus daemon
    env.update({
        "HOME": named("home"),
        "XDG_CACHE_HOME": named("cache"),
        "GLUT_DIALS_SERIAL": named("dials"),   # freeglut's serial device, which no library of ours reads
        "GLUT_FPS": "1",                       # freeglut's frame-rate report, likewise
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


def snapshot(folder, cache):
    """Every path below the folder, outside the shader cache folder, with
    its size and modification time (for files; folders only by name, as
    one may hold the cache folder that is made inside it)."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            if within(path, cache):
                continue
            info = os.lstat(path)
            found[path] = None if name in dirs else (info.st_size, info.st_mtime_ns)
    return found


def within(path, folder):
    """True when the path is the folder or lies below it."""
    return os.path.commonpath([os.path.abspath(path), folder]) == folder


def cache_files(cache):
    """The files in the shader cache folder."""
    return [os.path.join(root, name) for root, _dirs, files in os.walk(cache) for name in files]


class QuietEnvironment(unittest.TestCase):
    # The saver (ended by a key) and the about box (ended by its button):
    # exit code 0, nothing on standard output, no program started, no open
    # of a file for writing outside the shader cache folder but the
    # instance lock's in the runtime folder, and no file outside them made
    # or changed. The saver's frames fill the cache, in the
    # folder MESA_SHADER_CACHE_DIR names or else in XDG_CACHE_HOME; the
    # about box draws nothing and writes nothing at all.
    def test_hostile_environment_writes_nothing(self):
        strace = shutil.which("strace")
        if strace is None:
            self.fail("strace is not installed (scripts/install-deps installs it)")
        cases = [  # switch, the cache folder named by MESA_SHADER_CACHE_DIR or not, whether it fills
            ("/s", True, True),
            ("/s", False, True),
            ("/c", True, False),
        ]
        for switch, named_cache, fills in cases:
            with self.subTest(switch=switch, named_cache=named_cache), harness.XServer() as x, \
                    tempfile.TemporaryDirectory(prefix="tovarin-quiet-") as folder, \
                    tempfile.TemporaryDirectory(prefix="tovarin-quiet-runtime-") as runtime:
                os.mkdir(os.path.join(folder, "home"))
                os.mkdir(os.path.join(folder, "cache"))
                with open(os.path.join(folder, "dials"), "w") as dials:
                    dials.write("a file that is not a serial device\n")
                env = hostile_environment(x, folder, runtime)
                if named_cache:
                    cache = env["MESA_SHADER_CACHE_DIR"]
                else:
                    del env["MESA_SHADER_CACHE_DIR"]
                    cache = os.path.join(env["XDG_CACHE_HOME"], "mesa_shader_cache")
                before = snapshot(folder, cache)
                trace = os.path.join(tempfile.gettempdir(), f"tovarin-quiet-{os.getpid()}.trace")
                program = x.start(strace, "-f", "-qq", "-e", TRACED, "-o", trace, harness.BINARY, switch, env=env)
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
                locks = [INSTANCE_LOCK.match(c).group(1) for c in writes if INSTANCE_LOCK.match(c)]
                self.assertEqual(len(locks), 1, writes)
                self.assertEqual(os.listdir(runtime), [], "the lock, the runtime folder's one file, went with the saver")
                writes = [c for c in writes if not INSTANCE_LOCK.match(c)]
                outside = [c for c in writes if not (PATH.search(c) and within(PATH.search(c).group(1), cache))]
                self.assertEqual(outside, [], "files opened for writing outside the shader cache")
                starts = [c for c in calls if "execve(" in c and "resumed" not in c]
                self.assertEqual(len(starts), 1, f"programs started: {starts}")
                self.assertEqual(snapshot(folder, cache), before)
                if fills:
                    self.assertNotEqual(cache_files(cache), [], "the shader cache stayed empty")
                else:
                    self.assertEqual(writes, [], "files opened for writing")


def saver_shown(x, program):
    """True once the saver window is mapped (the window of the saver, whatever its title)."""
    if not program.running():
        raise AssertionError(f"tovarin ended (code {program.popen.returncode}): {program.stderr}")
    return any(w.width == harness.SCREEN[0] and w.height == harness.SCREEN[1] for w in x.mapped_windows())


if __name__ == "__main__":
    harness.main()

"""Wayland compositors for the saver's native backend: sway 1.7 headless
and weston 10 headless, each run as a Unix user that the test makes (sway
refuses root), with a runtime folder of its own and no X server.

    with harness.UnixUser("tovarin-wl") as user, harness.Sway(user) as sway:
        saver = sway.start(binary, "/s")          # a Program, on this compositor only
        sway.wait_for_layer_surfaces(1)           # the saver's surfaces, mapped
        sway.create_output()                      # one more headless output
        pixels = sway.screenshot("HEADLESS-1")    # grim, as a Screenshot
        sway.key("a")                             # wtype
        pointer = sway.pointer()                  # the tests' virtual pointer
        pointer.move(31, 0)
        sway.die()                                # the compositor killed

Where sway (or weston, grim, wtype) is not installed, the test is skipped
with the reason."""
import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from .processes import TOOL_TIMEOUT, Closing, Program, stop, wait_until

# The outputs' size: small, so that screenshots are quick to read.
OUTPUT_MODE = (640, 480)
# The bar's background: a colour that the model never has.
BAR_COLOUR = (0xFF, 0x00, 0xFF)
# The desktop's background.
BACKGROUND = (0x20, 0x20, 0x20)


def need(*programs):
    """Skips the test where one of the programs is missing."""
    for program in programs:
        if shutil.which(program) is None:
            raise unittest.SkipTest(f"{program} is not installed (scripts/install-deps --test)")


class Screenshot:
    """The pixels of one output, as grim took them (PPM)."""

    def __init__(self, data):
        parts = []
        index = 0
        while len(parts) < 4:
            while data[index:index + 1].isspace():
                index += 1
            end = index
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[index:end])
            index = end
        if parts[0] != b"P6" or parts[3] != b"255":
            raise AssertionError(f"grim gave no 8-bit PPM: {parts}")
        self.width, self.height = int(parts[1]), int(parts[2])
        self.pixels = data[index + 1:]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def count(self, test, step=3):
        """How many of every `step`-th pixel pass the test on (r, g, b)."""
        found = 0
        for i in range(0, len(self.pixels) - 2, 3 * step):
            if test(self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]):
                found += 1
        return found

    def model_pixels(self):
        """Pixels of the model's colours: the blue octahedron, and the red
        cube, orange spheres and green cube (as harness.model_colours)."""
        blue = self.count(lambda r, g, b: b > 40 and b > r + 20 and b > g + 10)
        warm = self.count(lambda r, g, b: r > 120 and r > b + 60)
        return blue, warm

    def bar_pixels(self):
        """Pixels of the bar's colour."""
        return self.count(lambda r, g, b: (r, g, b) == BAR_COLOUR)

    def background_pixels(self):
        """Pixels of the desktop's background colour."""
        return self.count(lambda r, g, b: (r, g, b) == BACKGROUND)

    def lit_pixels(self):
        """Pixels that are not black."""
        return self.count(lambda r, g, b: r > 8 or g > 8 or b > 8)


class _Compositor(Closing):
    """What sway and weston share: the user, the runtime folder, the socket."""

    def __init__(self, user):
        self.user = user
        self.runtime = tempfile.mkdtemp(prefix="tovarin-wl-run-")
        os.chown(self.runtime, user.uid, user.gid)
        os.chmod(self.runtime, 0o700)
        self.socket = None
        self.process = None
        self.log = tempfile.TemporaryFile()

    def env(self, extra=None):
        """The environment of a client of this compositor (no DISPLAY)."""
        env = {"PATH": "/usr/bin:/bin", "HOME": self.user.home, "USER": self.user.name,
               "LOGNAME": self.user.name, "XDG_RUNTIME_DIR": self.runtime, "LIBGL_ALWAYS_SOFTWARE": "1"}
        if self.socket is not None:
            env["WAYLAND_DISPLAY"] = self.socket
        ipc = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        if ipc:
            env["SWAYSOCK"] = os.path.join(self.runtime, ipc[0])
        # A sanitizer build's settings (scripts/test sets them) go through.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(extra or {})
        return env

    def _wait_for_socket(self):
        def found():
            if self.process.poll() is not None:
                raise AssertionError(f"the compositor ended at once: {self.log_text()}")
            names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            return names[0] if names else None
        self.socket = wait_until(found, what="the compositor's socket")

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-4000:]

    def popen(self, args, extra_env=None, **popen):
        """Starts a program as the user on this compositor."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(self.user.command(args), env=self.env(extra_env), cwd=self.user.home, **popen)
        self.user.started.append(process)
        return process

    def run(self, args, extra_env=None):
        """Runs a program as the user: its exit code and what it said."""
        result = subprocess.run(self.user.command(args), env=self.env(extra_env), cwd=self.user.home,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=TOOL_TIMEOUT)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def start(self, binary, *args, extra_env=None):
        """tovarin on this compositor: its Program."""
        binary = self.user.runnable(binary)
        return Program(self.popen([binary, *args], extra_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE))

    def die(self):
        """The compositor killed, as in a crash."""
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=TOOL_TIMEOUT)

    def close(self):
        if self.process is not None:
            stop(self.process, grace=2)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Sway(_Compositor):
    """sway 1.7 headless on the pixman renderer, no Xwayland, one output of
    OUTPUT_MODE (more with create_output), a bar of BAR_COLOUR at the top.
    Inside another Sway (`inside`), a nested sway whose two outputs (WL-1,
    WL-2) are windows of that one: closing one (close_output) takes the
    output away, as unplugging a monitor does."""

    def __init__(self, user, bar=True, inside=None):
        need("sway", "swaymsg", "grim", "wtype")
        super().__init__(user)
        self.inside = inside
        config = os.path.join(user.home, "sway-config")
        width, height = OUTPUT_MODE
        lines = ["xwayland disable", f"output * mode {width}x{height} bg #202020 solid_color"]
        if bar:
            lines.append("bar {\n  position top\n"
                         "  colors {\n    background #ff00ff\n    statusline #ff00ff\n  }\n}")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chown(config, user.uid, user.gid)
        backend = {"WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": "1"}
        if inside is not None:
            backend = {"WLR_BACKENDS": "wayland", "WLR_WL_OUTPUTS": "2",
                       "WAYLAND_DISPLAY": os.path.join(inside.runtime, inside.socket)}
        self.process = self.popen(["sway", "-c", config], {
            **backend, "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}, stdout=self.log, stderr=self.log)
        self._wait_for_socket()
        wait_until(lambda: self.run(["swaymsg", "-t", "get_outputs"])[0] == 0, what="sway's IPC")
        if bar:
            wait_until(lambda: self.run(["swaymsg", "-t", "get_bar_config"])[0] == 0, what="the bar")

    def swaymsg(self, *args):
        code, said = self.run(["swaymsg", *args])
        if code != 0:
            raise AssertionError(f"swaymsg {args}: {said}")
        return said

    def outputs(self):
        """The outputs' names, in sway's order."""
        return [o["name"] for o in json.loads(self.swaymsg("-r", "-t", "get_outputs"))]

    def create_output(self):
        """One more headless output; its name."""
        before = set(self.outputs())
        self.swaymsg("create_output")
        added = wait_until(lambda: set(self.outputs()) - before, what="the new output")
        name = sorted(added)[0]
        width, height = OUTPUT_MODE
        self.swaymsg("output", name, "mode", f"{width}x{height}")
        return name

    def close_output(self, name):
        """A nested sway's output taken away: its window in the outer one
        closed."""
        self.inside.swaymsg(f'[title="wlroots - {name}"]', "kill")
        wait_until(lambda: name not in self.outputs(), what=f"{name} gone")

    def screenshot(self, output, path=None):
        """A Screenshot of one output; kept at `path` too, when given."""
        code, said = self.run(["sh", "-c", f"grim -t ppm -o {output} - | base64 -w0"])
        if code != 0:
            raise AssertionError(f"grim -o {output}: {said}")
        data = base64.b64decode(said)
        if path is not None:
            with open(path, "wb") as f:
                f.write(data)
        return Screenshot(data)

    def key(self, name):
        """A key typed (pressed and released) through the virtual keyboard."""
        code, said = self.run(["wtype", "-s", "1000", "-k", name])
        if code != 0:
            raise AssertionError(f"wtype -k {name}: {said}")

    def pointer(self, program):
        """The tests' virtual pointer (`program`, built in tests/e2e/wayland)."""
        return VirtualPointer(self, program)


class VirtualPointer(Closing):
    """The tests' virtual-pointer client: each call waits until sway has
    handled the motion."""

    def __init__(self, compositor, program):
        self.process = compositor.popen([compositor.user.runnable(program)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self._expect("ready")

    def _expect(self, word):
        line = self.process.stdout.readline().decode().strip()
        if line != word:
            raise AssertionError(f"the virtual pointer said {line!r}, not {word!r}")

    def _send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        self._expect("ok")

    def move(self, dx, dy):
        self._send(f"move {dx} {dy}")

    def to(self, x, y, width, height):
        self._send(f"to {x} {y} {width} {height}")

    def click(self):
        self._send("click")

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=TOOL_TIMEOUT)
        except (OSError, subprocess.TimeoutExpired):
            stop(self.process)
        self.process.stdout.close()


class Weston(_Compositor):
    """weston 10 headless: xdg-shell, no layer-shell; with
    shell="fullscreen-shell.so", neither (only weston's own fullscreen
    shell)."""

    def __init__(self, user, shell=None):
        need("weston")
        super().__init__(user)
        width, height = OUTPUT_MODE
        shell_args = [f"--shell={shell}"] if shell else []
        self.process = self.popen(["weston", "--backend=headless-backend.so", f"--width={width}",
                                   f"--height={height}", "--idle-time=0", "--no-config", *shell_args],
                                  stdout=self.log, stderr=self.log)
        self._wait_for_socket()



"""The model's path is the same on Windows as on Linux: the state update's
program of each build (tovarin_state_path) prints every field after each of
10,000 passes as the bits of its value, and the two outputs agree bit for bit."""
import subprocess
import unittest

from harness import wine as wh

PASSES = 10000
FIELDS = ["pass", "AngleX", "AngleY", "OffsetZ", "PosX", "PosY", "VelX", "VelY", "MouseX0", "MouseY0",
          "FrameCount", "Pulse"]


def path_lines(command, env=None):
    """The printed path, line by line (the header first)."""
    done = subprocess.run([*command, str(PASSES)], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=wh.TIMEOUT)
    if done.returncode != 0:
        raise AssertionError(f"{command} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode().replace("\r\n", "\n").splitlines()


class StatePath(unittest.TestCase):
    # Every field of every pass agrees; the first difference is named.
    def test_windows_and_linux_paths_agree_bit_for_bit(self):
        linux = path_lines([wh.STATE_PATH_LINUX])
        windows = path_lines(["wine", wh.STATE_PATH_WINDOWS], env=wh.session().env)
        self.assertEqual(linux[0].split(), FIELDS)
        self.assertEqual(len(linux), PASSES + 1)
        self.assertEqual(len(windows), PASSES + 1)
        for line, (mine, theirs) in enumerate(zip(linux, windows)):
            if mine != theirs:
                fields = [f"{name}: {a} (Linux) {b} (Windows)"
                          for name, a, b in zip(FIELDS, mine.split(), theirs.split()) if a != b]
                self.fail(f"pass {line} differs: " + "; ".join(fields))
        # The path is a real one: the model has bounced off the walls on both
        # axes, and FrameCount has wrapped (7,200 passes), by pass 10,000.
        velocities = {tuple(row.split()[6:8]) for row in linux[1:]}
        self.assertGreater(len(velocities), 100)
        self.assertIn("0", [row.split()[10] for row in linux[1:]])


if __name__ == "__main__":
    import run_tests
    run_tests.main(__file__, __doc__)

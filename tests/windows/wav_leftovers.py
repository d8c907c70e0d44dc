"""warblet-wav.exe under wine leaves nothing behind when it is ended while
it writes OUT: Ctrl+C (SIGINT to its process group, as a terminal sends
it), a close (SIGHUP, the terminal going away, and SIGTERM) and a kill
(SIGKILL) each arrive once the hidden temporary beside OUT is being
written, and afterwards the folder holds the tune and the OUT that was
there before, unchanged, and nothing else."""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import WARBLET_WAV, Checks, windows_path, wine_command

# About 850 MB of sound, which takes seconds to write.
TUNE = b"TEMPO=25 " + b"1C 1E 1G 1C2 " * 500
KEPT = b"the OUT that was there before\n"
SIGNALS = (("Ctrl+C", signal.SIGINT), ("a close", signal.SIGHUP),
           ("a termination", signal.SIGTERM), ("a kill", signal.SIGKILL))
RUNS = 2  # of each


def temporaries(folder):
    return [name for name in os.listdir(folder)
            if name.startswith(".warblet-")]


def wait_for_temporary(folder, process, least=16 << 20, limit=60):
    """Waits until a temporary of at least `least` bytes is being written;
    False when the run ended or the time ran out first."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        for name in temporaries(folder):
            try:
                if os.path.getsize(os.path.join(folder, name)) >= least:
                    return True
            except OSError:
                pass
        time.sleep(0.01)
    return False


def settle(folder, limit=10):
    """The temporaries left once the system has had `limit` seconds to
    delete them."""
    deadline = time.monotonic() + limit
    while temporaries(folder) and time.monotonic() < deadline:
        time.sleep(0.05)
    return temporaries(folder)


def main():
    checks = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        tune = os.path.join(tmp, "long.txt")
        out = os.path.join(tmp, "out.wav")
        with open(tune, "wb") as file:
            file.write(TUNE)
        for what, sent in SIGNALS:
            for run in range(RUNS):
                with open(out, "wb") as file:
                    file.write(KEPT)
                process = subprocess.Popen(
                    wine_command(WARBLET_WAV, windows_path(tune),
                                 windows_path(out)),
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, start_new_session=True)
                writing = wait_for_temporary(tmp, process)
                if writing:
                    os.killpg(process.pid, sent)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                label = "%s, run %d" % (what, run + 1)
                if not checks.check(writing, "%s: no temporary was being "
                                    "written to interrupt" % label):
                    continue
                left = settle(tmp)
                checks.check(not left, "%s left %r" % (label, left))
                for name in left:
                    os.unlink(os.path.join(tmp, name))
                with open(out, "rb") as file:
                    checks.check(file.read() == KEPT,
                                 "%s: OUT was changed" % label)
                checks.check(sorted(os.listdir(tmp)) ==
                             ["long.txt", "out.wav"],
                             "%s: the folder holds %r" %
                             (label, sorted(os.listdir(tmp))))
    checks.exit()


if __name__ == "__main__":
    main()

"""Standard output that stops taking what the player writes: a pipe whose
reader never reads (as `warblet TUNE | sleep 600`) and a pseudo-terminal
whose reader never reads, with a tune of thousands of wrong notes, so that
the main routine blocks in a write of a wrong-note line. SIGTERM, SIGHUP
and SIGINT must each end the process by that signal within the bound all
the same: the terminal's reset is given up where it cannot be written, and
no wait on the console keeps the signal from taking effect.

The bound: 2.5 s (devices/close_events.h); the checks allow a second more
for a loaded machine. SDL's dummy driver; every process is the test's own.
"""

import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (WARBLET, TerminalRun, audio_env, check,  # noqa
                     finish, run_in_own_directories)

# 20000 wrong notes: far more lines than a pipe or a terminal holds.
TUNE = b"TEMPO=240 " + b"4H " * 20000
BOUND_S = 3.5
STALL_WAIT_S = 30


def write_tune(directory):
    path = os.path.join(directory, "tune.txt")
    with open(path, "wb") as f:
        f.write(TUNE)
    return path


def unread_bytes(fd):
    """How many bytes wait in a pipe or on a terminal's master side."""
    count = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return int.from_bytes(count, sys.byteorder)


def wait_until_stalled(process, fd):
    """Waits until the program's output stops growing while it still runs:
    its writer is then blocked. False when that never happened."""
    deadline = time.monotonic() + STALL_WAIT_S
    last, since = -1, time.monotonic()
    while time.monotonic() < deadline and process.poll() is None:
        now = unread_bytes(fd)
        if now != last:
            last, since = now, time.monotonic()
        elif now > 0 and time.monotonic() - since > 0.5:
            return True
        time.sleep(0.05)
    return False


def end_and_measure(name, process, fd, number):
    """Sends `number` once the output has stalled and checks how the
    process ended; ends it by SIGKILL (its own, by id) if it does not."""
    if not check(wait_until_stalled(process, fd),
                 "%s: the output never stalled" % name):
        process.kill()
        process.wait()
        return
    sent = time.monotonic()
    process.send_signal(number)
    deadline = sent + 20
    while process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    took = time.monotonic() - sent
    if process.poll() is None:
        process.kill()
        process.wait()
        check(False, "%s: still running %.0f s after the signal" % (name, took))
        return
    print("%s: ended %.2f s after the signal" % (name, took))
    check(process.returncode == -number,
          "%s: exit status %s" % (name, process.returncode))
    check(took < BOUND_S, "%s: ended %.1f s after the signal" % (name, took))


def stalled_pipe(number):
    def test(directory):
        name = "stalled pipe, %s" % signal.Signals(number).name
        reader, writer = os.pipe()
        try:
            process = subprocess.Popen(
                [WARBLET, write_tune(directory)], stdout=writer,
                stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                env=audio_env("dummy"))
            os.close(writer)
            writer = -1
            end_and_measure(name, process, reader, number)
        finally:
            os.close(reader)
            if writer >= 0:
                os.close(writer)
    test.__name__ = "pipe_%s" % signal.Signals(number).name
    return test


def stalled_terminal(number):
    def test(directory):
        name = "stalled terminal, %s" % signal.Signals(number).name
        terminal = TerminalRun([WARBLET, write_tune(directory)],
                               env=audio_env("dummy"))
        try:
            end_and_measure(name, terminal.process, terminal.master, number)
        finally:
            if terminal.process.poll() is None:
                terminal.process.kill()
            terminal.process.wait()
            terminal.error_reader.join()
            os.close(terminal.master)
    test.__name__ = "terminal_%s" % signal.Signals(number).name
    return test


def main():
    numbers = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
    tests = [stalled_pipe(n) for n in numbers]
    tests += [stalled_terminal(n) for n in numbers]
    with tempfile.TemporaryDirectory() as directory:
        run_in_own_directories(tests, directory)
    finish()


if __name__ == "__main__":
    main()

"""warblet on a pseudo-terminal: SGR colours by the bit rule, the title on the
terminal's title stack, file names shown in inert form, and the terminal put
back at every end: the normal one, a close event and an interrupt key."""

import fcntl
import os
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

WARBLET = os.environ["WARBLET"]

TITLE = b"\x1b[22;0t\x1b]2;Warblet by Ferrovane\x07"
BANNER = (TITLE + b"\x1b[90;40m@ https://ferrovane.example\r\n"
          b"\x1b[37;40m\r\n")
RESTORE = b"\x1b[0m\x1b[23;0t"
END = b"\x1b[37;40m\r\nDone\r\n"


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def little_memory():
    no_core_dumps()
    resource.setrlimit(resource.RLIMIT_AS, (512 * 1024 * 1024,) * 2)


def sanitized(program):
    with open(program, "rb") as binary:
        contents = binary.read()
    return b"__asan_init" in contents or b"__tsan_init" in contents


class TerminalRun:
    """warblet with a pseudo-terminal as its standard output."""

    def __init__(self, args, env=None, preexec=no_core_dumps):
        master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST  # show the bytes exactly as written
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.master = master
        self.process = subprocess.Popen(
            [WARBLET] + args, stdin=subprocess.DEVNULL, stdout=slave,
            stderr=subprocess.DEVNULL, env=env, preexec_fn=preexec)
        os.close(slave)
        self.output = b""

    def read_until(self, marker, timeout=30):
        deadline = time.monotonic() + timeout
        while marker not in self.output and time.monotonic() < deadline:
            if not self._read_some(0.1):
                break
        return marker in self.output

    def _read_some(self, wait):
        ready, _, _ = select.select([self.master], [], [], wait)
        if not ready:
            return True
        try:
            chunk = os.read(self.master, 4096)
        except OSError:  # the other side is closed
            return False
        self.output += chunk
        return bool(chunk)

    def finish(self):
        while self._read_some(0.1) or self.process.poll() is None:
            pass
        self.returncode = self.process.wait(timeout=60)
        os.close(self.master)
        return self


def main():
    failures = []

    def expect(name, run, output, returncode):
        if run.output != output:
            failures.append("%s:\n  output   %r\n  expected %r" % (
                name, run.output, output))
        if run.returncode != returncode:
            failures.append("%s: exit %d, expected %d" % (
                name, run.returncode, returncode))

    with tempfile.TemporaryDirectory() as tmp:
        # Outside text that would drive the terminal if written as it is:
        # an OSC title, a C1 CSI and a byte that is not UTF-8.
        name = b"evil\x1b]2;owned\x07\xc2\x9b2J\xff.txt"
        evil = os.path.join(tmp.encode(), name)
        with open(evil, "wb") as tune:
            tune.write(b"4C2")
        holder = os.open(evil, os.O_RDONLY)
        fcntl.flock(holder, fcntl.LOCK_EX)

        no_file = TerminalRun([])
        locked = TerminalRun([evil])
        no_file.finish()
        locked.finish()
        os.close(holder)

        expect("no file", no_file,
               BANNER + b"\x1b[94;40mNo file specified\r\n" + END + RESTORE, 0)
        expect("inert file name", locked,
               BANNER + b'Open file "evil^[]2;owned^G<U+009B>2J'
               b'\xef\xbf\xbd.txt" ..\x1b[91;40m FAIL\r\n' + END + RESTORE, 0)

        # A whole run shows the stages in light grey, " OK" in light green
        # and the tempo line in dark grey.
        tune = os.path.join(tmp, "tune.txt")
        with open(tune, "wb") as f:
            f.write(b"16C2")
        whole = TerminalRun([tune], dict(os.environ, SDL_AUDIODRIVER="dummy"))
        whole.finish()
        head = (BANNER + b'Open file "tune.txt" ..\x1b[92;40m OK\r\n'
                b"\x1b[37;40mRead data ..\x1b[92;40m OK\r\n"
                b"\x1b[90;40m  !File doesn't have tempo setting\r\n"
                b"\x1b[37;40mProcessing data ..\x1b[92;40m OK\r\n"
                b"\x1b[37;40mInit sound ..")
        if not (whole.output.startswith(head) and
                whole.output.endswith(END + RESTORE)):
            failures.append("whole run: %r" % whole.output)

        # A close event while the tune plays: nothing more is shown, "Done"
        # never, and the terminal is put back.
        with open(tune, "wb") as f:
            f.write(b"1C2 1C2 1C2 1C2")
        playing = TerminalRun([tune],
                              dict(os.environ, SDL_AUDIODRIVER="dummy"))
        if not playing.read_until(b"Time: "):
            failures.append("close while playing: no time line %r" %
                            playing.output)
        playing.process.send_signal(signal.SIGTERM)
        playing.finish()
        if (b"Done" in playing.output or
                not playing.output.endswith(b"\r\n" + RESTORE) or
                playing.returncode != -signal.SIGTERM):
            failures.append("close while playing: exit %d, %r" % (
                playing.returncode, playing.output))

        # A run that runs out of memory, however it ends, puts the terminal
        # back: 100 whole notes at tempo 1 need gigabytes of samples.
        if not sanitized(WARBLET):
            with open(tune, "wb") as f:
                f.write(b"TEMPO=1" + b" 1C2" * 100)
            starved = TerminalRun([tune], preexec=little_memory).finish()
            if not (starved.output.startswith(BANNER) and
                    (starved.output.endswith(RESTORE) or
                     starved.output.endswith(b"\x1b[0m\r\n\x1b[23;0t"))):
                failures.append("out of memory: exit %d, %r" % (
                    starved.returncode, starved.output))

    # Every signal that ends the run during the final pause: the terminal is
    # put back, and the process ends by that signal.
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM,
                   signal.SIGHUP):
        run = TerminalRun([])
        if not run.read_until(b"Done\r\n"):
            failures.append("%s: no Done" % number.name)
        run.process.send_signal(number)
        run.finish()
        expect(number.name, run,
               BANNER + b"\x1b[94;40mNo file specified\r\n" + END + RESTORE,
               -number)

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

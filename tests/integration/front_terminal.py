"""warblet on a pseudo-terminal: SGR colours by the bit rule, the title on the
terminal's title stack, file names shown in inert form, and the terminal put
back at every end: the normal one, a close event and an interrupt key. With
NO_COLOR no colours, with TERM=dumb no escape sequence at all, the same
visible text either way."""

import fcntl
import os
import re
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
BANNER = (TITLE + b"\x1b[90;49m@ https://ferrovane.example\r\n"
          b"\x1b[37;49m\r\n")
RESTORE = b"\x1b[0m\x1b[23;0t"
END = b"\x1b[37;49m\r\nDone\r\n"


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def little_memory():
    no_core_dumps()
    resource.setrlimit(resource.RLIMIT_AS, (512 * 1024 * 1024,) * 2)


def sanitized(program):
    with open(program, "rb") as binary:
        contents = binary.read()
    return b"__asan_init" in contents or b"__tsan_init" in contents


def full_terminal(env, conventions):
    """`env` (or this process's environment) as a terminal that takes every
    sequence, whatever the environment this test runs in says, then with
    the variables `conventions` sets."""
    env = dict(os.environ if env is None else env)
    env.pop("NO_COLOR", None)
    if env.get("TERM") == "dumb":
        env["TERM"] = "xterm"
    env.update(conventions or {})
    return env


class TerminalRun:
    """warblet with a pseudo-terminal as its standard output."""

    def __init__(self, args, env=None, preexec=no_core_dumps,
                 conventions=None):
        env = full_terminal(env, conventions)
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
               BANNER + b"\x1b[94;49mNo file specified\r\n" + END + RESTORE, 0)
        expect("inert file name", locked,
               BANNER + b'Open file "evil^[]2;owned^G<U+009B>2J'
               b'\xef\xbf\xbd.txt" ..\x1b[91;49m FAIL\r\n' + END + RESTORE, 0)

        # A whole run shows the stages in light grey, " OK" in light green
        # and the tempo line in dark grey.
        tune = os.path.join(tmp, "tune.txt")
        with open(tune, "wb") as f:
            f.write(b"16C2")
        whole = TerminalRun([tune], dict(os.environ, SDL_AUDIODRIVER="dummy"))
        whole.finish()
        head = (BANNER + b'Open file "tune.txt" ..\x1b[92;49m OK\r\n'
                b"\x1b[37;49mRead data ..\x1b[92;49m OK\r\n"
                b"\x1b[90;49m  !File doesn't have tempo setting\r\n"
                b"\x1b[37;49mProcessing data ..\x1b[92;49m OK\r\n"
                b"\x1b[37;49mInit sound ..")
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
               BANNER + b"\x1b[94;49mNo file specified\r\n" + END + RESTORE,
               -number)

    check_conventions(failures)

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


SEQUENCE = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]|\x1b\][^\x07]*\x07")
SGR = re.compile(rb"\x1b\[[0-9;]*m")


def visible(output):
    """What a reader sees: the output without its escape sequences."""
    return SEQUENCE.sub(b"", output)


def check_conventions(failures):
    """NO_COLOR drops every colour sequence (the title may stay), TERM=dumb
    every escape sequence; the visible text stays the same, from the banner
    and the wrong notes to the time line, and so does an early end."""
    with tempfile.TemporaryDirectory() as tmp:
        tune = os.path.join(tmp, "tune.txt")
        with open(tune, "wb") as f:
            f.write(b"TEMPO=240 16C2 4H")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        for args in ([tune], []):
            full = TerminalRun(args, env).finish()
            colourless = TerminalRun(args, env,
                                     conventions={"NO_COLOR": "1"}).finish()
            dumb = TerminalRun(args, env,
                               conventions={"TERM": "dumb"}).finish()
            name = "conventions %r" % args
            if SGR.search(full.output) is None:
                failures.append("%s: no colours at all %r" % (
                    name, full.output))
            if SGR.search(colourless.output) is not None:
                failures.append("%s: NO_COLOR shows colours %r" % (
                    name, colourless.output))
            if b"\x1b" in dumb.output:
                failures.append("%s: TERM=dumb gets sequences %r" % (
                    name, dumb.output))
            for label, run in (("NO_COLOR", colourless), ("TERM=dumb", dumb)):
                if visible(run.output) != visible(full.output):
                    failures.append("%s: %s shows %r instead of %r" % (
                        name, label, visible(run.output),
                        visible(full.output)))
                if run.returncode != 0:
                    failures.append("%s: %s exit %d" % (
                        name, label, run.returncode))
            if b"Wrong note '4H'" not in visible(full.output) and args:
                failures.append("%s: %r" % (name, full.output))


if __name__ == "__main__":
    sys.exit(main())

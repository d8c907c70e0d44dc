"""warblet with its output in a pipe: the exact UTF-16 LE bytes of every
early-exit path, exit code 0, and the pause of more than 2000 ms after Done.

The pause is timed by strace, from the player's own last write to its end
(the write's stop comes before the pause, the end's report after it): a
reader of the pipe, late to read Done on a busy machine, measured a pause
shorter than it was. Without strace the reader times it."""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from tracing import traced_command, traced_environment  # noqa: E402

WARBLET = os.environ["WARBLET"]
BANNER = "@ https://ferrovane.example\r\n\r\n"
END = "\r\nDone\r\n"
NO_FILE = BANNER + "No file specified\r\n" + END


def utf16(text):
    return text.encode("utf-16-le")


WRITE_ENTRY = re.compile(r"^\d+\s+(\d+\.\d+) write\(1, ")
EXITED = re.compile(r"^\d+\s+(\d+\.\d+) \+\+\+ exited with ")


def traced_pause(log_path):
    """Seconds from the entry of the last write to standard output to the
    end of the process, from strace's log; None without either."""
    last_write = ended = None
    with open(log_path) as log:
        for line in log:
            write, exited = WRITE_ENTRY.match(line), EXITED.match(line)
            if write:
                last_write = float(write.group(1))
            if exited:
                ended = max(ended or 0.0, float(exited.group(1)))
    if last_write is None or ended is None:
        return None
    return ended - last_write


class Run:
    """One run of warblet, read as it writes, with the time Done arrived;
    under strace when `traced` (a log's path) is given."""

    def __init__(self, args, env=None, traced=None):
        self.args = args
        self.traced = traced
        command = [WARBLET] + args
        if traced:
            command = traced_command(traced, command)
            env = traced_environment(env)
        self.process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, env=env)
        self.output = b""
        self.done_at = None
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            self.output += chunk
            if self.done_at is None and self.output.endswith(utf16(END)):
                self.done_at = time.monotonic()

    def finish(self):
        self.returncode = self.process.wait(timeout=120)
        self.ended_at = time.monotonic()
        self.reader.join()
        return self

    def pause(self):
        """The pause after Done in seconds, or None when Done never came."""
        if self.done_at is None:
            return None
        if self.traced:
            return traced_pause(self.traced)
        return self.ended_at - self.done_at


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        with open(path("empty.txt"), "wb"):
            pass
        for name in ("tune.txt", "locked.txt", "read-only.txt"):
            with open(path(name), "wb") as tune:
                tune.write(b"4C2 8D2")
        os.chmod(path("read-only.txt"), 0o444)
        os.mkdir(path("tunes"))

        holder = os.open(path("locked.txt"), os.O_RDONLY)
        fcntl.flock(holder, fcntl.LOCK_EX)

        def open_fail(name):
            return BANNER + 'Open file "%s" .. FAIL\r\n' % name + END

        cases = [
            ("no argument", [], NO_FILE),
            ("empty argument", [""], NO_FILE),
            ("path names nothing", [path("missing.txt")], NO_FILE),
            ("further arguments change nothing",
             [path("missing.txt"), path("tune.txt")], NO_FILE),
            ("directory", [path("tunes")], NO_FILE),
            ("directory with a separator", [path("tunes") + "/"], NO_FILE),
            ("root", ["/"], NO_FILE),
            ("file of 0 bytes", [path("empty.txt")], NO_FILE),
            ("file locked by another process", [path("locked.txt")],
             open_fail("locked.txt")),
            ("separator after a file name", [path("tune.txt") + "/"],
             open_fail("")),
        ]

        traced = shutil.which("strace") is not None
        if not traced:
            print("no strace: the pause after Done is timed by its reader")
        runs = [(name, Run(args, traced=path("run%d.strace" % number)
                           if traced else None), expected)
                for number, (name, args, expected) in enumerate(cases)]
        for name, run, expected in runs:
            run.finish()
            if run.output != utf16(expected):
                failures.append("%s: output %r, expected %r" % (
                    name, run.output, utf16(expected)))
            if run.returncode != 0:
                failures.append("%s: exit code %d" % (name, run.returncode))
            pause = run.pause()
            if pause is None or pause <= 2.0:
                failures.append("%s: did not pause 2000 ms after Done (%s)"
                                % (name, "no Done" if pause is None else
                                   "%.0f ms" % (pause * 1000)))
        pauses = [run.pause() for _, run, _ in runs]
        print("pauses after Done: %s ms" % ", ".join(
            "-" if pause is None else "%.0f" % (pause * 1000)
            for pause in pauses))
        os.close(holder)

        # The file still is not there: nothing was created by the open.
        if os.path.exists(path("missing.txt")):
            failures.append("the open created missing.txt")

        # A whole run: stage by stage; the sound may or may not be there.
        # The tune is read-only: it is only read, so it plays all the same.
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        run = Run([path("read-only.txt")], env).finish()
        text = run.output.decode("utf-16-le")
        head = (BANNER + 'Open file "read-only.txt" .. OK\r\n'
                "Read data .. OK\r\n"
                "  !File doesn't have tempo setting\r\n"
                "Processing data .. OK\r\nInit sound .. ")
        if not text.startswith(head) or not text.endswith("\r\n" + END):
            failures.append("whole run: %r" % text)
        if run.returncode != 0:
            failures.append("whole run: exit code %d" % run.returncode)

        # With standard output closed, the tune file must not take its place
        # and receive the console's lines.
        closed = subprocess.run(
            [WARBLET, path("tune.txt")], stdin=subprocess.DEVNULL,
            preexec_fn=lambda: os.close(1), timeout=120)
        with open(path("tune.txt"), "rb") as tune:
            if tune.read() != b"4C2 8D2":
                failures.append("stdout closed: the tune file was written")
        if closed.returncode != 0:
            failures.append("stdout closed: exit code %d" % closed.returncode)

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

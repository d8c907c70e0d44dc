"""What the Windows whole-program tests share: running the Windows programs
under wine (scripts/wine-exec, in the prefix and server that
scripts/wine-session set up), exact command lines through the test helper,
Windows names for Linux paths, and the Linux programs to compare with."""

import hashlib
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "integration", "support"))
from checks import read, write  # noqa: E402,F401 (for the scripts)

SOURCE_DIR = os.environ["SOURCE_DIR"]
WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ["WARBLET_WAV"]
HELPER = os.environ["WARBLET_TEST_HELPER"]
LINUX_BUILD = os.environ.get("WARBLET_LINUX_BUILD", "")
WINE_EXEC = os.path.join(SOURCE_DIR, "scripts", "wine-exec")

BANNER = "@ https://ferrovane.example\r\n\r\n"

# Tunes of every kind the reading knows, beside the examples and the fuzz
# corpus.
TEST_TUNES = {
    "overview.txt": b"TEMPO=120\r\n4C2 8D2\r\n",
    "no-tempo.txt": b"8C 8E 8G 4.C2 16- 32#F3",
    "wrong-notes.txt": b"TEMPO=200 4C 4H 0C 4Bb C 8D",
    "too-long.txt": b"TEMPO=1 " + b"1C " * 300,
    "utf16.txt": b"\xff\xfe" + "TEMPO=90 4\u00e9 4E2".encode("utf-16-le"),
    "utf8.txt": b"\xef\xbb\xbftempo = $78 4c2 \xe2\x99\xaa",
    "single-byte.txt": b"TEMPO=%1111000 4C \x80\x9f\xff 8D",
    "escape.txt": b"TEMPO=100 4C \x1b[31m \xc2\x9b2J 8D",
}
END = "\r\nDone\r\n"


def utf16(text):
    return text.encode("utf-16-le")


def windows_path(path):
    """The name wine gives a Linux path: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def linux_program(name):
    """A Linux program of WARBLET_LINUX_BUILD, or None when there is none."""
    path = os.path.join(LINUX_BUILD, name) if LINUX_BUILD else ""
    return path if path and os.access(path, os.X_OK) else None


def linux_tools(checks):
    """The Linux warblet-wav and warblet-convert that the Windows tools are
    compared with; the script ends with a failure when either is missing."""
    linux_wav = linux_program("warblet-wav")
    linux_convert = linux_program("warblet-convert")
    if not checks.check(linux_wav is not None and linux_convert is not None,
                        "no Linux warblet-wav and warblet-convert in "
                        "WARBLET_LINUX_BUILD"):
        checks.exit()
    return linux_wav, linux_convert


def wine_command(program, *args):
    return [WINE_EXEC, program] + list(args)


def exact_command(command_line):
    """Runs a Windows program on exactly `command_line` (program name
    included), through the helper, so that wine's own quoting of argv
    plays no part."""
    encoded = "".join("%04x" % unit for unit in
                      memoryview(command_line.encode("utf-16-le")).cast("H"))
    return wine_command(HELPER, "run", encoded)


def sound_free_env():
    """No sound server to be found, whatever the machine runs."""
    env = dict(os.environ)
    env["PULSE_SERVER"] = "unix:/nonexistent/warblet-no-server"
    env["WARBLET_WINE_DLL_OVERRIDES"] = "winedbg.exe=d;winealsa.drv=d"
    return env


class Run:
    """One run of a program, read as it writes, each chunk with the time it
    arrived."""

    def __init__(self, command, env=None, stdin=subprocess.DEVNULL,
                 digest=False):
        self.command = command
        # With `digest`, the output is not kept: only its hash, its length
        # and its first bytes (for an image of up to 4 GiB).
        self.digest = hashlib.sha256() if digest else None
        self.output_length = 0
        self.head = b""
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(command, stdin=stdin,
                                        stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.chunks = []
        self.error = b""
        self.reader = threading.Thread(target=self._read)
        self.reader.start()
        self.error_reader = threading.Thread(target=self._read_error)
        self.error_reader.start()
        self.ended_at = None
        self.waiter = threading.Thread(target=self._wait)
        self.waiter.start()

    def _wait(self):
        self.process.wait()
        self.ended_at = time.monotonic()

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                break
            if self.digest is None:
                self.chunks.append((time.monotonic(), chunk))
                continue
            self.digest.update(chunk)
            self.output_length += len(chunk)
            if len(self.head) < 16:
                self.head = (self.head + chunk)[:16]

    def _read_error(self):
        self.error = self.process.stderr.read()

    @property
    def output(self):
        return b"".join(chunk for _, chunk in self.chunks)

    def arrival(self, data):
        """When the output first held `data`; None if it never did."""
        seen = b""
        for at, chunk in self.chunks:
            seen += chunk
            if data in seen:
                return at
        return None

    def finish(self, timeout=120):
        self.waiter.join(timeout)
        if self.waiter.is_alive():
            self.process.kill()
            self.waiter.join()
        self.returncode = self.process.returncode
        self.reader.join()
        self.error_reader.join()
        return self


def run_all(commands, parallel=8, digest=False):
    """Runs (command, env) pairs, or (command, env, stdin path) triples,
    `parallel` at a time; the finished Runs in the same order (each keeping
    only a digest of its output, with `digest`)."""
    runs = [None] * len(commands)
    next_index = 0
    active = []
    while next_index < len(commands) or active:
        while next_index < len(commands) and len(active) < parallel:
            command, env, *stdin = commands[next_index]
            if stdin:
                with open(stdin[0], "rb") as source:
                    runs[next_index] = Run(command, env=env, stdin=source,
                                           digest=digest)
            else:
                runs[next_index] = Run(command, env=env, digest=digest)
            active.append(runs[next_index])
            next_index += 1
        active[0].finish()
        active.pop(0)
    return runs


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL: " + message)
        return condition

    def exit(self):
        if not self.failures:
            print("OK")
        raise SystemExit(1 if self.failures else 0)

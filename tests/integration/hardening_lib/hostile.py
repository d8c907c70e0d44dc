"""Shared pieces of the robustness tests: running the built programs with
their standard streams wired as a case needs, with a time limit, and
learning how they ended, how long they took and the most memory they held.
"""

import concurrent.futures
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
LINE_END = "\r\n".encode("utf-16-le")
PAUSE_S = 2.0  # the final pause lasts more than 2000 ms

failures = []
skips = []

# The exit code of a script that skipped a case and failed none; ctest
# shows it as a skip (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIP_EXIT_CODE = 77


def skip(reason):
    """Notes a case that cannot run here; the script then ends as skipped
    unless a check failed."""
    skips.append(reason)
    print("SKIP: " + reason, flush=True)


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def run_in_own_directories(tests, directory):
    """Runs every test at once, each given a directory of its own named after
    it inside `directory`; returns when all have ended."""
    with concurrent.futures.ThreadPoolExecutor(len(tests)) as pool:
        futures = []
        for test in tests:
            place = os.path.join(directory, test.__name__)
            os.mkdir(place)
            futures.append(pool.submit(test, place))
        for future in futures:
            future.result()


def finish():
    """Ends the script: 1 when a check failed, else SKIP_EXIT_CODE when a
    case was skipped, else 0."""
    print("%d failure(s), %d skipped case(s)" % (len(failures), len(skips)))
    sys.exit(1 if failures else SKIP_EXIT_CODE if skips else 0)


def sanitized(program):
    """True for a build with a sanitizer, whose memory use is not the
    program's own."""
    with open(program, "rb") as f:
        image = f.read()
    return any(name in image for name in (b"__asan_init", b"__tsan_init"))


# A sound server that is not there, so that the player falls back to SDL at
# once whatever server the machine runs.
NO_PULSE_SERVER = "unix:/nonexistent/warblet-no-server"


def audio_env(driver):
    """The environment with no sound server and SDL's audio driver chosen:
    "dummy" plays into nothing, an unknown name makes "Init sound .."
    fail."""
    env = dict(os.environ)
    for name in ("SDL_AUDIODRIVER", "AUDIODEV", "SDL_DISKAUDIOFILE"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = driver
    env["PULSE_SERVER"] = NO_PULSE_SERVER
    return env


NO_AUDIO = "warblet-no-such-driver"


class Outcome:
    def __init__(self, returncode, stdout, stderr, seconds, max_rss_kib):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.max_rss_kib = max_rss_kib

    def lines(self):
        """The redirected console output (UTF-16 LE, CR LF) as lines."""
        return redirected_lines(self.stdout)

    def describe(self):
        return "exit %s after %.1f s, %d KiB, stderr %r" % (
            self.returncode, self.seconds, self.max_rss_kib,
            self.stderr[-2000:])


def redirected_lines(data):
    text = bytes(data).decode("utf-16-le", "surrogatepass")
    lines = text.split("\r\n")
    return lines[:-1] if lines and lines[-1] == "" else lines


# The peak memory of a child counts the memory of whatever it was forked
# from, so a large test process would inflate it: GNU time, small itself,
# starts the program and reports its peak.
GNU_TIME = "/usr/bin/time"


def run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        env=None, timeout=60, preexec_fn=None, on_start=None):
    """Runs `argv` to its end and returns its Outcome. stdout may be PIPE,
    None (inherit), a file descriptor or a file object; stderr is always
    collected. `on_start(process, received)` runs in a thread of its own
    while the program runs, with the bytes received so far on stdout; the
    process is then the program itself, and its peak memory is not
    measured. A program that outlives `timeout` is killed and reported."""
    if on_start is None:
        with tempfile.NamedTemporaryFile("r") as report:
            os.chmod(report.name, 0o666)  # for a child that drops privileges
            outcome = _run([GNU_TIME, "-f", "%M", "-o", report.name] + argv,
                           stdin, stdout, env, timeout, preexec_fn, None)
            _apply_time_report(outcome, report.read().splitlines())
            return outcome
    return _run(argv, stdin, stdout, env, timeout, preexec_fn, on_start)


def _apply_time_report(outcome, report):
    if not report:
        return
    outcome.max_rss_kib = int(report[-1])
    for line in report[:-1]:
        match = re.match(r"Command terminated by signal (\d+)", line)
        if match:
            outcome.returncode = -int(match.group(1))


def _run(argv, stdin, stdout, env, timeout, preexec_fn, on_start):
    start = time.monotonic()
    process = subprocess.Popen(argv, stdin=stdin, stdout=stdout,
                               stderr=subprocess.PIPE, env=env,
                               preexec_fn=preexec_fn)
    received = bytearray()
    errors = bytearray()
    readers = [threading.Thread(target=_drain,
                                args=(process.stderr, errors))]
    if process.stdout is not None:
        readers.append(threading.Thread(target=_drain,
                                        args=(process.stdout, received)))
    if on_start is not None:
        readers.append(threading.Thread(target=on_start,
                                        args=(process, received)))
    for reader in readers:
        reader.daemon = True
        reader.start()
    timer = threading.Timer(timeout, _kill_overdue, args=(process,))
    timer.start()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join(timeout)
    if seconds >= timeout:
        check(False, "%r did not end within %d s" % (argv, timeout))
    return Outcome(process.returncode, bytes(received),
                   errors.decode("utf-8", "replace"), seconds,
                   usage.ru_maxrss)


def _drain(stream, into):
    while True:
        chunk = stream.read1(65536) if hasattr(stream, "read1") else \
            stream.read(65536)
        if not chunk:
            return
        into.extend(chunk)


def _kill_overdue(process):
    try:
        process.kill()
    except ProcessLookupError:
        pass


def wait_for(received, marker, timeout=30):
    """Waits until `marker` has arrived in `received`."""
    deadline = time.monotonic() + timeout
    while marker not in received:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


class TerminalRun:
    """A program with a pseudo-terminal as its standard output (and input);
    standard error is collected apart. The bytes are kept exactly as written
    (no output processing on the terminal)."""

    def __init__(self, argv, env=None):
        # A terminal that takes every sequence, whatever the environment
        # this test runs in says (NO_COLOR, TERM=dumb).
        env = dict(os.environ if env is None else env)
        env.pop("NO_COLOR", None)
        if env.get("TERM") == "dumb":
            env["TERM"] = "xterm"
        master, slave = os.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.master = master
        self.start = time.monotonic()
        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave,
                                        stderr=subprocess.PIPE, env=env)
        os.close(slave)
        self._output = bytearray()
        self.errors = bytearray()
        self.error_reader = threading.Thread(
            target=_drain, args=(self.process.stderr, self.errors))
        self.error_reader.start()

    @property
    def output(self):
        return bytes(self._output)

    def read_until(self, marker, timeout=30):
        deadline = time.monotonic() + timeout
        while marker not in self._output and time.monotonic() < deadline:
            if not self._read_some(0.1):
                break
        return marker in self._output

    def _read_some(self, wait):
        ready, _, _ = select.select([self.master], [], [], wait)
        if not ready:
            return True
        try:
            chunk = os.read(self.master, 1 << 20)
        except OSError:  # the program's side is closed
            return False
        self._output += chunk
        return bool(chunk)

    def finish(self, timeout=60):
        deadline = time.monotonic() + timeout
        while self._read_some(0.1) or self.process.poll() is None:
            if time.monotonic() > deadline and self.process.poll() is None:
                self.process.kill()
                check(False, "terminal run did not end within %d s" %
                      timeout)
        self.returncode = self.process.wait()
        self.seconds = time.monotonic() - self.start
        self.error_reader.join()
        os.close(self.master)
        return self


# The sequences the console itself writes on a terminal: colours, the title
# (pushed, set, popped) and the attribute reset.
OWN_SEQUENCE = re.compile(
    rb"\x1b\[[0-9;]*[mt]|\x1b\]2;Warblet by Ferrovane\x07")


def foreign_controls(output):
    """Every control character (C0 but CR and LF, DEL, C1 in UTF-8) left on
    a terminal's bytes once the console's own sequences are taken out."""
    rest = OWN_SEQUENCE.sub(b"", output)
    found = [b for b in re.findall(rb"[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]",
                                   rest)]
    found += re.findall(rb"\xc2[\x80-\x9f]", rest)
    return found

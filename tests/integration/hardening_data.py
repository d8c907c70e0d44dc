"""Nothing loses or litters the user's data.

- A read that fails (EIO, injected by strace into the tune's first or a
  later read) is no end of the file: warblet-wav exits 1 with the reason and
  leaves OUT as it was; the player shows "Read data .. FAIL", "Done" and
  exits 0 without playing any of the tune.
- OUT naming the tune (its path, a symbolic link, a hard link, /dev/fd/N,
  standard output appended to it, or the tune redirected to standard input
  as TUNE "-", of warblet-wav and warblet-convert): refused, exit 1, the
  tune unchanged.
- A catchable signal or SIGKILL while a large OUT is being written leaves
  OUT as it was and nothing beside it. The write is held by strace at the
  fsync of the temporary file that holds the whole image, and the signal is
  sent only once the process is seen there; the fallback for file systems
  without unnamed files is reached by failing the O_TMPFILE open. There
  SIGKILL cannot be cleaned up after, and is not tried.
- OUT is placed only once its whole image is synced, and the folder is
  synced after it: the order of the process's syncs and of the link or
  rename that puts OUT in place, as strace sees them.
- A sync that fails (EIO injected into every fsync, or into the background
  fdatasync, of every thread) fails the run: exit 1 with the reason, OUT as
  it was and nothing beside it; so does a write that fails part of the way
  through the image (a file size limit, as a volume that fills up).
- A 100 GB sparse file holding a short tune converts in little memory, to
  WAV and to RTTTL.
- Failures name the path and the system's reason.

Every program runs with a time limit; the only processes signalled are the
ones a case started, by their ids."""

import os
import platform
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

for place in ("hardening_lib", os.path.join("..", "hardening_lib")):
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), place))
from hostile import (NO_AUDIO, WARBLET, WARBLET_WAV, audio_env, check,  # noqa
                     finish, redirected_lines, run, run_in_own_directories,
                     sanitized, skip)

WARBLET_CONVERT = os.environ.get("WARBLET_CONVERT", "")
TIMEOUT_S = 60
SKIP = 77
# A held fsync lasts this long; a case signals within milliseconds of it.
HOLD_US = 8000000
# Whole notes at tempo 60 last 4 s: 100 of them make an 18 MB image.
LARGE_TUNE = b"TEMPO=60 " + b"1C " * 100
LONG_TEXT = b"TEMPO=240 " + b"16C2 " * 20000  # two reads of 64 KiB
# fsync's number, as /proc/PID/syscall shows it.
FSYNC_NUMBERS = {"x86_64": 74, "aarch64": 82}


def environment():
    """The environment of a traced run: a sanitizer's leak check would
    need ptrace itself, which strace holds; a player that got as far as
    "Init sound .." would fail there instead of playing a long tune."""
    env = audio_env(NO_AUDIO)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def trace_log(argv, syscalls, directory):
    """Runs `argv` under strace and returns its log's lines."""
    log = os.path.join(directory, "strace.log")
    subprocess.run(["strace", "-o", log, "-e", "trace=" + syscalls,
                    "-e", "signal=none", "--"] + argv,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=environment(), timeout=TIMEOUT_S)
    with open(log) as f:
        lines = f.read().splitlines()
    os.remove(log)
    return lines


def tune_reads(argv, tune, directory):
    """The numbers, among all of the process's reads, of the reads of the
    tune's descriptor, found from a traced run of the same command."""
    lines = trace_log(argv, "openat,read", directory)
    descriptor = None
    reads = 0
    found = []
    for line in lines:
        if line.startswith("openat(") and '"%s"' % tune in line:
            match = re.search(r"= (\d+)$", line)
            descriptor = int(match.group(1)) if match else None
        elif line.startswith("read("):
            reads += 1
            if descriptor is not None and \
                    line.startswith("read(%d," % descriptor):
                found.append(reads)
    return found


def with_read_error(argv, when):
    return ["strace", "-o", "/dev/null", "-e", "trace=read", "-e",
            "inject=read:error=EIO:when=%d" % when, "--"] + argv


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test_read_errors(directory):
    tune = os.path.join(directory, "tune.txt")
    out = os.path.join(directory, "out.wav")
    write(tune, LONG_TEXT)
    convert = [WARBLET_WAV, tune, out]
    reads = tune_reads(convert, tune, directory)  # writes OUT
    if not check(len(reads) >= 2, "warblet-wav's tune reads: %r" % reads):
        return
    write(out, b"old image")
    for name, when in (("first", reads[0]), ("second", reads[1])):
        outcome = run(with_read_error(convert, when), env=environment(),
                      timeout=TIMEOUT_S)
        check(outcome.returncode == 1, "warblet-wav, %s read: %s" % (
            name, outcome.describe()))
        check('cannot read "%s": Input/output error' % tune in
              outcome.stderr, "warblet-wav, %s read: %r" % (
                  name, outcome.stderr))
        check(read(out) == b"old image", "warblet-wav, %s read: OUT "
              "changed" % name)
    check(sorted(os.listdir(directory)) == ["out.wav", "tune.txt"],
          "read errors left %r" % os.listdir(directory))

    play = [WARBLET, tune]
    reads = tune_reads(play, tune, directory)
    if not check(len(reads) >= 2, "the player's tune reads: %r" % reads):
        return
    for name, when in (("first", reads[0]), ("second", reads[1])):
        outcome = run(with_read_error(play, when), timeout=TIMEOUT_S,
                      env=environment())
        lines = redirected_lines(outcome.stdout)
        check(outcome.returncode == 0 and lines[-4:] == [
            'Open file "tune.txt" .. OK', "Read data .. FAIL", "", "Done"],
            "player, %s read: %r, %s" % (name, lines, outcome.describe()))
    check(read(tune) == LONG_TEXT, "the player changed the tune")


def test_out_is_the_tune(directory):
    tune = os.path.join(directory, "tune.txt")
    write(tune, b"TEMPO=240 16C2")
    os.symlink("tune.txt", os.path.join(directory, "link.txt"))
    os.link(tune, os.path.join(directory, "hard.txt"))
    before = sorted(os.listdir(directory))
    fd = os.open(tune, os.O_RDONLY)
    cases = [("same path", tune, {}),
             ("symbolic link", os.path.join(directory, "link.txt"), {}),
             ("hard link", os.path.join(directory, "hard.txt"), {}),
             ("/dev/fd/N", "/dev/fd/%d" % fd, {"pass_fds": (fd,)})]
    for name, out, options in cases:
        outcome = subprocess.run([WARBLET_WAV, tune, out],
                                 capture_output=True, timeout=TIMEOUT_S,
                                 **options)
        check(outcome.returncode == 1 and b"it is the tune" in
              outcome.stderr, "%s: exit %d, %r" % (
                  name, outcome.returncode, outcome.stderr))
    os.close(fd)
    with open(tune, "ab") as appended:
        outcome = subprocess.run([WARBLET_WAV, tune, "-"], stdout=appended,
                                 stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    check(outcome.returncode == 1 and b"cannot write standard output: it "
          b"is the tune" in outcome.stderr, "standard output appended to "
          "the tune: exit %d, %r" % (outcome.returncode, outcome.stderr))
    check(read(tune) == b"TEMPO=240 16C2", "the tune changed")

    # The tune redirected to standard input is the tune as well: OUT naming
    # it, or standard output opened on it without truncation (1<>).
    programs = [("warblet-wav", WARBLET_WAV, b"it is the tune on standard "
                 b"input itself")]
    if WARBLET_CONVERT:
        programs.append(("warblet-convert", WARBLET_CONVERT,
                         b"it is IN on standard input itself"))
    for program, path, says in programs:
        for out in (tune, os.path.join(directory, "link.txt"), "-"):
            write(tune, b"TEMPO=240 16C2")
            with open(tune, "rb") as source, open(tune, "r+b") as same:
                outcome = subprocess.run(
                    [path, "-", out], stdin=source,
                    stdout=same if out == "-" else subprocess.DEVNULL,
                    stderr=subprocess.PIPE, timeout=TIMEOUT_S)
            check(outcome.returncode == 1 and says in outcome.stderr,
                  "%s - %s < tune: exit %d, %r" % (
                      program, out, outcome.returncode, outcome.stderr))
            check(read(tune) == b"TEMPO=240 16C2", "%s - %s < tune: the "
                  "tune changed to %r" % (program, out, read(tune)[:24]))
        # Standard input from another file is fine.
        other = os.path.join(directory, "other.out")
        with open(tune, "rb") as source:
            outcome = subprocess.run([path, "-", other], stdin=source,
                                     capture_output=True, timeout=TIMEOUT_S)
        check(outcome.returncode == 0, "%s - other < tune: exit %d, %r" % (
            program, outcome.returncode, outcome.stderr))
        os.remove(other)
    check(sorted(os.listdir(directory)) == before,
          "left %r" % os.listdir(directory))


def traced_program(tracer, program):
    """The id of the child of process `tracer` that runs `program` (strace
    starts short-lived children of its own first), once it runs it."""
    path = "/proc/%d/task/%d/children" % (tracer, tracer)
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                children = [int(child) for child in f.read().split()]
        except OSError:
            return None
        for child in children:
            try:
                with open("/proc/%d/cmdline" % child, "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if argv[0] == os.fsencode(program):
                return child
        time.sleep(0.002)
    return None


def complete_temporary(pid, directory, size):
    """Waits until process `pid` holds a file open in `directory` (the
    tune aside) that has `size` bytes: the whole image, before its commit.
    Returns the name it has there ("" for an unnamed file), or None."""
    deadline = time.monotonic() + TIMEOUT_S
    descriptors = "/proc/%d/fd" % pid
    while time.monotonic() < deadline:
        try:
            entries = os.listdir(descriptors)
        except OSError:
            return None
        for entry in entries:
            link = os.path.join(descriptors, entry)
            try:
                target = os.readlink(link)
                held = os.stat(link).st_size
            except OSError:
                continue
            if not target.startswith(directory + "/") or \
                    target.endswith("/tune.txt") or held != size:
                continue
            name = os.path.basename(target)
            return "" if target.endswith(" (deleted)") or \
                name.startswith("#") else name
        time.sleep(0.002)
    return None


def held_at_fsync(pid):
    """Waits until process `pid`'s main thread is in fsync and returns what
    the descriptor it syncs names; None when it never got there."""
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % pid) as f:
                fields = f.read().split()
            if fields and fields[0] == str(FSYNC_NUMBERS[platform.machine()]):
                return os.readlink("/proc/%d/fd/%d" % (pid, int(fields[1], 16)))
        except OSError:
            return None
        time.sleep(0.002)
    return None


def temporary_opens(convert, directory):
    """The numbers of the O_TMPFILE opens among the process's opens, from a
    run that writes OUT."""
    opens = [line for line in trace_log(convert, "openat", directory)
             if line.startswith("openat(")]
    return [i + 1 for i, line in enumerate(opens) if "O_TMPFILE" in line]


def interrupted(directory, number, named):
    tune = os.path.join(directory, "tune.txt")
    out = os.path.join(directory, "out.wav")
    write(tune, LARGE_TUNE)
    convert = [WARBLET_WAV, tune, out]
    inject = ["-e", "inject=fsync:delay_enter=%d:when=1" % HOLD_US]
    # A run that writes OUT: the image's size, and the number of the
    # O_TMPFILE open among the process's opens.
    unnamed = temporary_opens(convert, directory)
    size = os.path.getsize(out)
    if named:
        if not check(len(unnamed) == 1, "O_TMPFILE opens: %r" % unnamed):
            return
        inject += ["-e", "inject=openat:error=EOPNOTSUPP:when=%d" %
                   unnamed[0]]
    write(out, b"old image")
    before = sorted(os.listdir(directory))
    tracer = subprocess.Popen(
        ["strace", "-o", "/dev/null", "-e", "trace=openat,fsync"] + inject +
        ["--"] + convert, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, env=environment())
    what = "%s, %s temporary" % (signal.Signals(number).name,
                                 "named" if named else "unnamed")
    try:
        pid = traced_program(tracer.pid, WARBLET_WAV)
        name = complete_temporary(pid, directory, size) if pid else None
        if check(name is not None, "%s: no complete temporary seen" % what):
            check((name != "") == named and (name == "" or name.startswith(
                ".warblet-")), "%s: the temporary is %r" % (what, name))
            synced = held_at_fsync(pid)
            check(synced is not None and
                  os.path.dirname(synced) == directory and
                  synced != out and not synced.endswith("/tune.txt"),
                  "%s: held at the fsync of %r, not of the temporary" % (
                      what, synced))
            os.kill(pid, number)
        code = tracer.wait(TIMEOUT_S)
    finally:
        if tracer.poll() is None:
            tracer.kill()
            tracer.wait()
    check(code == -number, "%s: strace ended with %s" % (what, code))
    check(read(out) == b"old image", "%s: OUT changed" % what)
    check(sorted(os.listdir(directory)) == before,
          "%s: left %r" % (what, sorted(os.listdir(directory))))


def test_interrupted_writes(directory):
    if platform.machine() not in FSYNC_NUMBERS:
        skip("fsync's number on %s is not known here" % platform.machine())
        return
    cases = [(number, False) for number in
             (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL)]
    cases += [(number, True) for number in
              (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
    tests = []
    for number, named in cases:
        def case(place, number=number, named=named):
            interrupted(place, number, named)
        case.__name__ = "%s-%s" % (signal.Signals(number).name,
                                   "named" if named else "unnamed")
        tests.append(case)
    run_in_own_directories(tests, directory)


def placing_calls(directory, convert, inject, out):
    """The process's syncs and the links and renames that name OUT, in
    order, each as (call, what it acts on), from a traced run."""
    log = os.path.join(directory, "..", os.path.basename(directory) + ".log")
    subprocess.run(["strace", "-f", "-y", "-o", log, "-e",
                    "trace=openat,fsync,fdatasync,linkat,rename,renameat,"
                    "renameat2"] + inject + ["--"] + convert,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=environment(), timeout=TIMEOUT_S)
    with open(log) as f:
        lines = f.read().splitlines()
    os.remove(log)
    calls = []
    for line in lines:
        match = re.match(r"\d+ +(fsync|fdatasync)\(\d+<([^>]*)>", line)
        if match:
            calls.append((match.group(1), match.group(2)))
        elif re.match(r"\d+ +(linkat|rename)", line) and \
                line.endswith(" = 0") and '"%s"' % out in line:
            calls.append(("placed", "out.wav"))
    return calls


def test_sync_order(directory):
    tune = os.path.join(directory, "tune.txt")
    out = os.path.join(directory, "out.wav")
    write(tune, LARGE_TUNE)
    convert = [WARBLET_WAV, tune, out]
    unnamed = temporary_opens(convert, directory)
    if not check(len(unnamed) == 1, "O_TMPFILE opens: %r" % unnamed):
        return
    named = ["-e", "inject=openat:error=EOPNOTSUPP:when=%d" % unnamed[0]]
    for what, existing, inject in (("a new OUT", False, []),
                                   ("an OUT replaced", True, []),
                                   ("a named temporary", True, named)):
        if existing:
            write(out, b"old image")
        elif os.path.exists(out):
            os.remove(out)
        calls = placing_calls(directory, convert, inject, out)
        placed = [i for i, call in enumerate(calls) if call[0] == "placed"]
        if not check(len(placed) == 1, "%s: placed %r" % (what, calls)):
            continue
        before, after = calls[:placed[0]], calls[placed[0] + 1:]
        # The background syncs may still be under way beside the last one.
        check([name for call, name in before if call == "fsync" and
               os.path.dirname(name) == directory and
               not name.endswith("/out.wav")],
              "%s: no sync of the temporary before OUT is placed: %r" % (
                  what, calls))
        check(("fsync", directory) in after,
              "%s: no sync of the folder after OUT is placed: %r" % (
                  what, calls))


def file_size_limit(limit):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def storage_failure(directory, syscall, named):
    tune = os.path.join(directory, "tune.txt")
    out = os.path.join(directory, "out.wav")
    write(tune, LARGE_TUNE)
    convert = [WARBLET_WAV, tune, out]
    unnamed = temporary_opens(convert, directory)
    what = "%s failing, %s temporary" % (syscall,
                                         "named" if named else "unnamed")
    # The write fails past 5 MB, after the first background sync.
    inject = [] if syscall == "write" else \
        ["-e", "inject=%s:error=EIO" % syscall]
    reason = "File too large" if syscall == "write" else "Input/output error"
    if named:
        if not check(len(unnamed) == 1, "O_TMPFILE opens: %r" % unnamed):
            return
        inject += ["-e", "inject=openat:error=EOPNOTSUPP:when=%d" %
                   unnamed[0]]
    write(out, b"old image")
    before = sorted(os.listdir(directory))
    outcome = run(["strace", "-f", "-o", "/dev/null", "-e",
                   "trace=openat,fsync,fdatasync"] + inject + ["--"] +
                  convert, env=environment(), timeout=TIMEOUT_S,
                  preexec_fn=file_size_limit(5 * 10 ** 6)
                  if syscall == "write" else None)
    check(outcome.returncode == 1 and 'cannot write "%s": %s' % (
        out, reason) in outcome.stderr, "%s: %s" % (what, outcome.describe()))
    check(read(out) == b"old image", "%s: OUT changed" % what)
    check(sorted(os.listdir(directory)) == before,
          "%s: left %r" % (what, sorted(os.listdir(directory))))


def test_storage_failures(directory):
    tests = []
    for syscall, named in (("fsync", False), ("fsync", True),
                           ("fdatasync", False), ("write", False),
                           ("write", True)):
        def case(place, syscall=syscall, named=named):
            storage_failure(place, syscall, named)
        case.__name__ = "%s-%s" % (syscall, "named" if named else "unnamed")
        tests.append(case)
    run_in_own_directories(tests, directory)


def test_sparse_tune(directory):
    tune = os.path.join(directory, "sparse.txt")
    out = os.path.join(directory, "out.wav")
    write(tune, b"TEMPO=240 16C2 16D2")
    os.truncate(tune, 100 * 10 ** 9)
    outcome = run([WARBLET_WAV, tune, out], timeout=TIMEOUT_S)
    check(outcome.returncode == 0, "sparse: " + outcome.describe())
    if not sanitized(WARBLET_WAV):
        check(outcome.max_rss_kib < 64 * 1024, "sparse: " +
              outcome.describe())
    # warblet-convert reads the text as warblet-wav does: to its first NUL,
    # not the file's 100 GB.
    if WARBLET_CONVERT:
        converted = os.path.join(directory, "out.rtttl")
        outcome = run([WARBLET_CONVERT, tune, converted], timeout=TIMEOUT_S)
        check(outcome.returncode == 0 and outcome.stderr.endswith(
            "a NUL ends the text at byte 20 of 100000000000\n"),
            "sparse, warblet-convert: " + outcome.describe() + " " +
            outcome.stderr)
        with open(converted, "rb") as f:
            check(f.read() == b"sparse:d=16,o=5,b=240:c,d\n",
                  "sparse, warblet-convert wrote the wrong tune")
        if not sanitized(WARBLET_CONVERT):
            check(outcome.max_rss_kib < 64 * 1024,
                  "sparse, warblet-convert: " + outcome.describe())


def test_reasons(directory):
    tune = os.path.join(directory, "tune.txt")
    write(tune, b"TEMPO=240 16C2")
    cases = [(os.path.join(directory, "nodir", "out.wav"),
              "No such file or directory"),
             ("/dev/full", "No space left on device"),
             (directory, "Is a directory")]
    for out, reason in cases:
        outcome = subprocess.run([WARBLET_WAV, tune, out],
                                 capture_output=True, timeout=TIMEOUT_S)
        check(outcome.returncode == 1 and ('cannot write "%s": %s' % (
            out, reason)).encode() in outcome.stderr,
            "%s: exit %d, %r" % (out, outcome.returncode, outcome.stderr))
    # A TUNE that is no file of at least one byte: the system's reason, or
    # what it is instead.
    empty = os.path.join(directory, "empty.txt")
    write(empty, b"")
    os.mkfifo(os.path.join(directory, "fifo"))
    cases = [(os.path.join(directory, "missing.txt"),
              "No such file or directory", "No such file or directory"),
             (os.path.join(tune, "x"), "Not a directory", "Not a directory"),
             (directory, "it is a directory", "it is a directory"),
             (empty, "it is empty", None),
             ("/dev/null", "it is a device", "it is a device"),
             (os.path.join(directory, "fifo"), "it is a FIFO",
              "it is a FIFO")]
    for path, reason, convert_reason in cases:
        outcome = subprocess.run([WARBLET_WAV, path, "-"],
                                 capture_output=True, timeout=TIMEOUT_S)
        check(outcome.returncode == 1 and outcome.stderr == (
            'warblet-wav: cannot read "%s": %s\n' % (path, reason)).encode(),
            "warblet-wav %s: exit %d, %r" % (path, outcome.returncode,
                                             outcome.stderr))
        if WARBLET_CONVERT and convert_reason:
            outcome = subprocess.run([WARBLET_CONVERT, path, "-"],
                                     capture_output=True, timeout=TIMEOUT_S)
            check(outcome.returncode == 1 and outcome.stderr == (
                'warblet-convert: cannot read "%s": %s\n' % (
                    path, convert_reason)).encode(),
                "warblet-convert %s: exit %d, %r" % (
                    path, outcome.returncode, outcome.stderr))
    if os.geteuid() != 0:
        os.chmod(tune, 0)
        outcome = subprocess.run([WARBLET_WAV, tune, "-"],
                                 capture_output=True, timeout=TIMEOUT_S)
        check(outcome.returncode == 1 and ('cannot open "%s": Permission '
              'denied' % tune).encode() in outcome.stderr,
              "unreadable: %r" % outcome.stderr)


def main():
    if not WARBLET_WAV or shutil.which("strace") is None:
        print("skipped: needs warblet-wav and strace")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as directory:
        run_in_own_directories([test_read_errors, test_out_is_the_tune,
                                test_interrupted_writes, test_sync_order,
                                test_storage_failures,
                                test_sparse_tune,
                                test_reasons], directory)
    finish()


if __name__ == "__main__":
    main()

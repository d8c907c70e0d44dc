"""Hostile tune paths through the built programs, each with its defined
outcome, each run under a time limit so that nothing may block or read
without end:

- a name that is not valid UTF-8 still opens, shown with U+FFFD;
- a FIFO, /dev/zero, /dev/urandom, a symbolic link to a directory, to
  /dev/zero or in a loop, and a name with a trailing slash;
- a file deleted between the size test and the open (the open is held back
  by strace until the file is gone): the open fails and creates nothing, and
  no open of the run ever asks to create a file;
- a file another process holds locked fails the open; a file the user may
  read but not write plays through every stage (run as an ordinary user:
  privileges are dropped with setpriv when the test runs as root); either
  file is left exactly as it was.
"""

import concurrent.futures
import fcntl
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (NO_AUDIO, WARBLET, WARBLET_WAV, audio_env, check,  # noqa
                     finish, run, run_in_own_directories, skip, wait_for)

TUNE = b"TEMPO=240 16C2"
NO_FILE = "No file specified"
TIMEOUT_S = 30


def player(path, **options):
    return run([WARBLET, path], env=audio_env(NO_AUDIO), timeout=TIMEOUT_S,
               **options)


def after_banner(outcome):
    """The lines after the banner and its empty line, without the end."""
    lines = outcome.lines()
    check(lines[-2:] == ["", "Done"], "no end in %r" % lines)
    return lines[2:-2]


def snapshot(path):
    info = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), info.st_mtime_ns, stat.S_IMODE(info.st_mode)


def test_names_and_special_files(directory):
    tune = os.path.join(directory, "tune.txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    odd = os.path.join(directory.encode(), b"tune\xff\xfe\xc3.txt")
    with open(odd, "wb") as f:
        f.write(TUNE)
    fifo = os.path.join(directory, "fifo")
    os.mkfifo(fifo)
    links = {"to-dir": directory, "to-zero": "/dev/zero", "to-fifo": fifo,
             "loop": "loop", "to-tune": tune}
    for name, target in links.items():
        os.symlink(target, os.path.join(directory, name))

    # (path, lines after the banner)
    cases = [
        (odd, ['Open file "tune\ufffd\ufffd\ufffd.txt" .. OK',
               "Read data .. OK", "  Setting tempo to 240",
               "Processing data .. OK", "Init sound .. FAIL"]),
        (fifo, [NO_FILE]),
        ("/dev/zero", [NO_FILE]),
        ("/dev/urandom", [NO_FILE]),
        ("/proc/self/mem", [NO_FILE]),
        (os.path.join(directory, "to-dir"), [NO_FILE]),
        (os.path.join(directory, "to-dir") + "/", [NO_FILE]),
        (os.path.join(directory, "to-zero"), [NO_FILE]),
        (os.path.join(directory, "to-fifo"), [NO_FILE]),
        (os.path.join(directory, "loop"), [NO_FILE]),
        (os.path.join(directory, "to-tune"), ['Open file "to-tune" .. OK']),
        # The size question ignores the slash; the open does not.
        (tune + "/", ['Open file "" .. FAIL']),
    ]
    def one(case):
        path, expected = case
        outcome = player(path)
        check(outcome.returncode == 0, "%r: %s" % (path, outcome.describe()))
        shown = after_banner(outcome)
        check(shown[:len(expected)] == expected,
              "%r: %r, expected %r" % (path, shown, expected))
        out = os.path.join(directory, "%d.wav" % cases.index(case))
        converted = run([WARBLET_WAV, path, out], timeout=TIMEOUT_S)
        check(converted.returncode == (0 if "OK" in expected[0] else 1),
              "warblet-wav %r: %s" % (path, converted.describe()))

    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        list(pool.map(one, cases))


def strace_works():
    if shutil.which("strace") is None:
        return False
    probe = subprocess.run(["strace", "-o", "/dev/null", "true"],
                           capture_output=True)
    return probe.returncode == 0


def traced_env(driver):
    """LeakSanitizer cannot work under ptrace; the rest of ASan can."""
    env = audio_env(driver)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def test_deleted_before_the_open(directory):
    if not strace_works():
        skip("strace cannot trace here")
        return
    tune = os.path.join(directory, "vanishing.txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    log = os.path.join(directory, "trace")
    # Every open of the run is traced; the tune's own open waits 2 s on its
    # way in, and the file is deleted as soon as its open message is shown.
    argv = ["strace", "-f", "-o", log, "-e", "trace=open,openat,creat",
            "-e", "inject=openat:delay_enter=2000000:when=1",
            "-P", tune, WARBLET, tune]

    def delete_at_the_open(process, received):
        if wait_for(received, "Open file".encode("utf-16-le")):
            os.unlink(tune)

    outcome = run(argv, env=traced_env(NO_AUDIO), timeout=TIMEOUT_S,
                  on_start=delete_at_the_open)
    check(outcome.returncode == 0, "deleted: %s" % outcome.describe())
    shown = after_banner(outcome)
    check(shown == ['Open file "vanishing.txt" .. FAIL'], "deleted: %r" % shown)
    check(not os.path.exists(tune), "deleted: the open created the file")
    with open(log) as f:
        trace = f.read()
    check("ENOENT" in trace and "O_CREAT" not in trace and
          "creat(" not in trace, "deleted: trace %r" % trace)

    # No open of a whole run asks to create anything.
    with open(tune, "wb") as f:
        f.write(TUNE)
    whole = run(["strace", "-f", "-o", log, "-e", "trace=open,openat,creat",
                 WARBLET, tune], env=traced_env("dummy"), timeout=TIMEOUT_S)
    check(whole.returncode == 0, "whole run: %s" % whole.describe())
    with open(log) as f:
        creating = [line for line in f
                    if "O_CREAT" in line or "creat(" in line]
    check(not creating, "whole run creates: %r" % creating)


def test_lock_on_a_file_system_that_needs_write_access(directory):
    """Where flock() on a read-only descriptor answers EBADF (NFS emulates it
    with a byte-range write lock), the open asks for write access as well;
    there a read-only tune still fails, and another answer (the file is
    held) never leads to a second open. Every answer of flock() is injected
    by strace."""
    if not strace_works():
        skip("strace cannot trace here")
        return
    os.chmod(directory, 0o755)
    programs = os.path.join(directory, "bin")
    os.mkdir(programs)
    os.chmod(programs, 0o755)
    player_copy = shutil.copy(WARBLET, programs)
    cases = [("writable.txt", 0o666, "EBADF", "OK", 2),
             ("read-only.txt", 0o444, "EBADF", "FAIL", 2),
             ("held.txt", 0o666, "EAGAIN", "FAIL", 1)]
    for name, mode, answer, result, opens in cases:
        tune = os.path.join(directory, name)
        with open(tune, "wb") as f:
            f.write(TUNE)
        os.chmod(tune, mode)
        before = snapshot(tune)
        log = os.path.join(directory, name + ".trace")
        argv = ["strace", "-f", "-o", log, "-e", "trace=openat,flock",
                "-e", "inject=flock:error=%s:when=1" % answer, "-P", tune]
        outcome = run(argv + as_ordinary_user([player_copy, tune]),
                      env=traced_env(NO_AUDIO), timeout=TIMEOUT_S)
        shown = after_banner(outcome)
        check(shown[:1] == ['Open file "%s" .. %s' % (name, result)],
              "%s, flock %s: %r (%s)" % (name, answer, shown,
                                         outcome.describe()))
        with open(log) as f:
            tune_opens = [line for line in f if "openat(" in line]
        check(len(tune_opens) == opens and "O_RDONLY" in tune_opens[0] and
              all("O_RDWR" in line for line in tune_opens[1:]) and
              not any("O_CREAT" in line for line in tune_opens),
              "%s, flock %s: opens %r" % (name, answer, tune_opens))
        check(snapshot(tune) == before, "%s: the file changed" % name)


def test_locked(directory):
    tune = os.path.join(directory, "locked.txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    before = snapshot(tune)
    holder = os.open(tune, os.O_RDONLY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        outcome = player(tune)
        converted = run([WARBLET_WAV, tune, "-"], timeout=TIMEOUT_S)
    finally:
        os.close(holder)
    check(after_banner(outcome) == ['Open file "locked.txt" .. FAIL'],
          "locked: %r" % outcome.lines())
    # Converting only reads: another program's hold does not stop it.
    check(converted.returncode == 0 and converted.stdout[:4] == b"RIFF",
          "locked (warblet-wav): %s" % converted.describe())
    check(snapshot(tune) == before, "locked: the file changed")


# Drops every privilege for the command that follows: no root, no groups.
ORDINARY_USER = ["setpriv", "--reuid=65534", "--regid=65534",
                 "--clear-groups"]


def as_ordinary_user(argv):
    return (ORDINARY_USER if os.geteuid() == 0 else []) + argv


def test_read_only(directory):
    """Tunes the user may read but not write (the installed examples, a
    read-only medium, another user's file) play through every stage and are
    left exactly as they were; a lock held by another process still keeps
    the ordinary user out."""
    # Everything the ordinary user needs must be reachable by it.
    os.chmod(directory, 0o755)
    programs = os.path.join(directory, "bin")
    os.mkdir(programs)
    os.chmod(programs, 0o755)
    player_copy = shutil.copy(WARBLET, programs)
    wav_copy = shutil.copy(WARBLET_WAV, programs)
    every_stage = ["Read data .. OK", "  Setting tempo to 240",
                   "Processing data .. OK", "Init sound .. OK",
                   "Playing.. OK", "  Time: 00:00:01"]
    for name, mode in [("read-only.txt", 0o444), ("writable.txt", 0o666)]:
        tune = os.path.join(directory, name)
        with open(tune, "wb") as f:
            f.write(TUNE)
        os.chmod(tune, mode)
        before = snapshot(tune)
        outcome = run(as_ordinary_user([player_copy, tune]),
                      env=audio_env("dummy"), timeout=TIMEOUT_S)
        expected = ['Open file "%s" .. OK' % name] + every_stage
        check(after_banner(outcome) == expected,
              "%s: %r (%s)" % (name, outcome.lines(), outcome.describe()))
        converted = run(as_ordinary_user([wav_copy, tune, "-"]),
                        timeout=TIMEOUT_S)
        check(converted.returncode == 0 and converted.stdout[:4] == b"RIFF",
              "%s (warblet-wav): %s" % (name, converted.describe()))
        check(snapshot(tune) == before, "%s: the file changed" % name)

    tune = os.path.join(directory, "read-only.txt")
    before = snapshot(tune)
    holder = os.open(tune, os.O_RDONLY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        locked = run(as_ordinary_user([player_copy, tune]),
                     env=audio_env("dummy"), timeout=TIMEOUT_S)
    finally:
        os.close(holder)
    check(after_banner(locked) == ['Open file "read-only.txt" .. FAIL'],
          "read-only and locked: %r" % locked.lines())
    check(snapshot(tune) == before, "read-only and locked: the file changed")


def main():
    check(os.path.exists(WARBLET_WAV), "WARBLET_WAV names no program")
    tests = [test_names_and_special_files, test_deleted_before_the_open,
             test_lock_on_a_file_system_that_needs_write_access, test_locked,
             test_read_only]
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)  # the ordinary user's way in
        run_in_own_directories(tests, directory)
    finish()


if __name__ == "__main__":
    main()

"""The command-line conventions of warblet-wav and warblet-convert:

- -q and --quiet: nothing on standard error for a tune that converts (wrong
  notes, a random tempo and a text the reading cuts short included), the
  very output of a run without them, and only the error lines when the run
  fails;
- warblet-wav TUNE - with standard output a terminal (a pseudo-terminal
  here) refuses as gzip does: exit 2, a line saying how to redirect, and not
  a byte on the terminal; a pipe or a file takes the data as before;
- every informational answer (--help, -h, --version, and --list of a
  collection where a program has it) written into a full disk (/dev/full)
  fails with exit 1, as a write of the sound does, and succeeds into a
  pipe."""

import os
import pty
import select
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures  # noqa: E402

WARBLET_WAV = os.environ["WARBLET_WAV"]
WARBLET_CONVERT = os.environ.get("WARBLET_CONVERT", "")
TIMEOUT_S = 60
# A wrong note, a dotted quarter (two notes in RTTTL) and a NUL that ends
# the text early; and a random tempo.
CHATTY = b"TEMPO=90 4A 8Q 4.C2\0 8C"
RANDOM = b"TEMPO=-4 4A"
TOO_LONG = b"TEMPO=1" + b" 1A" * 300

def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)


def test_quiet(work):
    with open(os.path.join(work, "chatty.txt"), "wb") as f:
        f.write(CHATTY)
    with open(os.path.join(work, "long.txt"), "wb") as f:
        f.write(TOO_LONG)
    with open(os.path.join(work, "random.txt"), "wb") as f:
        f.write(RANDOM)
    programs = [("warblet-wav", WARBLET_WAV)]
    if WARBLET_CONVERT:
        programs.append(("warblet-convert", WARBLET_CONVERT))
    for name, program in programs:
        loud = run([program, "chatty.txt", "-"], work)
        check(loud.returncode == 0 and loud.stderr != b"",
              "%s chatty.txt: exit %d, %r" % (name, loud.returncode,
                                                loud.stderr))
        for option in ("-q", "--quiet"):
            quiet = run([program, option, "chatty.txt", "-"], work)
            check(quiet.returncode == 0 and quiet.stderr == b"",
                  "%s %s chatty.txt: exit %d, %r" % (
                      name, option, quiet.returncode, quiet.stderr))
            check(quiet.stdout == loud.stdout and quiet.stdout != b"",
                  "%s %s: another output" % (name, option))
            drawn = run([program, option, "random.txt", "-"], work)
            check(drawn.returncode == 0 and drawn.stderr == b"",
                  "%s %s random.txt: exit %d, %r" % (
                      name, option, drawn.returncode, drawn.stderr))
            missing = run([program, "missing.txt", "-", option], work)
            check(missing.returncode == 1 and missing.stderr == (
                '%s: cannot read "missing.txt": No such file or directory\n'
                % name).encode(), "%s %s missing.txt: exit %d, %r" % (
                    name, option, missing.returncode, missing.stderr))
    quiet = run([WARBLET_WAV, "-q", "long.txt", "long.wav"], work)
    check(quiet.returncode == 1 and quiet.stderr ==
          b"  !Tune too long: its sound would exceed 2 GiB\n",
          "warblet-wav -q long.txt: exit %d, %r" % (quiet.returncode,
                                                    quiet.stderr))
    if WARBLET_CONVERT:
        quiet = run([WARBLET_CONVERT, "-q", "--strict", "chatty.txt", "-"],
                    work)
        check(quiet.returncode == 1 and quiet.stdout == b"" and
              quiet.stderr.startswith(b"warblet-convert: ") and
              quiet.stderr.endswith(b" and --strict: nothing written\n") and
              quiet.stderr.count(b"\n") == 1,
              "warblet-convert -q --strict: exit %d, %r" % (
                  quiet.returncode, quiet.stderr))


def on_terminal(argv, cwd):
    """Runs `argv` with standard output a pseudo-terminal; its exit code,
    standard error and every byte that reached the terminal."""
    master, slave = pty.openpty()
    try:
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=slave, stderr=subprocess.PIPE,
                              timeout=TIMEOUT_S)
    finally:
        os.close(slave)
    shown = b""
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side has gone
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return done.returncode, done.stderr, shown


def test_terminal(work):
    tune = os.path.join(work, "tune.txt")
    with open(tune, "wb") as f:
        f.write(b"TEMPO=240 16C2 16D2")
    for argv in ([WARBLET_WAV, "tune.txt", "-"],
                 [WARBLET_WAV, "-q", "-", "-"]):
        code, errors, shown = on_terminal(argv, work)
        check(code == 2 and b"not written to a terminal" in errors and
              b"redirect" in errors and shown == b"",
              "%s on a terminal: exit %d, %r, %d bytes on it" % (
                  " ".join(argv[1:]), code, errors, len(shown)))
    piped = run([WARBLET_WAV, "tune.txt", "-"], work)
    check(piped.returncode == 0 and piped.stdout.startswith(b"RIFF"),
          "to a pipe: exit %d" % piped.returncode)


def test_full_disk(work):
    programs = [("warblet-wav", WARBLET_WAV)]
    if WARBLET_CONVERT:
        programs.append(("warblet-convert", WARBLET_CONVERT))
    with open(os.path.join(work, "collection.txt"), "wb") as f:
        f.write(b"One:d=4,o=5,b=120:c,e,g\nTwo:d=8,o=6,b=160:e,d,c\n")
    for name, program in programs:
        # A list of a collection's tunes, where the program lists them, is
        # an answer too.
        listing = [["--list", "collection.txt"]] if b"--list" in run(
            [program, "--help"], work).stdout else []
        for option in [["--help"], ["-h"], ["--version"]] + listing:
            with open("/dev/full", "wb") as full:
                done = subprocess.run([program, *option], cwd=work,
                                      stdin=subprocess.DEVNULL, stdout=full,
                                      stderr=subprocess.PIPE,
                                      timeout=TIMEOUT_S)
            check(done.returncode == 1,
                  "%s %s >/dev/full: exit %d, %r" % (
                      name, " ".join(option), done.returncode, done.stderr))
            piped = run([program, *option], work)
            starts = {"--version": name.encode(), "--list": b""}.get(
                option[0], b"Usage: ")
            check(piped.returncode == 0 and piped.stdout.startswith(starts) and
                  piped.stdout != b"",
                  "%s %s: exit %d" % (name, " ".join(option),
                                      piped.returncode))


def main():
    with tempfile.TemporaryDirectory() as work:
        test_quiet(work)
        test_terminal(work)
        test_full_disk(work)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()

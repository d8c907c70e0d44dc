"""warblet-wav.exe and warblet-convert.exe refuse what would destroy the tune
or cannot be one, as the Linux programs do:

- OUT that is the tune redirected to standard input as TUNE "-" (by its own
  name, or standard output opened on it without truncation, 1<>): exit 1,
  the Linux message, the tune unchanged. Standard input from another file
  converts.
- A TUNE that is no file of at least one byte says why: the system's own
  reason for a missing one, or what it is instead (a directory, empty).

Standard input and output here are the descriptors of a Linux process, which
wine turns into handles that know their file but not its volume."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (WARBLET_WAV, Checks, linux_tools,  # noqa
                           read, wine_command, windows_path, write)

WARBLET_CONVERT = os.environ["WARBLET_CONVERT"]
TUNE = b"TEMPO=240 16C2 16D2"
TIMEOUT_S = 120


def run(command, stdin_path=None, stdout_path=None):
    """`command` with standard input read from `stdin_path` and standard
    output opened on `stdout_path` for reading and writing (1<>), where
    given."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "r+b") if stdout_path else subprocess.PIPE
    try:
        return subprocess.run(command, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    finally:
        for stream in (stdin, stdout):
            if hasattr(stream, "close"):
                stream.close()


def test_out_is_the_tune(checks, tmp, programs):
    tune = os.path.join(tmp, "tune.txt")
    for name, windows, linux in programs:
        for out in ("tune.txt", "-"):
            write(tune, TUNE)
            stdout = tune if out == "-" else None
            windows_out = windows_path(tune) if out != "-" else "-"
            got = run(wine_command(windows, "-", windows_out), tune, stdout)
            checks.check(read(tune) == TUNE, "%s - %s < tune.txt: the tune "
                         "changed to %r" % (name, out, read(tune)[:24]))
            write(tune, TUNE)
            want = run([linux, "-", tune if out != "-" else "-"], tune,
                       stdout)
            checks.check(got.returncode == 1 and want.returncode == 1,
                         "%s - %s < tune.txt: exit %d, Linux %d" % (
                             name, out, got.returncode, want.returncode))
            if out != "-":
                got.stderr = got.stderr.replace(windows_out.encode(), b"OUT")
                want.stderr = want.stderr.replace(tune.encode(), b"OUT")
            checks.check(got.stderr == want.stderr,
                         "%s - %s < tune.txt: %r, Linux %r" % (
                             name, out, got.stderr, want.stderr))
        # Standard input from another file is no refusal.
        other = os.path.join(tmp, "other.out")
        got = run(wine_command(windows, "-", windows_path(other)), tune)
        checks.check(got.returncode == 0 and os.path.exists(other),
                     "%s - other.out < tune.txt: exit %d, %r" % (
                         name, got.returncode, got.stderr))
        if os.path.exists(other):
            os.remove(other)


def test_reasons(checks, tmp):
    empty = os.path.join(tmp, "empty.txt")
    write(empty, b"")
    folder = os.path.join(tmp, "folder")
    os.mkdir(folder)
    missing = os.path.join(tmp, "missing.txt")
    cases = [(missing, None), (folder, b"it is a directory"),
             (empty, b"it is empty")]
    for path, reason in cases:
        shown = windows_path(path)
        got = run(wine_command(WARBLET_WAV, shown, "-"))
        said = b'warblet-wav: cannot read "%s": ' % shown.encode()
        checks.check(got.returncode == 1 and got.stderr.startswith(said),
                     "%s: exit %d, %r" % (path, got.returncode, got.stderr))
        given = got.stderr[len(said):].rstrip(b"\r\n")
        if reason is None:
            # The system's words, whatever they are, and not a guess.
            checks.check(given and b"regular file" not in given,
                         "%s: the reason %r" % (path, given))
        else:
            checks.check(given == reason, "%s: the reason %r" % (path, given))


def main():
    checks = Checks()
    linux_wav, linux_convert = linux_tools(checks)
    programs = [("warblet-wav", WARBLET_WAV, linux_wav),
                ("warblet-convert", WARBLET_CONVERT, linux_convert)]
    with tempfile.TemporaryDirectory() as tmp:
        test_out_is_the_tune(checks, tmp, programs)
        test_reasons(checks, tmp)
    checks.exit()


if __name__ == "__main__":
    main()

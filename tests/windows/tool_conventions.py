"""The command-line conventions of warblet-wav.exe and warblet-convert.exe,
as on Linux: -q and --quiet leave only the errors on standard error (the
output itself unchanged), and warblet-wav.exe TUNE - with standard output a
terminal (a pseudo-terminal, which wine gives the program as its console)
refuses with exit 2 and writes not a byte to it."""

import os
import pty
import select
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (WARBLET_WAV, Checks, linux_program,  # noqa
                           wine_command, windows_path)

WARBLET_CONVERT = os.environ["WARBLET_CONVERT"]
CHATTY = b"TEMPO=90 4A 8Q 4.C2\0 8C"
TIMEOUT_S = 120


def run(argv):
    return subprocess.run(argv, capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=TIMEOUT_S)


def on_terminal(argv):
    master, slave = pty.openpty()
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=slave,
                              stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    finally:
        os.close(slave)
    shown = b""
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return done.returncode, done.stderr, shown


def main():
    checks = Checks()
    linux = {"warblet-wav": linux_program("warblet-wav"),
             "warblet-convert": linux_program("warblet-convert")}
    if not checks.check(None not in linux.values(), "no Linux warblet-wav "
                        "and warblet-convert in WARBLET_LINUX_BUILD"):
        checks.exit()
    with tempfile.TemporaryDirectory() as tmp:
        tune = os.path.join(tmp, "chatty.txt")
        with open(tune, "wb") as f:
            f.write(CHATTY)
        for name, program in (("warblet-wav", WARBLET_WAV),
                              ("warblet-convert", WARBLET_CONVERT)):
            want = run([linux[name], "-q", tune, "-"])
            got = run(wine_command(program, "--quiet", windows_path(tune),
                                   "-"))
            checks.check(got.returncode == 0 and got.stderr == b"" and
                         got.stdout == want.stdout and want.stdout != b"",
                         "%s --quiet: exit %d, %r, %d bytes against Linux's "
                         "%d" % (name, got.returncode, got.stderr,
                                 len(got.stdout), len(want.stdout)))
            missing = windows_path(os.path.join(tmp, "missing.txt"))
            got = run(wine_command(program, "-q", missing, "-"))
            checks.check(got.returncode == 1 and got.stderr.startswith(
                ('%s: cannot read "%s": ' % (name, missing)).encode()) and
                got.stderr.count(b"\n") == 1,
                "%s -q missing: exit %d, %r" % (name, got.returncode,
                                                got.stderr))
        code, errors, shown = on_terminal(
            wine_command(WARBLET_WAV, windows_path(tune), "-"))
        checks.check(code == 2 and b"not written to a terminal" in errors and
                     b"RIFF" not in shown,
                     "on a terminal: exit %d, %r, %r on it" % (
                         code, errors, shown[:40]))
    checks.exit()


if __name__ == "__main__":
    main()

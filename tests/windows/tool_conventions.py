"""The command-line conventions of warblet-wav.exe and warblet-convert.exe,
as on Linux: -q and --quiet leave only the errors on standard error (the
output itself unchanged), and warblet-wav.exe TUNE - with standard output a
terminal (a pseudo-terminal, which wine gives the program as its console)
refuses with exit 2 and writes not a byte to it; --help, -h and --version
into a full disk (/dev/full) exit 1; tunes given without OUT are written
beside themselves, as the Linux programs write them, an existing one kept;
and --check tells the same problems at the same places as on Linux."""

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
        for name, program in (("warblet-wav", WARBLET_WAV),
                              ("warblet-convert", WARBLET_CONVERT)):
            for option in ("--help", "-h", "--version"):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(wine_command(program, option),
                                          stdin=subprocess.DEVNULL,
                                          stdout=full, stderr=subprocess.PIPE,
                                          timeout=TIMEOUT_S)
                checks.check(done.returncode == 1, "%s %s >/dev/full: exit "
                             "%d" % (name, option, done.returncode))
        wrong = b"TEMPO=120 O\r\n\t4C2 O 8D2\n\n  9Q"
        for stem, data in (("a", CHATTY), ("b", wrong)):
            with open(os.path.join(tmp, stem + ".txt"), "wb") as f:
                f.write(data)
        with open(os.path.join(tmp, "b.wav"), "wb") as f:
            f.write(b"old")
        ins = [windows_path(os.path.join(tmp, stem + ".txt"))
               for stem in ("a", "b")]
        done = run(wine_command(WARBLET_WAV, "-q", "-d", windows_path(tmp),
                                *ins))
        checks.check(done.returncode == 1 and b"not replacing" in done.stderr,
                     "warblet-wav -d a.txt b.txt over b.wav: exit %d, %r" % (
                         done.returncode, done.stderr))
        with open(os.path.join(tmp, "b.wav"), "rb") as f:
            checks.check(f.read() == b"old", "b.wav was replaced")
        done = run(wine_command(WARBLET_WAV, "-q", "--force", "-d",
                                windows_path(tmp), *ins))
        checks.check(done.returncode == 0, "warblet-wav --force a.txt b.txt: "
                     "exit %d, %r" % (done.returncode, done.stderr))
        for stem in ("a", "b"):
            want = run([linux["warblet-wav"], os.path.join(tmp, stem + ".txt"),
                        "-"]).stdout
            with open(os.path.join(tmp, stem + ".wav"), "rb") as f:
                checks.check(f.read() == want, "%s.wav is not the Linux "
                             "image" % stem)
        want = run([linux["warblet-convert"], "--check",
                    os.path.join(tmp, "b.txt")])
        got = run(wine_command(WARBLET_CONVERT, "--check", ins[1]))
        checks.check(got.returncode == want.returncode == 1 and
                     got.stderr.replace(ins[1].encode(), b"B") ==
                     want.stderr.replace(os.path.join(tmp, "b.txt").encode(),
                                         b"B") and b":4:3: error:" in
                     got.stderr,
                     "--check b.txt: exit %d, %r; Linux %r" % (
                         got.returncode, got.stderr, want.stderr))
        code, errors, shown = on_terminal(
            wine_command(WARBLET_WAV, windows_path(tune), "-"))
        checks.check(code == 2 and b"not written to a terminal" in errors and
                     b"RIFF" not in shown,
                     "on a terminal: exit %d, %r, %r on it" % (
                         code, errors, shown[:40]))
    checks.exit()


if __name__ == "__main__":
    main()

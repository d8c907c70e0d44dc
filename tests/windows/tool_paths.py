"""warblet-wav.exe and warblet-convert.exe take their arguments as the
system holds them (UTF-16), so that paths outside the ANSI code page are
read and written under their own names: the very bytes and messages of the
Linux programs for the same names, a look-alike file ("Omega.wav" beside
"Ωmega.wav") left alone, and a missing tune named as it was given."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (TEST_TUNES, WARBLET_WAV, Checks, exact_command,
                           linux_tools, read, windows_path, write)

WARBLET_CONVERT = os.environ["WARBLET_CONVERT"]
TUNE = TEST_TUNES["overview.txt"]
RTTTL = b"Song:d=4,o=5,b=112:8a,8b,4c6\n"
KEPT = b"an existing file that a look-alike name must not replace\n"


def windows_run(program, arguments, cwd):
    """The Windows program on an exact UTF-16 command line, in `cwd`."""
    line = " ".join('"%s"' % part
                    for part in [windows_path(program)] + arguments)
    done = subprocess.run(exact_command(line), cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout, done.stderr


def linux_run(program, arguments, cwd):
    done = subprocess.run([program] + arguments, cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout, done.stderr


def without_reason(messages):
    """The messages with the system's reason for a missing tune left out:
    each system says it in its own words."""
    return re.sub(rb'(cannot read "[^"]*": ).*', rb"\1(reason)", messages)


def main():
    checks = Checks()
    linux_wav, linux_convert = linux_tools(checks)
    with tempfile.TemporaryDirectory() as tmp:
        windows_dir = os.path.join(tmp, "windows")
        linux_dir = os.path.join(tmp, "linux")
        for folder in (windows_dir, linux_dir):
            os.mkdir(folder)
            for name in ("Ελληνικά.txt", "中文歌.txt", "🎵.txt",
                         "Omega-in.txt"):
                write(os.path.join(folder, name), TUNE)
            write(os.path.join(folder, "Ωmega.rtttl"), RTTTL)
            write(os.path.join(folder, "Omega.wav"), KEPT)

        # (program pair, arguments, files it writes)
        cases = [
            ((WARBLET_WAV, linux_wav), ["Ελληνικά.txt", "Ελληνικά.wav"],
             ["Ελληνικά.wav"]),
            ((WARBLET_WAV, linux_wav), ["Omega-in.txt", "Ωmega.wav"],
             ["Ωmega.wav"]),
            ((WARBLET_WAV, linux_wav), ["中文歌.txt", "中文歌.wav"],
             ["中文歌.wav"]),
            ((WARBLET_WAV, linux_wav), ["🎵.txt", "-"], []),
            ((WARBLET_WAV, linux_wav), ["Ωmega-in.txt", "in.wav"], []),
            ((WARBLET_WAV, linux_wav), ["--from", "rtttl", "Ωmega.rtttl",
                                        "🎵.wav"], ["🎵.wav"]),
            ((WARBLET_WAV, linux_wav), ["🎵.txt", "🎵.txt"], []),
            ((WARBLET_WAV, linux_wav), ["--lοud", "a", "b"], []),
            ((WARBLET_CONVERT, linux_convert), ["Ωmega.rtttl", "Ελληνικά.out"],
             ["Ελληνικά.out"]),
            ((WARBLET_CONVERT, linux_convert), ["中文歌.txt", "-"], []),
            ((WARBLET_CONVERT, linux_convert), ["Ωmega-in.txt", "x"], []),
            ((WARBLET_CONVERT, linux_convert), ["中文歌.txt", "中文歌.txt"], []),
        ]
        for (windows, linux), arguments, written in cases:
            shown = " ".join(arguments)
            got = windows_run(windows, arguments, windows_dir)
            want = linux_run(linux, arguments, linux_dir)
            checks.check(got[0] == want[0],
                         "%s: exit %d, Linux %d" % (shown, got[0], want[0]))
            checks.check(got[1] == want[1], "%s: standard output differs "
                         "from Linux's" % shown)
            checks.check(without_reason(got[2]) == without_reason(want[2]),
                         "%s: messages %r, Linux %r" % (shown, got[2],
                                                        want[2]))
            for name in written:
                path = os.path.join(windows_dir, name)
                checks.check(os.path.exists(path) and read(path) ==
                             read(os.path.join(linux_dir, name)),
                             "%s: %s is not Linux's" % (shown, name))
        # Nothing was written under a look-alike or a replaced name.
        checks.check(read(os.path.join(windows_dir, "Omega.wav")) == KEPT,
                     "Omega.wav was replaced")
        checks.check(sorted(os.listdir(windows_dir)) ==
                     sorted(os.listdir(linux_dir)),
                     "the files differ from Linux's: %r, Linux %r" %
                     (sorted(os.listdir(windows_dir)),
                      sorted(os.listdir(linux_dir))))
    checks.exit()


if __name__ == "__main__":
    main()

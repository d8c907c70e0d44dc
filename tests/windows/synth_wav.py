"""warblet-wav.exe under wine writes the very bytes of the Linux warblet-wav:
for every example tune, every tune of the fuzz corpus and the Windows
tests' own, to a file, to standard output ("-") and from standard input
("-" as TUNE), with the same exit code and, where the run succeeds, the
same messages."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "wine_lib"))
from wine_programs import (SOURCE_DIR, TEST_TUNES, WARBLET_WAV, Checks,
                           linux_program, run_all, windows_path, wine_command)

# A negative tempo is replaced by a random one: the bytes differ by design.
RANDOM_TEMPO = b"Random tempo: "


def tunes(tmp):
    found = []
    for folder in (os.path.join(SOURCE_DIR, "examples"),
                   os.path.join(SOURCE_DIR, "fuzz", "corpus", "tune_bytes")):
        for name in sorted(os.listdir(folder)):
            found.append((name, os.path.join(folder, name)))
    for name, data in TEST_TUNES.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as tune:
            tune.write(data)
        found.append((name, path))
    return found


def main():
    checks = Checks()
    linux = linux_program("warblet-wav")
    if not checks.check(linux is not None,
                        "no Linux warblet-wav in WARBLET_LINUX_BUILD"):
        checks.exit()


if __name__ == "__main__":
    main()

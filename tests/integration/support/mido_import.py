"""mido (Debian's python3-mido) for the scripts that read or write MIDI
files with it: importable by Debian's own /usr/bin/python3 only, so a script
run by another python3 (the first on PATH may be one) is run again by
Debian's, and one that cannot have it exits 1 saying what to install."""

import os
import sys


def import_mido():
    try:
        import mido
    except ImportError:
        if sys.executable != "/usr/bin/python3" and os.path.exists(
                "/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
        print("mido is missing: apt-get install python3-mido",
              file=sys.stderr)
        sys.exit(1)
    return mido

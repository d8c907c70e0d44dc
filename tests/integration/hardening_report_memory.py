"""Input that makes a report at every few bytes keeps the tools' memory
within a few MiB plus 22 bytes per input byte: a repeated report is
counted and its place packed, never kept whole, and the reports' lines are
what they were (the first three in full, then "and N more like the one at
...: ..." with every place). Each case is measured as the peak resident size of the
whole process, against that of a tiny tune of the same kind.

The cases: a MIDI file with a Note On of a key already sounding every 3
bytes; RTTTL with an unknown control every 4 bytes; Warblet text "X " over
and over, converted to RTTTL (a rest for every wrong note); and each of
them through warblet-wav where it reads them."""

import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import WARBLET_WAV, check, finish, run, sanitized, skip  # noqa

WARBLET_CONVERT = os.environ.get("WARBLET_CONVERT", "")
SIZE = 4 * 1000 * 1000
BYTES_PER_INPUT_BYTE = 22
BASE_MIB = 4  # beside the tiny tune's own peak


def restarted_notes(size):
    """A Note On of key 60 every 3 bytes (one tick apart, running status),
    each of a key already sounding."""
    count = max(1, (size - 30) // 3)
    events = b"\x00\x90\x3c\x40" + b"\x01\x3c\x40" * count + b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) +
            b"MTrk" + struct.pack(">I", len(events)) + events)


def unknown_controls(size):
    return b"song:" + b"x=1," * max(1, size // 4) + b"d=4:c,e"


def wrong_notes(size):
    return b"X " * max(1, size // 2)


CASES = (
    ("notes.mid", restarted_notes, [], "more like the one at track 1:"),
    ("controls.rtttl", unknown_controls, [], "more like the one at 1:"),
    ("wrong.txt", wrong_notes, ["--to", "rtttl"], "more like the one at 1:"),
)


def peak_kib(argv):
    outcome = run(argv, timeout=120)
    check(outcome.returncode == 0, "%r: %s" % (argv, outcome.describe()))
    return outcome.max_rss_kib, outcome.stderr


def main():
    if not WARBLET_CONVERT or not WARBLET_WAV:
        skip("the tools are not built")
        return
    if sanitized(WARBLET_CONVERT):
        skip("a sanitizer's own memory is no measure of the program's")
        return
    with tempfile.TemporaryDirectory() as directory:
        for name, make, options, summary in CASES:
            stem, extension = os.path.splitext(name)
            tiny = os.path.join(directory, stem + "-tiny" + extension)
            big = os.path.join(directory, name)
            with open(tiny, "wb") as f:
                f.write(make(30))
            with open(big, "wb") as f:
                f.write(make(SIZE))
            size = os.path.getsize(big)
            programs = [(WARBLET_CONVERT, options, ".out")]
            if not options:
                programs.append((WARBLET_WAV, [], ".wav"))
            for program, given, out in programs:
                base, _ = peak_kib([program] + given +
                                   [tiny, os.path.join(directory, "t" + out)])
                peak, messages = peak_kib(
                    [program] + given + [big, os.path.join(directory, "b" + out)])
                bound = base + BASE_MIB * 1024 + \
                    BYTES_PER_INPUT_BYTE * size // 1024
                label = "%s %s" % (os.path.basename(program), name)
                check(peak <= bound,
                      "%s: %d KiB at its peak for %d bytes, more than %d KiB "
                      "(%.1f bytes a byte over the tiny tune's %d KiB)"
                      % (label, peak, size, bound,
                         (peak - base) * 1024 / size, base))
                check(summary in messages,
                      "%s: no summary line in %r" % (label, messages[:400]))


if __name__ == "__main__":
    main()
    finish()

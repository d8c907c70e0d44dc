"""A tune that needs more memory than the process may have: the stage in
progress ends in " FAIL" with a message, and the player goes on to "Done"
and exit code 0 (warblet-wav ends with exit code 1, its reading of a text
too large for memory from standard input included). Nothing crashes. Under
the same limit a tune whose 32-bit samples would not fit plays (one byte
per frame) and converts (in pieces), and so does one whose 8-bit image
would not fit either: the player makes its sound in a ring of a few pieces
as it plays."""

import os
import resource
import sys
import tempfile

# From tests/integration/ once its fault is mended; until then it waits in
# hardening_pending/, beside which the library lies.
for place in ("hardening_lib", os.path.join("..", "hardening_lib")):
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), place))
from hostile import (NO_AUDIO, WARBLET, WARBLET_WAV, audio_env, check,  # noqa
                     finish, run, sanitized, skip)

MIB = 1024 * 1024


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (160 * MIB, 160 * MIB))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def main():
    if sanitized(WARBLET):
        skip("an address-space limit is no place for a sanitizer")
        finish()
    with tempfile.TemporaryDirectory() as directory:
        # 400 whole notes at tempo 60: 1600 s, 70.6 million frames, 282 MB
        # of 32-bit samples; the address space is limited to 160 MB.
        tune = os.path.join(directory, "big.txt")
        with open(tune, "wb") as f:
            f.write(b"TEMPO=60 " + b"1A " * 400)
        # The player makes its image straight from the tune, one byte per
        # frame: 70.6 MB fit.
        played = run([WARBLET, tune], env=audio_env(NO_AUDIO),
                     preexec_fn=limited)
        check(played.returncode == 0, "player: %s" % played.describe())
        check("Processing data .. OK" in played.lines(),
              "player, 70.6 million frames: %r" % played.lines())

        # 1000 whole notes: 176.4 million frames, more than the limit even
        # at one byte each, which the player never holds at once.
        huge = os.path.join(directory, "huge.txt")
        with open(huge, "wb") as f:
            f.write(b"TEMPO=60 " + b"1A " * 1000)
        played = run([WARBLET, huge], env=audio_env(NO_AUDIO),
                     preexec_fn=limited)
        lines = played.lines()
        check(played.returncode == 0, "player: %s" % played.describe())
        check(lines[-5:] == ["  Setting tempo to 60", "Processing data .. OK",
                             "Init sound .. FAIL", "", "Done"],
              "player: %r" % lines)
        os.remove(huge)

        # warblet-wav makes and writes the image piece by piece, in a few
        # MiB whatever the tune's length.
        out = os.path.join(directory, "big.wav")
        converted = run([WARBLET_WAV, tune, out], preexec_fn=limited)
        check(converted.returncode == 0, "warblet-wav: %s"
              % converted.describe())
        check(os.path.exists(out) and os.path.getsize(out) == 44 + 70560001,
              "warblet-wav wrote %r" % sorted(os.listdir(directory)))
        check(sorted(os.listdir(directory)) == ["big.txt", "big.wav"],
              "warblet-wav left %r" % os.listdir(directory))

        # A text of 60 MB (15 million notes of no length) needs 120 MB as
        # UTF-16 and more while it grows. warblet-wav reads a file's text in
        # pieces and keeps only the plan of its tones, so the file converts
        # (to the one frame of a tune without sound); from standard input,
        # which it reads whole, the reading runs out of memory: its stage
        # fails as any other does, and then says why.
        wide = os.path.join(directory, "wide.txt")
        with open(wide, "wb") as f:
            f.write(b"64A " * 15000000)
        wide_out = os.path.join(directory, "wide.wav")
        converted = run([WARBLET_WAV, wide, wide_out], preexec_fn=limited)
        check(converted.returncode == 0 and converted.stderr ==
              "Read data .. OK\n"
              "  !File doesn't have tempo setting\n"
              "Processing data .. OK\n"
              "Writing \"%s\" .. OK\n" % wide_out,
              "warblet-wav, 60 MB of text: %s, %r" % (converted.describe(),
                                                      converted.stderr))
        check(os.path.exists(wide_out) and os.path.getsize(wide_out) == 45,
              "warblet-wav wrote %r" % sorted(os.listdir(directory)))
        os.remove(wide_out)
        with open(wide, "rb") as source:
            converted = run([WARBLET_WAV, "-", wide_out], stdin=source,
                            preexec_fn=limited)
        check(converted.returncode == 1 and converted.stderr ==
              "Read data .. FAIL\n"
              "warblet-wav: not enough memory for this tune\n",
              "warblet-wav, 60 MB of text from standard input: %s, %r"
              % (converted.describe(), converted.stderr))
        check(not os.path.exists(wide_out), "warblet-wav wrote %r" %
              sorted(os.listdir(directory)))
        played = run([WARBLET, wide], env=audio_env(NO_AUDIO),
                     preexec_fn=limited)
        check(played.returncode == 0 and played.lines()[-5:] == [
            'Open file "wide.txt" .. OK', "Read data .. FAIL",
            "  !Not enough memory for this tune", "", "Done"],
            "player, 60 MB of text: %r" % played.lines())
        os.remove(wide)
    finish()


if __name__ == "__main__":
    main()

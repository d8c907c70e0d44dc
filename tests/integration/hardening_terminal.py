"""Text from outside shown on a terminal (a pseudo-terminal here) in inert
form: escape sequences (ESC, CSI, OSC, OSC 52 that would set the clipboard,
C1 controls in UTF-8 and in Windows-1252) inside tokens and inside the file
name never reach the terminal as controls, an unpaired surrogate is shown
as U+FFFD, and warblet-wav's messages are inert as well. An interrupt key
while the tune plays or renders ends the run at once with the terminal put
back: the reset is the last thing written."""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (WARBLET, WARBLET_WAV, TerminalRun, audio_env,  # noqa
                     check, finish, foreign_controls, utf16)

OSC52 = b"\x1b]52;c;SGVsbG8=\x07"
# In a token the selection is "p": a "c" would make the token a note C.
OSC52_PRIMARY = b"\x1b]52;p;SGVsbG8=\x07"
RESTORE = b"\x1b[0m\x1b[23;0t"
PROMPT_S = 3.0

# (file name, bytes) of tunes whose tokens are all wrong notes, each with
# what its inert form on the terminal must show.
TUNES = [
    ("single-byte.txt",
     b"4\x1b[31mX 8" + OSC52_PRIMARY + b"Q 4\x1b]0;owned\x1b\\Z 4\x9dZ 4\x81Z 4\x7fZ",
     [b"4^[[31mX", b"8^[]52;p;SGVsbG8=^GQ", b"4^[]0;owned^[\\Z",
      b"4<U+009D>Z", b"4<U+0081>Z", b"4^?Z"]),
    ("utf8.txt",
     b"\xef\xbb\xbf4\xc2\x9b2JZ 4\xc2\x9d52;p;eA==\xc2\x9cZ 4\xc2\x85Z",
     [b"4<U+009B>2JZ", b"4<U+009D>52;p;eA==<U+009C>Z", b"4<U+0085>Z"]),
    ("utf16.txt",
     b"\xff\xfe" + utf16("4\ud800Z 4\x1b[2JZ 4\x9bZ"),
     [b"4\xef\xbf\xbdZ", b"4^[[2JZ", b"4<U+009B>Z"]),
]


def write(directory, name, data):
    path = os.path.join(directory.encode(), name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def test_inert_tokens(directory):
    env = audio_env("dummy")
    for name, data, shown in TUNES:
        tune = write(directory, name.encode(), data)
        played = TerminalRun([WARBLET, tune], env).finish()
        check(played.returncode == 0, "%s: exit %d" % (name,
                                                       played.returncode))
        check(foreign_controls(played.output) == [],
              "%s: controls reached the terminal: %r" % (
                  name, foreign_controls(played.output)))
        for token in shown:
            check(b"  !Wrong note '" + token + b"'" in played.output,
                  "%s: no inert %r in %r" % (name, token, played.output))
        check(played.output.endswith(b"Done\r\n" + RESTORE),
              "%s: ends %r" % (name, played.output[-60:]))

        # warblet-wav's messages on a terminal: the same inert form.
        out = os.path.join(directory, name + ".wav")
        converted = TerminalRun(["sh", "-c", 'exec "$@" 2>&1', "sh",
                                 WARBLET_WAV, tune, out]).finish()
        check(converted.returncode == 0 and
              b"\x1b" not in converted.output and
              foreign_controls(converted.output) == [],
              "%s (warblet-wav): %r" % (name, converted.output))
        for token in shown:
            check(token in converted.output, "%s (warblet-wav): no %r" % (
                name, token))


def test_inert_file_name(directory):
    name = b"clip" + OSC52 + b"\xc2\x9b2J\x1b[?1049h.txt"
    tune = write(directory, name, b"TEMPO=240 16C")
    played = TerminalRun([WARBLET, tune], audio_env("dummy")).finish()
    check(foreign_controls(played.output) == [],
          "file name: controls reached the terminal: %r" % played.output)
    check(b'Open file "clip^[]52;c;SGVsbG8=^G<U+009B>2J^[[?1049h.txt" ..'
          in played.output, "file name: %r" % played.output)
    check(played.output.endswith(b"Done\r\n" + RESTORE),
          "file name: ends %r" % played.output[-60:])


def interrupted(directory, name, data, marker, ending):
    tune = write(directory, name.encode(), data)
    run = TerminalRun([WARBLET, tune], audio_env("dummy"))
    check(run.read_until(marker), "%s: no %r in %r" % (name, marker,
                                                       run.output))
    sent = time.monotonic()
    run.process.send_signal(signal.SIGINT)
    run.finish()
    ended = time.monotonic()
    check(run.returncode == -signal.SIGINT, "%s: exit %d" % (
        name, run.returncode))
    check(ended - sent < PROMPT_S, "%s: ended %.1f s after the key" % (
        name, ended - sent))
    check(b"Done" not in run.output, "%s: went on to Done" % name)
    check(run.output.endswith(ending), "%s: the last bytes are %r, not the "
          "reset %r" % (name, run.output[-40:], ending))
    check(run.errors == b"", "%s: stderr %r" % (name, bytes(run.errors)))


def test_interrupt_keys(directory):
    # While the tune plays, after the time line: the attributes are reset
    # and the title popped, nothing after them.
    interrupted(directory, "playing.txt", b"TEMPO=240 " + b"1C2 " * 10,
                b"Time: ", RESTORE)
    # While it renders, in the middle of "Processing data ..": the line is
    # ended as well.
    busy = bytes(b for b in range(1, 256) if not 0x30 <= b <= 0x39) * 80000
    interrupted(directory, "busy.txt", busy, b"Processing data ..",
                b"\x1b[0m\r\n\x1b[23;0t")


def main():
    with tempfile.TemporaryDirectory() as directory:
        for test in (test_inert_tokens, test_inert_file_name,
                     test_interrupt_keys):
            place = os.path.join(directory, test.__name__)
            os.mkdir(place)
            test(place)
    finish()


if __name__ == "__main__":
    main()

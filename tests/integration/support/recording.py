"""What a recording of a sink's monitor must hold of an image that was played
into it: every sample byte, in order, with only silence (0x80) before and
after them, and the silence the image itself ends in.

A sink that rewinds (a server's default) rewrites what it has mixed ahead
when a stream begins, so that the stream is heard at once; its monitor has
already handed the recorder that stretch, and shows the stream only from
the end of it. `start_allowance` is how many of the first bytes of sound
may be missing for that reason (the sink's latency at the stream's start:
the recorder asks for the least it can); past them every byte must be
there. 0 asks for the whole image from its first byte.

Usable as a program: recording.py RECORDING IMAGE [START_ALLOWANCE] prints
what it found and exits 1 when something is missing.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from wav_data import data_chunk  # noqa: E402

SILENCE = bytes([0x80])


def played_problems(recording, samples, start_allowance=0):
    """The problems of `recording` as the playing of `samples`; empty when
    it holds them all (after at most `start_allowance` bytes of their
    sound's start)."""
    core = samples.strip(SILENCE)
    if not core:
        return ["the image holds only silence"]
    lead = len(samples) - len(samples.lstrip(SILENCE))
    trail = len(samples) - len(samples.rstrip(SILENCE))
    # The first place where the sound appears whole from `skipped` bytes on:
    # the least `skipped` that the recording holds.
    for skipped in range(0, min(start_allowance, len(core) - 1) + 1):
        tail = core[skipped:]
        at = recording.find(tail)
        if at < 0:
            continue
        problems = []
        before, after = recording[:at], recording[at + len(tail):]
        if before.strip(SILENCE) != b"":
            problems.append("something other than silence before the sound")
        if skipped == 0 and len(before) < lead:
            problems.append("the image's leading silence is not there")
        if after.strip(SILENCE) != b"":
            problems.append("something other than silence after the sound")
        if len(after) < trail:
            problems.append("only %d of the image's %d bytes of closing "
                            "silence are there" % (len(after), trail))
        if not problems:
            print("the %d sample bytes are in the recording (of the first "
                  "%d bytes of sound, %d are not shown)"
                  % (len(samples), start_allowance, skipped))
        return problems
    return ["the image's %d sample bytes are not in the recording%s: %s"
            % (len(samples),
               " (past its first %d bytes of sound)" % start_allowance
               if start_allowance else "",
               describe_missing(recording, core))]


def describe_missing(recording, core):
    """How much of the sound's start and of its end the recording holds."""
    def longest(piece):
        low, high = 0, len(core)
        while low < high:
            middle = (low + high + 1) // 2
            if recording.find(piece(middle)) >= 0:
                low = middle
            else:
                high = middle - 1
        return low
    first = longest(lambda n: core[:n])
    last = longest(lambda n: core[len(core) - n:])
    return ("its first %d bytes are there, and its last %d, of %d "
            "(recorded %d bytes)" % (first, last, len(core), len(recording)))


def main(arguments):
    recording = open(arguments[0], "rb").read()
    samples = data_chunk(open(arguments[1], "rb").read())
    allowance = int(arguments[2]) if len(arguments) > 2 else 0
    if samples is None:
        problems = ["the image has no data chunk"]
    else:
        problems = played_problems(recording, samples, allowance)
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

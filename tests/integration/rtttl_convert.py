"""warblet-convert and warblet-wav on RTTTL, end to end with the built
programs: a found ringtone converted both ways through files and through
standard input and output; warblet-wav on the RTTTL file writes the very bytes
it writes for the converted text; every example tune is read by warblet-wav as
before (the same bytes as with --from warblet) and comes back from RTTTL with
the same sound wherever nothing was reported; --strict and failures leave OUT
as it was, and so does an OUT that is IN itself; hostile inputs (random bytes, a hundred digits, a huge name) end at
once with a message that names the place. Every run is bounded in time.
"""

import glob
import os
import random
import re
import sys
import tempfile

CONVERT = os.environ.get("WARBLET_CONVERT")
WAV = os.environ.get("WARBLET_WAV")
SOURCE_DIR = os.environ["SOURCE_DIR"]
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures, read, run, write  # noqa: E402

FOUND = b"Beep Song:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6.,32p\n"
FOUND_AS_WARBLET = b"TEMPO=160\n8C2 8E2 8G2 4C4 8- 8G2 4C4 8C4 32-\n"

def wav_and_messages(work, path, *options):
    out = os.path.join(work, "out.wav")
    if os.path.exists(out):
        os.unlink(out)
    code, _, messages = run(WAV, *options, path, out)
    check(code == 0, "warblet-wav %s %s: exit %d: %s" %
          (" ".join(options), path, code, messages))
    return (read(out) if code == 0 else b""), messages


def wav_of(work, path, *options):
    return wav_and_messages(work, path, *options)[0]


def found_tune_both_ways(work):
    rtttl = os.path.join(work, "beep.rtttl")
    text = os.path.join(work, "beep.txt")
    write(rtttl, FOUND)
    code, _, messages = run(CONVERT, rtttl, text)
    check(code == 0 and read(text) == FOUND_AS_WARBLET,
          "the found ringtone's conversion")
    check(messages == rtttl + ":1:39: '4c6.': wrote '4C4 8C4' instead (a "
          "dotted quarter lasts 12 thirty-seconds, which no Warblet note "
          "does: two notes keep the length, and the second starts its tone "
          "anew)\n", "the report of the dotted quarter: " + messages)
    code, out, _ = run(CONVERT, "-", "-", stdin=FOUND)
    check(code == 0 and out == FOUND_AS_WARBLET, "standard input and output")
    code, out, _ = run(CONVERT, text, "-")
    check(code == 0 and out == b"beep:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6,c6,32p\n",
          "the conversion back: %r" % out)
    check(wav_of(work, rtttl) == wav_of(work, text),
          "warblet-wav on the RTTTL file writes its conversion's bytes")


def examples_read_as_before_and_come_back(work):
    # Beside the examples, which all report approximations, a tune that RTTTL
    # says exactly, so that the sound of a round trip is compared at least
    # once.
    exact = os.path.join(work, "exact-example.txt")
    write(exact, b"TEMPO=140\n8E2 8E2 4F2 4G2 8.G2 16F2 2E2 4- 1D2\n")
    round_trips = 0
    for example in sorted(glob.glob(os.path.join(SOURCE_DIR, "examples",
                                                 "*.txt"))) + [exact]:
        image, wav_messages = wav_and_messages(work, example)
        # A tune with a negative tempo plays at a random one each time.
        fixed_tempo = "Random tempo" not in wav_messages
        check(not fixed_tempo or
              image == wav_of(work, example, "--from", "warblet"),
              example + " is read as a Warblet tune")
        code, rtttl, messages = run(CONVERT, example, "-")
        check(code == 0, example + " converts: " + messages)
        back = os.path.join(work, "back.txt")
        code, warblet, back_messages = run(CONVERT, "-", back, stdin=rtttl)
        check(code == 0 and back_messages == "",
              example + " comes back from RTTTL: " + back_messages)
        if messages == "" and fixed_tempo:
            check(wav_of(work, back) == image,
                  example + " sounds the same after the round trip")
            round_trips += 1
    check(round_trips > 0, "no round trip's sound was compared")


def exact_tune_comes_back(work):
    tune = os.path.join(work, "exact.txt")
    back = os.path.join(work, "exact-back.txt")
    write(tune, b"TEMPO=120\r\n4C2 8D2 16- 8.E2 1#F4\r\n32B16 2#E 4#B 9A 4C0\r\n")
    code, rtttl, messages = run(CONVERT, "--strict", tune, "-")
    check(code == 0 and messages == "", "an exact tune converts: " + messages)
    code, _, messages = run(CONVERT, "--strict", "-", back, stdin=rtttl)
    check(code == 0 and messages == "", "and comes back: " + messages)
    check(wav_of(work, back) == wav_of(work, tune),
          "with the same sound after the round trip")


def strict_and_failures_leave_out(work):
    rtttl = os.path.join(work, "strict.rtttl")
    out = os.path.join(work, "kept.txt")
    write(rtttl, FOUND)
    write(out, b"old")
    code, _, messages = run(CONVERT, "--strict", rtttl, out)
    check(code == 1 and read(out) == b"old" and "--strict" in messages,
          "--strict refuses the approximation and keeps OUT")
    write(rtttl, b"x:d=4:e,9e")
    code, _, messages = run(CONVERT, "--from", "rtttl", rtttl, out)
    check(code == 1 and read(out) == b"old" and ":1:9: '9e'" in messages,
          "an unconvertible tune keeps OUT: " + messages)
    wav = os.path.join(work, "kept.wav")
    write(wav, b"old")
    code, _, messages = run(WAV, "--from", "rtttl", rtttl, wav)
    check(code == 1 and read(wav) == b"old" and ":1:9: '9e'" in messages,
          "warblet-wav on an unconvertible tune keeps OUT: " + messages)
    # By its form alone: with RTTTL's whole header (a name, and controls
    # that are all RTTTL's own) the fault is an RTTTL fault, at its place,
    # and OUT stays; with another control the text is Warblet's notation,
    # and says why.
    for program, target in ((CONVERT, out), (WAV, wav)):
        code, _, messages = run(program, rtttl, target)
        check(code == 1 and read(target) == b"old" and rtttl +
              ":1:9: '9e': a duration is" in messages and
              "read as Warblet's notation" not in messages,
              "RTTTL's whole header makes its fault an RTTTL fault: %d %s"
              % (code, messages))
    write(rtttl, b"x:d=4,l=1:e,9e")
    for program, target in ((CONVERT, os.path.join(work, "as.rtttl")),
                            (WAV, wav)):
        code, _, messages = run(program, rtttl, target)
        check(code == 0 and "read as Warblet's notation: " + rtttl +
              ":1:13: '9e'" in messages,
              "an unconvertible RTTTL text is read as Warblet's notation: " +
              messages)
    code, _, _ = run(CONVERT, "--from", "abc", rtttl, out)
    check(code == 2, "a wrong --from is a usage error")


def hostile_inputs_end_with_their_place(work):
    generator = random.Random(16)
    noise = bytes(generator.randrange(256) for _ in range(1 << 20))
    cases = [
        ("noise", noise, ["--from", "rtttl"]),
        ("hundred-digits", b"x:b=" + b"9" * 100 + b":e", ["--from", "rtttl"]),
        ("long-octave", b"x::e" + b"7" * 100, ["--from", "rtttl"]),
        ("huge-name", b"n" * (1 << 20) + b":d=4:e,9e", ["--from", "rtttl"]),
        ("long-control", b"x:" + b"q" * (1 << 20) + b"=1:e", []),
    ]
    for name, data, options in cases:
        path = os.path.join(work, name)
        write(path, data)
        code, _, messages = run(CONVERT, *options, path, os.path.join(
            work, name + ".out"))
        if name == "long-control":
            check(code == 0 and "ignored" in messages,
                  name + ": an unknown control is ignored: " + messages)
            continue
        # Random bytes hold a NUL early, which a warning line names first.
        check(code == 1 and re.search("^" + re.escape(path) + r":\d+:\d+: ",
                                      messages, re.M) is not None,
              name + ": exit %d, %s" % (code, messages[:200]))
    # Random bytes as a Warblet tune: every token a wrong note, converted.
    path = os.path.join(work, "noise")
    code, out, _ = run(CONVERT, "--from", "warblet", path, "-")
    check(code == 0 and out.endswith(b"\n"), "noise as a Warblet tune")
    check(len(out) < 8 * len(noise), "the output in proportion to the input")


def out_that_is_in_is_refused(work):
    tune = os.path.join(work, "self.txt")
    link = os.path.join(work, "self-link.txt")
    hard = os.path.join(work, "self-hard.txt")
    write(tune, FOUND_AS_WARBLET)
    os.symlink(tune, link)
    os.link(tune, hard)
    for out in (tune, link, hard):
        code, _, messages = run(CONVERT, tune, out)
        check(code == 1 and "itself" in messages and
              read(tune) == FOUND_AS_WARBLET,
              "OUT %s that is IN is refused and IN kept: %s" % (out, messages))
    leftovers = sorted(os.listdir(work))
    check(not [name for name in leftovers if name.startswith(".warblet")],
          "no temporary left beside IN: %s" % leftovers)


def main():
    if not CONVERT or not WAV:
        print("SKIP: warblet-convert or warblet-wav not built")
        return 77
    with tempfile.TemporaryDirectory() as work:
        found_tune_both_ways(work)
        examples_read_as_before_and_come_back(work)
        exact_tune_comes_back(work)
        strict_and_failures_leave_out(work)
        out_that_is_in_is_refused(work)
        hostile_inputs_end_with_their_place(work)
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("RTTTL in and out: all good")
    return 0


if __name__ == "__main__":
    sys.exit(main())

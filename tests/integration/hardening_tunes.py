"""Hostile tunes through the built programs, each with its defined outcome:
a tempo of 0, a tune far too long for one image (refused at once, without
the memory it asks for), octaves of 2^31 - 1 and 2^32 - 1, digit runs a
hundred digits long, unpaired surrogates, 50 MB of random bytes (done in
seconds, in bounded memory)."""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (NO_AUDIO, WARBLET, WARBLET_WAV, audio_env, check,  # noqa
                     finish, run, run_in_own_directories, sanitized, utf16)

MIB = 1024 * 1024
SANITIZED = sanitized(WARBLET)
# Memory the programs hold whatever the tune: code, libraries, SDL.
BASE_KIB = 96 * 1024
# The bound the README states: 22 bytes per byte of the tune file plus 6
# bytes per frame (the player) or 5 (warblet-wav).
TEXT_BYTES_PER_BYTE = 22


def within_bound(outcome, tune_bytes, frames, bytes_per_frame, name):
    if SANITIZED:
        return  # the sanitizers' own memory is no measure of the program's
    bound_kib = BASE_KIB + (TEXT_BYTES_PER_BYTE * tune_bytes +
                            bytes_per_frame * frames) // 1024
    check(outcome.max_rss_kib <= bound_kib,
          "%s: %d KiB, above the bound of %d KiB" % (
              name, outcome.max_rss_kib, bound_kib))


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def player(tune, driver="dummy", timeout=60, preexec_fn=None):
    return run([WARBLET, tune], env=audio_env(driver), timeout=timeout,
               preexec_fn=preexec_fn)


def wav_samples(tune, directory):
    """The sample bytes warblet-wav writes for the tune."""
    out = os.path.join(directory, os.path.basename(tune) + ".wav")
    outcome = run([WARBLET_WAV, tune, out])
    check(outcome.returncode == 0, "warblet-wav %s: %s" % (
        tune, outcome.describe()))
    with open(out, "rb") as f:
        image = f.read()
    check(image[36:40] == b"data", "no data chunk at 36 for %s" % tune)
    return [b - 128 for b in image[44:]]


def expect_lines(outcome, wanted, name):
    lines = outcome.lines()
    check(outcome.returncode == 0, "%s: %s" % (name, outcome.describe()))
    for line in wanted:
        check(line in lines, "%s: no line %r in %r" % (name, line, lines))
    check(lines[-2:] == ["", "Done"], "%s: ends %r" % (name, lines[-3:]))
    return lines


def time_line(frames):
    seconds = frames * 1000 // 44100 // 1000 + 1
    return "  Time: %02d:%02d:%02d" % (seconds // 3600 % 24,
                                       seconds // 60 % 60, seconds % 60)


# --- tempo, length, octaves, digit runs ------------------------------------

def test_tempo_zero(directory):
    # No note has a finite length at tempo 0: the tune is silent, one frame.
    tune = write(directory, "zero.txt", b"TEMPO=0 4C2 8D2 1C 8X")
    expect_lines(player(tune), ["  Setting tempo to 0", "  !Wrong note '8X'",
                                "Playing.. OK", "  Time: 00:00:01"], "tempo 0")
    check(wav_samples(tune, directory) == [0], "tempo 0 is not one frame")


def test_far_too_long(directory):
    # A whole note at tempo 1 lasts 4 minutes: 1000 of them would be 67
    # hours, an image of 10 GiB. Refused before anything is rendered.
    tune = write(directory, "long.txt", b"TEMPO=1 " + b"1C " * 1000)
    outcome = player(tune)
    lines = expect_lines(outcome, [
        "  Setting tempo to 1", "Processing data .. FAIL",
        "  !Tune too long: its sound would exceed 2 GiB"], "too long")
    check(not any(line.startswith("Init sound") for line in lines),
          "too long: the run went on to the sound: %r" % lines)
    check(outcome.seconds < 2 + 10, "too long: %.1f s" % outcome.seconds)
    within_bound(outcome, 3008, 0, 0, "too long (player)")

    out = os.path.join(directory, "long.wav")
    converted = run([WARBLET_WAV, tune, out])
    check(converted.returncode == 1, "too long (warblet-wav): %s" %
          converted.describe())
    check("Tune too long" in converted.stderr, "too long: %r" %
          converted.stderr)
    check(sorted(os.listdir(directory)).count("long.wav") == 0,
          "too long: warblet-wav left %r" % os.listdir(directory))
    within_bound(converted, 3008, 0, 0, "too long (warblet-wav)")


def float32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


C_HZ = float32(0x4382D021)  # 261.6260070800781


def tone_values(pitch, frames):
    """round(26 * sin(((g * 2pi) * i) / 44100)), halves to even, with the
    indices where the exact value lies too near a half-way point to say."""
    values, unsure = [], set()
    for i in range(frames):
        exact = 26 * math.sin(((pitch * 6.2831854820251465) * i) / 44100)
        values.append(round(exact))
        if abs(abs(exact - math.floor(exact)) - 0.5) < 1e-6:
            unsure.add(i)
    return values, unsure


def test_huge_octaves(directory):
    # "4C2147483647": the pitch round(261.626 * (2^31 - 1)) Hz, far beyond
    # hearing but still the sine of its phase; "4C4294967295": the octave
    # wraps to -1, the mirror of "4C".
    tune = write(directory, "octaves.txt",
                 b"4C2147483647 4C4294967295 4C")
    samples = wav_samples(tune, directory)
    check(len(samples) == 1 + 3 * 16934, "octaves: %d frames" % len(samples))
    # Each tone's last value is the next one's first, 0.
    huge, unsure = tone_values(round(C_HZ * 2147483647), 16934)
    wrong = [i for i in range(16934)
             if samples[i] != huge[i] and i not in unsure]
    check(not wrong, "octave 2^31 - 1 differs at %r" % wrong[:10])
    wrapped, plain = samples[16934:33868], samples[33868:50802]
    check(wrapped == [-v for v in plain],
          "octave 2^32 - 1 is not the mirror of octave 1")
    expect_lines(player(tune), ["Processing data .. OK", "Playing.. OK",
                                time_line(len(samples))], "octaves")


def test_hundred_digit_runs(directory):
    digits = lambda d: d * 100  # noqa: E731
    # 3...3 (100 digits) is 1431655765 modulo 2^32; 9...9 is -1.
    high = write(directory, "high.txt",
                 b"TEMPO=" + digits(b"3") + b" 4C")
    negative = write(directory, "negative.txt",
                     b"TEMPO=" + digits(b"9") + b" 4C")
    tokens = write(directory, "tokens.txt",
                   b"0" * 99 + b"4C " + digits(b"3") + b"C " +
                   digits(b"9") + b"C 4C" + digits(b"7"))
    expect_lines(player(high), ["  Setting tempo to 1431655765",
                                "Processing data .. OK"], "digits: tempo")
    expect_lines(player(negative), ["  !Bullshit, tempo cannot be < 0",
                                    "  Random tempo has been set ...",
                                    "Processing data .. OK"],
                 "digits: negative tempo")
    expect_lines(player(tokens), ["  !Wrong note '%s'" % ("9" * 100 + "C")],
                 "digits: tokens")
    # 004C: 16934 frames; a denominator of 1431655765: 0 units; -1: a wrong
    # note and its 12 ms rest, 529 frames; octave 1908874353: 16934.
    frames = len(wav_samples(tokens, directory))
    check(frames == 1 + 16934 + 529 + 16934, "digits: %d frames" % frames)


def test_unpaired_surrogates(directory):
    # Redirected, the wrong-note line keeps the lone unit exactly.
    tune = write(directory, "surrogates.txt",
                 b"\xff\xfe" + utf16("4\ud800C \udc00X4 8\udbffD"))
    lines = expect_lines(player(tune), [
        "  !Wrong note '\udc00X4'", "Playing.. OK"], "surrogates")
    check("  !Wrong note '4\ud800C'" not in lines, "surrogates: 4\\ud800C "
          "is a note (C), yet it was reported")


# --- 50 MB of random bytes ---------------------------------------------------

def random_file(directory, name, alphabet, size, head=b""):
    generator = random.Random(name)
    data = bytes(generator.choices(alphabet, k=size))
    return write(directory, name, head + data)


def test_random_megabytes(directory):
    size = 50 * MIB
    anything = bytes(range(256))
    no_nul = bytes(range(1, 256))
    # Without digits every token is a wrong note: 800 000 lines and a
    # 420 MB image; with digits the tune is far too long and refused.
    no_digit = bytes(b for b in no_nul if not 0x30 <= b <= 0x39)
    cases = [
        random_file(directory, "random.bin", anything, size),
        random_file(directory, "no-nul.bin", no_nul, size),
        random_file(directory, "utf8.bin", no_nul, size, b"\xef\xbb\xbf"),
        random_file(directory, "utf16.bin", no_nul, size, b"\xff\xfe"),
        random_file(directory, "no-digit.bin", no_digit, size),
    ]
    for tune in cases:
        name = os.path.basename(tune)
        tune_bytes = os.path.getsize(tune)
        converted = run([WARBLET_WAV, tune, "-"], timeout=120)
        check(converted.returncode in (0, 1), "random %s (warblet-wav): %s" %
              (name, converted.describe()))
        check(converted.returncode == 0 or "Tune too long" in
              converted.stderr, "random %s: %r" % (name, converted.stderr[-300:]))
        check(converted.seconds < 60, "random %s: %.1f s" % (
            name, converted.seconds))
        frames = max(len(converted.stdout) - 44, 0)
        within_bound(converted, tune_bytes, frames, 5,
                     "random %s (warblet-wav)" % name)
        played = player(tune, NO_AUDIO, timeout=120)
        lines = expect_lines(played, ["Read data .. OK"],
                             "random %s (player)" % name)
        check(played.seconds < 60, "random %s (player): %.1f s" % (
            name, played.seconds))
        within_bound(played, tune_bytes, frames, 6,
                     "random %s (player)" % name)
        print("random %s: warblet-wav %.1f s %d MiB, player %.1f s %d MiB, "
              "%d frames, %d lines" % (
                  name, converted.seconds, converted.max_rss_kib // 1024,
                  played.seconds, played.max_rss_kib // 1024, frames,
                  len(lines)), flush=True)


def main():
    check(os.path.exists(WARBLET_WAV), "WARBLET_WAV names no program")
    tests = [test_tempo_zero, test_far_too_long, test_huge_octaves,
             test_hundred_digit_runs, test_unpaired_surrogates,
             test_random_megabytes]
    with tempfile.TemporaryDirectory() as directory:
        run_in_own_directories(tests, directory)
    finish()


if __name__ == "__main__":
    main()

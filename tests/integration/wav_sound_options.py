"""warblet-wav's --volume, --repeat, --bits and --rate end to end: each
image's header as sox reads it (sox --i) and its size as stat gives it, and
every sample against the synthesiser's formula worked out here (k frames a
tone, round-half-even of a * sin(((g * 2pi) * i) / rate), each value clipped
to what the sample holds); the tune repeated is the tune written N times
over; the default image is unchanged by options that ask for the default;
wrong values are usage errors."""

import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, finish, read, write  # noqa: E402

WARBLET_WAV = os.environ["WARBLET_WAV"]
TIMEOUT_S = 120
TWO_PI = 6.2831854820251465
# (pitch in Hz, length in ms) of TUNE's tokens at its tempo of 120.
TUNE = b"TEMPO=120 4C2 8D2 16A 16- 8E2"
TONES = [(523, 500), (587, 250), (440, 125), (0, 125), (659, 250)]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def amplitude(factor, bits):
    volume = f32(0.1) if factor == 1 else f32(f32(0.1) * factor)
    return round(volume * (255.0 if bits == 8 else 32765.0))


def formula(tones, rate, bits, factor):
    a = amplitude(factor, bits)
    values = [0]
    for hz, ms in tones:
        k = round((rate * 0.001) * ms)
        start = len(values) - 1
        values[start:] = [round(a * math.sin(((hz * TWO_PI) * i) / rate))
                          for i in range(k + 1)]
    if bits == 8:
        return bytes(min(max(v, -128), 127) + 128 for v in values)
    return b"".join(struct.pack("<h", min(max(v, -32768), 32767))
                    for v in values)


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)


def sox_info(path):
    fields = {}
    for option in ("-r", "-c", "-b", "-s"):
        done = run(["sox", "--i", option, path], None)
        fields[option] = done.stdout.decode().strip()
    return fields


def main():
    cases = [
        # options, rate, bits, volume factor, repeat
        ([], 44100, 8, 1, 1),
        (["--bits", "16"], 44100, 16, 1, 1),
        (["--rate", "48000"], 48000, 8, 1, 1),
        (["--rate=22050", "--bits=16"], 22050, 16, 1, 1),
        (["--rate", "8000"], 8000, 8, 1, 1),
        (["--repeat", "3"], 44100, 8, 1, 3),
        (["--repeat=2", "--bits", "16", "--rate", "96000"], 96000, 16, 1, 2),
        (["--volume", "50%"], 44100, 8, 0.5, 1),
        (["--volume", "-6dB", "--bits", "16"], 44100, 16,
         10 ** (-6 / 20), 1),
        (["--volume=+3.5dB"], 44100, 8, 10 ** (3.5 / 20), 1),
        # Far louder than full scale: clipped, never wrapped.
        (["--volume", "1000%"], 44100, 8, 10, 1),
        (["--volume", "+40dB", "--bits", "16"], 44100, 16, 100, 1),
    ]
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "tune.txt"), TUNE)
        default = run([WARBLET_WAV, "tune.txt", "-"], work).stdout
        for options, rate, bits, factor, repeat in cases:
            name = " ".join(options) or "(none)"
            out = os.path.join(work, "out.wav")
            done = run([WARBLET_WAV, "-f", *options, "tune.txt", "out.wav"],
                       work)
            if not check(done.returncode == 0, "%s: exit %d, %r" % (
                    name, done.returncode, done.stderr)):
                continue
            image = read(out)
            expected = formula(TONES * repeat, rate, bits, factor)
            frames = len(expected) // (bits // 8)
            info = sox_info(out)
            check(info == {"-r": str(rate), "-c": "1", "-b": str(bits),
                           "-s": str(frames)},
                  "%s: sox --i says %r, not %d Hz, %d bits, %d samples" % (
                      name, info, rate, bits, frames))
            check(os.stat(out).st_size == 44 + len(expected),
                  "%s: %d bytes, not %d" % (name, os.stat(out).st_size,
                                            44 + len(expected)))
            data = image[44:]
            if data != expected:
                wrong = next(i for i in range(min(len(data), len(expected)))
                             if data[i] != expected[i]) \
                    if len(data) == len(expected) else -1
                check(False, "%s: the samples are not the formula's (first "
                      "wrong byte %d of %d)" % (name, wrong, len(expected)))
            if bits == 8 and factor == 1 and repeat == 1 and rate == 44100:
                check(image == default, "%s: not the default image" % name)
        # The default asked for is the default, byte for byte.
        same = run([WARBLET_WAV, "--volume", "0dB", "--repeat", "1", "--bits",
                    "8", "--rate", "44100", "--volume=100%", "tune.txt", "-"],
                   work)
        check(same.returncode == 0 and same.stdout == default,
              "the default's options change the image")
        # Repeating is the tune written out that many times.
        write(os.path.join(work, "thrice.txt"),
              TUNE + (b" " + TUNE.split(b" ", 1)[1]) * 2)
        check(run([WARBLET_WAV, "thrice.txt", "-"], work).stdout ==
              run([WARBLET_WAV, "--repeat", "3", "tune.txt", "-"],
                  work).stdout, "--repeat 3 is not the tune three times")
        # Too long once repeated (over 2^31 frames): refused before anything
        # is made.
        write(os.path.join(work, "hour.txt"), b"TEMPO=1 1A 1A")  # 8 minutes
        long = run([WARBLET_WAV, "--repeat", "200", "hour.txt", "long.wav"],
                   work)
        check(long.returncode == 1 and b"Tune too long" in long.stderr and
              not os.path.exists(os.path.join(work, "long.wav")),
              "--repeat 200 of 8 minutes: exit %d, %r" % (long.returncode,
                                                          long.stderr))
        for wrong in (["--bits", "12"], ["--bits=24"], ["--rate", "0"],
                      ["--rate", "999"], ["--rate", "384001"],
                      ["--rate", "44.1k"], ["--repeat", "0"],
                      ["--repeat", "-1"], ["--repeat", "100001"],
                      ["--volume", "0%"], ["--volume", "-6"],
                      ["--volume", "loud"], ["--volume", "+61dB"],
                      ["--volume", "1e3%"], ["--volume"]):
            done = run([WARBLET_WAV, *wrong, "tune.txt", "x.wav"], work)
            check(done.returncode == 2 and b"--help" in done.stderr and
                  not os.path.exists(os.path.join(work, "x.wav")),
                  "%s: exit %d, %r" % (" ".join(wrong), done.returncode,
                                       done.stderr))
    finish()


if __name__ == "__main__":
    main()

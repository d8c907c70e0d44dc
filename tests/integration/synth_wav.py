"""warblet-wav end to end: the written file read back by Python's wave module,
standard output, exit codes, and no file left behind on failure."""

import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import wave

WARBLET_WAV = os.environ.get("WARBLET_WAV", "")

OVERVIEW_TUNE = b"TEMPO=120\r\n4C2 8D2\r\n"


def project_version():
    """The version that project() sets in the top CMakeLists.txt."""
    path = os.path.join(os.environ["SOURCE_DIR"], "CMakeLists.txt")
    with open(path, encoding="utf-8") as listing:
        found = re.search(r"project\(\s*warblet\s+VERSION\s+([0-9.]+)",
                          listing.read())
    assert found, "project() names the version"
    return found.group(1)


def expected_samples(tones):
    """8-bit sample bytes of (hz, ms) tones at 44100 Hz, volume 0.1, worked
    out here from the rules (Python's round() rounds half to even)."""
    values = [0]
    for hz, ms in tones:
        k = round(441 * ms / 10)
        start = len(values) - 1
        values[start:] = [
            round(26 * math.sin((hz * 6.2831854820251465 * i) / 44100))
            for i in range(k + 1)
        ]
    return bytes((v + 128) & 0xFF for v in values)


def run(*arguments, cwd=None):
    return subprocess.run([WARBLET_WAV, *arguments], cwd=cwd,
                          capture_output=True, timeout=120)


class WarbletWavTest(unittest.TestCase):

    def setUp(self):
        self.assertTrue(WARBLET_WAV, "WARBLET_WAV names the program")
        self.directory = tempfile.TemporaryDirectory()
        self.dir = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_tune(self, name, data):
        with open(self.path(name), "wb") as tune:
            tune.write(data)
        return self.path(name)

    def test_overview_tune_is_a_standard_wav_file(self):
        tune = self.write_tune("tune.txt", OVERVIEW_TUNE)
        result = run(tune, self.path("out.wav"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"Setting tempo to 120", result.stderr)
        self.assertEqual(os.path.getsize(self.path("out.wav")), 33120)
        with wave.open(self.path("out.wav"), "rb") as sound:
            self.assertEqual(sound.getcomptype(), "NONE")
            self.assertEqual(sound.getnchannels(), 1)
            self.assertEqual(sound.getsampwidth(), 1)
            self.assertEqual(sound.getframerate(), 44100)
            self.assertEqual(sound.getnframes(), 33076)
            frames = sound.readframes(sound.getnframes())
        self.assertEqual(frames, expected_samples([(523, 500), (587, 250)]))

    def test_dash_writes_the_same_image_to_standard_output(self):
        tune = self.write_tune("tune.txt", b"4A 8X 16-")
        to_file = run(tune, self.path("out.wav"))
        to_stdout = run(tune, "-")
        self.assertEqual(to_file.returncode, 0, to_file.stderr)
        self.assertEqual(to_stdout.returncode, 0, to_stdout.stderr)
        self.assertIn(("%s:1:4: warning: wrong note '8X', a short rest in "
                       "its place\n" % tune).encode(), to_stdout.stderr)
        with open(self.path("out.wav"), "rb") as written:
            self.assertEqual(to_stdout.stdout, written.read())
        self.assertEqual(len(to_stdout.stdout), 44 + 21698)
        self.assertEqual(to_stdout.stdout[44:],
                         expected_samples([(440, 384), (0, 12), (0, 96)]))

    def test_tune_from_standard_input_writes_the_same_bytes(self):
        # Each form of text, marks and bytes above 0x7F included; the long
        # one comes through the pipe in many pieces.
        tunes = [
            ("utf-8", b"\xef\xbb\xbfTEMPO=150\r\n4C2 8\xc3\xa9 8#D\r\n"),
            ("utf-16", b"\xff\xfe" + "TEMPO=150 4C2\t8\u00e9 8#D".encode(
                "utf-16-le")),
            ("single-byte", b"TEMPO = 150 4C2 8\xe9\x80 8#D2"),
            ("long", b"TEMPO=60000" + b" 16C2 32#D" * 20000),
        ]
        for name, data in tunes:
            with self.subTest(name):
                tune = self.write_tune(name + ".txt", data)
                reference = run(tune, self.path(name + ".wav"))
                self.assertEqual(reference.returncode, 0, reference.stderr)
                with open(self.path(name + ".wav"), "rb") as f:
                    expected = f.read()
                with open(tune, "rb") as redirected:
                    from_file = subprocess.run(
                        [WARBLET_WAV, "-", self.path(name + ".wav")],
                        stdin=redirected, capture_output=True, timeout=120)
                self.assertEqual(from_file.returncode, 0, from_file.stderr)
                # The same messages, the places of wrong notes in "standard
                # input".
                self.assertEqual(from_file.stderr, reference.stderr.replace(
                    tune.encode() + b":", b"standard input:"))
                with open(self.path(name + ".wav"), "rb") as f:
                    self.assertEqual(f.read(), expected)
                piped = subprocess.run([WARBLET_WAV, "-", "-"], input=data,
                                       capture_output=True, timeout=120)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertEqual(piped.stdout, expected)

    def test_standard_input_without_a_tune_fails_and_a_file_named_dash(self):
        out = self.path("out.wav")
        with open(out, "wb") as old:
            old.write(b"old contents")
        for arguments in (["-", out], ["-", "-"]):
            empty = subprocess.run([WARBLET_WAV, *arguments],
                                   stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=120)
            self.assertEqual(empty.returncode, 1, empty.stderr)
            self.assertIn(b"standard input: it is empty", empty.stderr)
            self.assertEqual(empty.stdout, b"")
        with open(out, "rb") as kept:
            self.assertEqual(kept.read(), b"old contents")
        # A file that is named "-" is written as ./-.
        self.write_tune("-", b"4A")
        named = subprocess.run([WARBLET_WAV, "./-", "-"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=120)
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertEqual(len(named.stdout), 44 + 1 + 16934)

    def test_random_tempo_is_shown_with_its_value(self):
        tune = self.write_tune("tune.txt", b"TEMPO=-3 4A")
        result = run(tune, "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode("utf-8").splitlines()
        shown = [line for line in lines if line.startswith("  Random tempo: ")]
        self.assertEqual(len(shown), 1, lines)
        tempo = int(shown[0].split(": ")[1])
        self.assertTrue(125 <= tempo <= 240, tempo)
        frames = round(441 * (60000 // tempo) / 10)
        self.assertEqual(len(result.stdout), 44 + 1 + frames)

    def test_failures_exit_non_zero_and_leave_out_untouched(self):
        too_long = b"TEMPO=1" + b" 1A" * 300  # 13.5 hours at 8 bits
        cases = [
            ("missing tune", [self.path("none.txt")], 1),
            ("empty tune", [self.write_tune("empty.txt", b"")], 1),
            ("directory as tune", [self.dir], 1),
            ("too long", [self.write_tune("long.txt", too_long)], 1),
        ]
        for what, tune, code in cases:
            with self.subTest(what):
                out = self.path("out.wav")
                with open(out, "wb") as old:
                    old.write(b"old contents")
                result = run(*tune, out)
                self.assertEqual(result.returncode, code, result.stderr)
                with open(out, "rb") as kept:
                    self.assertEqual(kept.read(), b"old contents")
                self.assertEqual(result.stdout, b"")
                self.assertNotEqual(result.stderr, b"")
                result = run(*tune, "-")
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(result.stdout, b"")
        self.assertIn(b"Tune too long", run(self.path("long.txt"), "-").stderr)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["empty.txt", "long.txt", "out.wav"])

    def test_unwritable_output_leaves_no_file(self):
        tune = self.write_tune("tune.txt", OVERVIEW_TUNE)
        missing_dir = self.path("no-such-dir")
        result = run(tune, os.path.join(missing_dir, "out.wav"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot write", result.stderr)
        self.assertFalse(os.path.exists(missing_dir))

        closed = subprocess.run([WARBLET_WAV, tune, "-"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(closed.returncode, 0)
        full = subprocess.run(
            ["sh", "-c", 'exec "$0" "$1" - >/dev/full', WARBLET_WAV, tune],
            capture_output=True, timeout=120)
        self.assertEqual(full.returncode, 1, full.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["tune.txt"])

    def test_command_line(self):
        version = b"warblet-wav " + project_version().encode() + b"\n"
        cases = [
            ([], 2, b""),
            (["-q"], 2, b""),
            (["-", "a", "-"], 2, b""),
            (["--bogus", "a", "b"], 2, b""),
            (["--help"], 0, b"Usage: warblet-wav"),
            (["--version"], 0, version),
        ]
        for arguments, code, stdout_start in cases:
            with self.subTest(arguments=arguments):
                result = run(*arguments, cwd=self.dir)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertTrue(result.stdout.startswith(stdout_start),
                                result.stdout)
                if code == 2:
                    self.assertIn(b"--help", result.stderr)
        self.assertEqual(run("--version").stdout, version)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

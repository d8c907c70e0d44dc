"""warblet-convert and warblet-wav with MIDI files, end to end with the built
programs, and with mido (Debian's python3-mido, a MIDI library of its own)
as the independent reader of the files written: every example tune written
as MIDI holds the tune's notes (key, start and end in ms) on a grid of 480
ticks a quarter note, and lasts as long as warblet-wav's image of it to
within a millisecond a note; what MIDI cannot say is reported, --strict
writes nothing then, and --pitch-bend bends to the exact pitch. Every run is
bounded in time.

mido is importable by Debian's own /usr/bin/python3 only (the python3 first
on PATH may be another one), so the script runs itself again under that.
"""

import glob
import math
import os
import re
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    if sys.executable != "/usr/bin/python3" and os.path.exists(
            "/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    print("mido is missing: apt-get install python3-mido", file=sys.stderr)
    sys.exit(1)

CONVERT = os.environ["WARBLET_CONVERT"]
WAV = os.environ["WARBLET_WAV"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
TIMEOUT_S = 60

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(program, *arguments, stdin=b""):
    result = subprocess.run([program, *arguments], input=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=TIMEOUT_S)
    return result.returncode, result.stdout, result.stderr.decode("utf-8")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


PITCH_CLASSES = ["C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A",
                 "B"]


def tune_notes(text):
    """The tempo and (key or None, units) of a tune of plain tokens: length,
    optional dot, name, optional power-of-two octave."""
    fields = text.split()
    tempo = 156
    if fields and fields[0].upper().startswith("TEMPO="):
        tempo = int(fields.pop(0)[6:])
    notes = []
    for token in fields:
        match = re.fullmatch(r"(\d+)(\.?)(#?[A-G]|-)(\d*)", token.upper())
        assert match, token
        number = int(match.group(1))
        if match.group(2):
            number = round(number / 1.5)
        units = 32 // number
        octave = int(match.group(4) or "1")
        if match.group(3) == "-":
            notes.append((None, units))
            continue
        assert octave & (octave - 1) == 0, token
        key = 60 + PITCH_CLASSES.index(match.group(3)) + 12 * int(
            math.log2(octave))
        notes.append((key, units))
    return tempo, notes


def midi_notes(path):
    """mido's reading of a file: its type, division, tempos, programs and
    the notes as (key, start ms, end ms), with the file's length in ms."""
    midi = mido.MidiFile(path)
    tempos, programs, notes, started, bends = [], [], [], {}, []
    now = 0.0
    for message in midi:  # times in seconds, by the file's tempos
        now += message.time
        if message.type == "set_tempo":
            tempos.append(message.tempo)
        elif message.type == "program_change":
            programs.append(message.program)
        elif message.type == "pitchwheel":
            bends.append(message.pitch)
        elif message.type == "note_on" and message.velocity > 0:
            started[message.note] = now
        elif message.type in ("note_off", "note_on"):
            notes.append((message.note, started.pop(message.note) * 1000,
                          now * 1000))
    return {"type": midi.type, "division": midi.ticks_per_beat,
            "tracks": len(midi.tracks), "tempos": tempos,
            "programs": programs, "notes": notes, "bends": bends,
            "name": midi.tracks[0].name, "length_ms": now * 1000}


def wav_ms(work, tune):
    out = os.path.join(work, "length.wav")
    code, _, messages = run(WAV, tune, out)
    check(code == 0, "warblet-wav " + tune + ": " + messages)
    frames = (len(read(out)) - 44) if code == 0 else 0
    return (frames - 1) / 44.1


def examples_as_midi(work):
    for example in sorted(glob.glob(os.path.join(SOURCE_DIR, "examples",
                                                 "*.txt"))):
        text = read(example).decode("ascii")
        name = os.path.splitext(os.path.basename(example))[0]
        out = os.path.join(work, name + ".mid")
        code, _, messages = run(CONVERT, "--to", "midi", example, out)
        check(code == 0, example + " converts to MIDI: " + messages)
        if code != 0:
            continue
        drawn = re.search(r"wrote 'tempo (\d+) ", messages)
        if drawn:  # a random tempo, drawn and reported
            text = re.sub(r"(?i)^tempo=-\d+", "TEMPO=" + drawn.group(1), text)
        else:
            check(messages == "", example + " is exact in MIDI: " + messages)
        tempo, notes = tune_notes(text)
        midi = midi_notes(out)
        check(midi["type"] == 0 and midi["tracks"] == 1 and
              midi["division"] == 480, example + ": type 0, one track, 480")
        check(midi["tempos"] == [round(60000000 / tempo)],
              example + ": the tempo " + str(midi["tempos"]))
        check(midi["programs"] == [79] and midi["name"] == name,
              example + ": the program and the track name")
        expected, played, now, player_ms, count = [], [], 0.0, 0, 0
        # 60 ticks a thirty-second at the file's whole microseconds a
        # quarter note.
        unit_ms = round(60000000 / tempo) / 8000
        for key, units in notes:
            exact_ms = units * unit_ms
            whole_ms = units * 7500 // tempo  # as the player counts
            if key is not None:
                expected.append((key, now, now + exact_ms))
                played.append((player_ms, player_ms + whole_ms))
            now += exact_ms
            player_ms += whole_ms
            count += 1
        check([n[0] for n in midi["notes"]] == [e[0] for e in expected],
              example + ": the keys")
        check(all(abs(m[1] - e[1]) < 0.01 and abs(m[2] - e[2]) < 0.01
                  for m, e in zip(midi["notes"], expected)),
              example + ": every note's start and end on the tune's grid")
        check(all(0 <= m[1] - p[0] < count and 0 <= m[2] - p[1] < count
                  for m, p in zip(midi["notes"], played)),
              example + ": the player's times within a ms a note")
        length = wav_ms(work, example) if not drawn else player_ms
        check(0 <= midi["length_ms"] - length < count + 1,
              "%s: MIDI's %.3f ms against the player's %.3f ms" %
              (example, midi["length_ms"], length))


def reports_strict_and_failures(work):
    tune = os.path.join(work, "between.txt")
    out = os.path.join(work, "between.mid")
    write(tune, b"TEMPO=120\n4C3 4X\n")
    code, _, messages = run(CONVERT, "--to", "midi", tune, out)
    check(code == 0 and messages == (
        tune + ":2:1: '4C3': wrote 'G5 for 480 ticks' instead (it sounds at "
        "785 Hz, 2.2 cents above G5, the nearest MIDI key)\n" + tune +
        ":2:5: '4X': wrote 'a rest of 15 ticks' instead (not a Warblet note: "
        "the player rests a quarter of a thirty-second there)\n"),
        "the reports of a key between keys and a wrong note: " + messages)
    write(out, b"kept")
    code, _, messages = run(CONVERT, "--strict", "--to", "midi", tune, out)
    check(code == 1 and read(out) == b"kept" and messages.endswith(
        "warblet-convert: 2 approximations and --strict: nothing written\n"),
        "--strict writes nothing: " + messages)
    code, _, messages = run(CONVERT, "--to=midi", "--pitch-bend", tune, out)
    midi = midi_notes(out)
    check(code == 0 and "G5" not in messages and
          midi["bends"] == [8283 - 8192],
          "--pitch-bend bends 785 Hz: %s %s" % (midi["bends"], messages))
    write(tune, b"TEMPO=0 4C")
    write(out, b"kept")
    code, _, messages = run(CONVERT, "--to", "midi", tune, out)
    check(code == 1 and read(out) == b"kept" and messages == (
        tune + ":1:1: 'TEMPO=0': a tempo of 0 gives every note no time at "
        "all, which MIDI cannot say\nwarblet-convert: nothing written\n"),
        "a tempo of 0: " + messages)
    code, _, messages = run(CONVERT, "--to", "mp3", tune, out)
    check(code == 2 and "--to takes warblet, rtttl or midi, not 'mp3'" in
          messages, "--to mp3: " + messages)
    code, stdout, messages = run(CONVERT, "--to", "midi", "-", "-",
                                 stdin=b"TEMPO=120 4A")
    check(code == 0 and stdout.startswith(b"MThd") and
          b"\xff\x03\x04tune" in stdout, "standard input to standard output")


def main():
    with tempfile.TemporaryDirectory() as work:
        examples_as_midi(work)
        reports_strict_and_failures(work)
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("all MIDI checks passed")


main()

"""warblet-convert's choice of the melody in MIDI files that other programs
made: abc2midi (Debian's abcmidi) from the traditional tunes written for
these tests (tests/midi_corpus/*.abc) and from the examples Debian's abcmidi
ships, lilypond's MIDI of the .ly files kept beside their output
(tests/midi_corpus/lilypond/, made again by scripts/midi-corpus), and files
that mido writes here, laid out as General MIDI arrangements are. For each
file the table holds the track and channel a listener would hum, and the
converter must take that line and say so, naming the runners-up with the
options that pick them; the runner-up it names must convert when asked for.
Every run is bounded in time.

mido is importable by Debian's own /usr/bin/python3 only, so the script runs
itself again under that.
"""

import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from mido_import import import_mido  # noqa: E402

mido = import_mido()

CONVERT = os.environ["WARBLET_CONVERT"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
CORPUS = os.path.join(SOURCE_DIR, "tests", "midi_corpus")
ABC_EXAMPLES = "/usr/share/doc/abcmidi/examples"
from checks import check, finish, run  # noqa: E402

# The line a listener hums in each file: (track, channel), from 1.
ABC_TUNES = {
    "greensleeves": (2, 1),  # guitar chords on the beat, bass below
    "scarborough": (2, 1),
    "sailor": (2, 1),
    "grace": (2, 1),  # long notes over busier chords
    "washerwoman": (2, 1),
    "twinkle": (2, 1),  # a higher descant of long notes in track 4
    "boatmen": (2, 1),  # a tune in the bass, the chords above it
}
ABC_EXAMPLE_TUNES = {  # Debian's abcmidi examples, by file and tune (X:, or the first)
    ("araber", None): (2, 1),
    ("baym_rebin", None): (2, 1),  # two tempos at tick 0
    ("boys", None): (2, 1),
    ("coleraine", None): (2, 1),
    ("dergasn", None): (2, 1),
    ("daramud", None): (1, 1),
    ("detune", None): (1, 1),
    ("demo", 1): (1, 1),
    ("demo", 2): (1, 1),
    ("demo", 3): (1, 1),
    ("demo", 4): (2, 1),  # four voices, the tune on top
    ("demo", 5): (2, 1),
    ("demo", 6): (2, 1),
    ("demo", 7): (2, 1),
    ("demo", 8): (2, 1),
    ("demo", 10): (2, 1),
    ("demo", 12): (2, 1),  # drums busier than the tune
}
LILYPOND = {
    "old-hundredth": (2, 1),  # soprano and alto on the upper staff
    "tallis": (2, 1),  # four staves; the alto has more notes
    "minuet": (2, 1),  # an Alberti bass of three times the notes
    "leadsheet": (3, 2),  # chord names, the tune on a flute, a bass
}


def melody_line(messages):
    for line in messages.splitlines():
        if ": melody from " in line:
            return line
    return ""


def chosen(line):
    match = re.search(r": melody from track (\d+)(?: \([^)]*\))?, channel "
                      r"(\d+):", line)
    return (int(match.group(1)), int(match.group(2))) if match else None


def check_choice(work, path, expected):
    code, _, messages = run(CONVERT, path, os.path.join(work, "out.txt"))
    line = melody_line(messages)
    check(code == 0 and chosen(line) == expected,
          "%s: expected the melody of track %d, channel %d: %s" % (
              path, expected[0], expected[1], line or messages))
    runners = re.findall(r"--track (\d+) --channel (\d+)", line)
    for track, channel in runners[:1]:
        code, _, asked = run(CONVERT, "--track", track, "--channel", channel,
                             path, os.path.join(work, "other.txt"))
        check(code == 0 and chosen(melody_line(asked)) ==
              (int(track), int(channel)),
              "%s: the runner-up named converts when asked for: %s" % (
                  path, asked))


def abc2midi(work, abc, name, number=None):
    """The first tune of `abc`, or tune X:`number`, as abc2midi writes it."""
    out = os.path.join(work, name + ".mid")
    code, _, messages = run("abc2midi", abc,
                            *([str(number)] if number else []), "-o", out)
    check(code == 0 and os.path.exists(out),
          "abc2midi " + abc + ": " + messages)
    return out


def gm_file(path, tracks, ticks=480, tempo=500000, kind=1):
    """A file of `tracks`, each (name, channel, program, [(key or chord,
    ticks)]), written by mido."""
    midi = mido.MidiFile(type=kind, ticks_per_beat=ticks)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=tempo, time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=4,
                                      denominator=4, time=0))
    midi.tracks.append(conductor)
    merged = []
    for name, channel, program, notes in tracks:
        track = mido.MidiTrack()
        if name:
            track.append(mido.MetaMessage("track_name", name=name, time=0))
        track.append(mido.Message("program_change", channel=channel - 1,
                                  program=program, time=0))
        for keys, length in notes:
            keys = keys if isinstance(keys, list) else [keys]
            for key in keys:
                track.append(mido.Message("note_on", channel=channel - 1,
                                          note=key, velocity=90, time=0))
            for i, key in enumerate(keys):
                track.append(mido.Message("note_off", channel=channel - 1,
                                          note=key, velocity=0,
                                          time=length if i == 0 else 0))
        midi.tracks.append(track)
        merged.append(track)
    if kind == 0:
        midi.tracks = [mido.merge_tracks(midi.tracks)]
    midi.save(path)


def gm_arrangements(work):
    """Files laid out as General MIDI arrangements are, and the line a
    listener hums in each."""
    tune = [(76, 480), (74, 240), (72, 240), (74, 480), (76, 480),
            (76, 480), (76, 960), (74, 480), (74, 480), (74, 960),
            (76, 480), (79, 480), (79, 960)] * 2
    bass = [(k, 240) for k in [36, 43, 36, 43, 41, 48, 41, 48, 43, 50, 43,
                               50, 36, 43, 36, 43]] * 6
    pad = [([60, 64, 67], 1920), ([65, 69, 72], 1920), ([67, 71, 74], 1920),
           ([60, 64, 67], 1920)] * 3
    arpeggio = [(k, 120) for k in [48, 55, 60, 64, 60, 55] * 20]
    drums = [(36, 240), (42, 240), (38, 240), (42, 240)] * 24
    files = {}

    path = os.path.join(work, "gm-named.mid")  # a named melody, a busy bass
    gm_file(path, [("Bass", 2, 33, bass), ("Strings", 3, 48, pad),
                   ("Melody", 1, 73, tune), ("Drums", 10, 0, drums)])
    files[path] = (4, 1)

    path = os.path.join(work, "gm-unnamed.mid")  # the names say nothing
    gm_file(path, [("", 2, 33, bass), ("", 3, 0, arpeggio),
                   ("", 4, 48, pad), ("", 1, 56, tune)])
    files[path] = (5, 1)

    path = os.path.join(work, "gm-type0.mid")  # one track: triads, the tune
    triads = [([55, 60, 64], 480)] * 24
    gm_file(path, [("", 1, 0, triads), ("", 3, 73, tune)], kind=0)
    files[path] = (1, 3)

    path = os.path.join(work, "gm-high-pad.mid")  # a pad above the tune
    high_pad = [([84, 88, 91], 1920)] * 12
    gm_file(path, [("", 2, 89, high_pad), ("", 1, 65, tune),
                   ("", 3, 33, bass)])
    files[path] = (3, 1)
    return files


def main():
    if shutil.which("abc2midi") is None:
        print("abc2midi is missing: apt-get install abcmidi", file=sys.stderr)
        sys.exit(1)
    with tempfile.TemporaryDirectory() as work:
        for name, expected in ABC_TUNES.items():
            path = abc2midi(work, os.path.join(CORPUS, name + ".abc"), name)
            check_choice(work, path, expected)
        check(os.path.isdir(ABC_EXAMPLES),
              "Debian's abcmidi ships its examples in " + ABC_EXAMPLES)
        for (name, number), expected in ABC_EXAMPLE_TUNES.items():
            path = abc2midi(work, os.path.join(ABC_EXAMPLES, name + ".abc"),
                            "example-%s-%s" % (name, number), number)
            check_choice(work, path, expected)
        for name, expected in LILYPOND.items():
            check_choice(work, os.path.join(CORPUS, "lilypond",
                                            name + ".midi"), expected)
        for path, expected in gm_arrangements(work).items():
            check_choice(work, path, expected)
    finish()


main()

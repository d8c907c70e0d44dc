"""warblet-convert and warblet-wav with MIDI files, end to end with the built
programs, and with mido (Debian's python3-mido, a MIDI library of its own)
as the independent reader of the files written and the independent writer
of files read: every example tune written as MIDI holds the tune's notes
(key, start and end in ms) on a grid of 480 ticks a quarter note, and lasts
as long as warblet-wav's image of it to within a millisecond a note, with a
time signature that midi2abc (Debian's abcmidi) finds; read
back, it sounds the same wherever nothing was reported; what MIDI cannot say
is reported, --strict writes nothing then, and --pitch-bend bends to the
exact pitch. Files that mido writes (type 0 and 1, chords, overlaps, tempo
changes, drums) are read as a sequencer plays their melody, and warblet-wav
writes for them the image of their conversion. Broken files (hand-made
bytes, and 100 MB of random ones) end at once with exit 1, one message with
the byte offset and nothing written. Every run is bounded in time.

mido is importable by Debian's own /usr/bin/python3 only (the python3 first
on PATH may be another one), so the script runs itself again under that.
"""

import glob
import math
import os
import re
import resource
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from mido_import import import_mido  # noqa: E402

mido = import_mido()

CONVERT = os.environ["WARBLET_CONVERT"]
WAV = os.environ["WARBLET_WAV"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
from checks import check, failures, read, run, write  # noqa: E402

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
    tempos, programs, notes, started, bends, meters = [], [], [], {}, [], []
    now = 0.0
    for message in midi:  # times in seconds, by the file's tempos
        now += message.time
        if message.type == "set_tempo":
            tempos.append(message.tempo)
        elif message.type == "program_change":
            programs.append(message.program)
        elif message.type == "pitchwheel":
            bends.append(message.pitch)
        elif message.type == "time_signature":
            meters.append((now, message.numerator, message.denominator))
        elif message.type == "note_on" and message.velocity > 0:
            started[message.note] = now
        elif message.type in ("note_off", "note_on"):
            notes.append((message.note, started.pop(message.note) * 1000,
                          now * 1000))
    return {"type": midi.type, "division": midi.ticks_per_beat,
            "tracks": len(midi.tracks), "tempos": tempos,
            "programs": programs, "notes": notes, "bends": bends,
            "meters": meters,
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
        check(len(midi["meters"]) == 1 and midi["meters"][0][1] in (3, 4) and
              midi["meters"][0][0] == 0, example + ": one time signature at "
              "its start: " + str(midi["meters"]))
        code, abc, abc_messages = run("midi2abc", out)
        check(code == 0 and b"Missing time signature" not in abc,
              example + ": midi2abc reads it whole: " + abc_messages)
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


def wav_image(work, path, *options):
    out = os.path.join(work, "image.wav")
    if os.path.exists(out):
        os.unlink(out)
    code, _, messages = run(WAV, *options, path, out)
    check(code == 0, "warblet-wav %s: %s" % (path, messages))
    return read(out) if code == 0 else b"", messages


def examples_come_back(work):
    for example in sorted(glob.glob(os.path.join(SOURCE_DIR, "examples",
                                                 "*.txt"))):
        name = os.path.splitext(os.path.basename(example))[0]
        mid = os.path.join(work, name + ".mid")
        back = os.path.join(work, "back.txt")
        code, _, there = run(CONVERT, "--to", "midi", example, mid)
        code_back, _, messages = run(CONVERT, mid, back)
        check(code == 0 and code_back == 0, example + ": there and back")
        melody = mid + ": melody from track 1 (" + name + "), channel 1: "
        check(messages.startswith(melody) and messages.count("\n") == 1,
              example + ": read back with nothing to report: " + messages)
        if there == "":
            check(wav_image(work, back)[0] == wav_image(work, example)[0],
                  example + " sounds the same after the round trip")
        image, wav_messages = wav_image(work, mid)
        check(image == wav_image(work, back)[0] and
              "  Read as MIDI: " + melody in wav_messages,
              example + ": warblet-wav on the MIDI file writes its "
              "conversion's image: " + wav_messages)


def mido_file(path, kind, tracks, ticks_per_beat=96):
    midi = mido.MidiFile(type=kind, ticks_per_beat=ticks_per_beat)
    for messages in tracks:
        track = mido.MidiTrack()
        track.extend(messages)
        midi.tracks.append(track)
    midi.save(path)


def notes(*spec, channel=0):
    """Messages for (key, delta before it, length) with nothing between."""
    messages = []
    for key, before, length in spec:
        messages.append(mido.Message("note_on", note=key, velocity=80,
                                     time=before, channel=channel))
        messages.append(mido.Message("note_off", note=key, velocity=0,
                                     time=length, channel=channel))
    return messages


def chord(keys, length, channel=0):
    messages = [mido.Message("note_on", note=k, velocity=80, time=0,
                             channel=channel) for k in keys]
    messages += [mido.Message("note_off", note=k, time=length if i == 0
                              else 0, channel=channel)
                 for i, k in enumerate(keys)]
    return messages


def every_kind_of_message(work):
    # Between the notes, every channel message of one and of two data bytes
    # (channel pressure, key pressure, controllers, program changes, a pitch
    # bend at its centre), on the melody's channel and another, as mido
    # writes them: the melody is read past them, with nothing to report.
    others = []
    for channel in (0, 3):
        others += [
            mido.Message("aftertouch", value=40, channel=channel),
            mido.Message("polytouch", note=72, value=30, channel=channel),
            mido.Message("control_change", control=7, value=100,
                         channel=channel),
            mido.Message("program_change", program=5, channel=channel),
            mido.Message("pitchwheel", pitch=0, channel=channel),
            mido.Message("aftertouch", value=41, channel=channel)]
    events = list(others)
    for key in (72, 74, 76):
        events += [mido.Message("note_on", note=key, velocity=80, time=0)]
        events += others
        events += [mido.Message("aftertouch", value=50, time=48),
                   mido.Message("note_off", note=key, time=48)]
        events += others
    mid = os.path.join(work, "messages.mid")
    mido_file(mid, 0, [events])
    code, out, messages = run(CONVERT, mid, "-")
    check(code == 0 and out == b"TEMPO=120\n4C2 4D2 4E2\n" and
          len(messages.splitlines()) == 1,
          "every kind of message between the notes: %r %s" % (out, messages))


def rests_at_the_end(work):
    # A tune that ends in rests lasts to their end in MIDI, as mido reads
    # it, and reads back with them.
    tune = os.path.join(work, "rests.txt")
    mid = os.path.join(work, "rests.mid")
    write(tune, b"TEMPO=120 4C 4- 4-\n")
    code, _, messages = run(CONVERT, "--to", "midi", tune, mid)
    check(code == 0 and abs(midi_notes(mid)["length_ms"] - 1500) < 0.01,
          "rests at the end: %s %s" % (midi_notes(mid)["length_ms"]
                                       if code == 0 else "", messages))
    code, out, messages = run(CONVERT, mid, "-")
    check(code == 0 and out == b"TEMPO=120\n4C 2-\n",
          "rests at the end, read back: %r %s" % (out, messages))


def tempos_as_written(work):
    # A plain scale at 90 a minute, its microseconds rounded down (666666),
    # as programs write it: whole to a fraction of a millisecond over the
    # tune, so --strict takes it. abc2midi's two tempos at tick 0 (120,
    # then the tune's): the tune's.
    mid = os.path.join(work, "ninety.mid")
    scale = notes(*[(key, 0, 96) for key in (60, 62, 64, 65, 67, 69, 71, 72)])
    mido_file(mid, 0, [[mido.MetaMessage("set_tempo", tempo=666666)] + scale])
    code, out, messages = run(CONVERT, "--strict", mid, "-")
    check(code == 0 and out == b"TEMPO=90\n4C 4D 4E 4F 4G 4A 4B 4C2\n" and
          len(messages.splitlines()) == 1,
          "90 a minute in 666666 microseconds: %r %s" % (out, messages))
    mido_file(mid, 0, [[mido.MetaMessage("set_tempo", tempo=500000),
                        mido.MetaMessage("set_tempo", tempo=750000)] + scale])
    code, out, messages = run(CONVERT, "--strict", mid, "-")
    check(code == 0 and out == b"TEMPO=80\n4C 4D 4E 4F 4G 4A 4B 4C2\n",
          "two tempos at tick 0: %r %s" % (out, messages))


def mido_inputs(work):
    # Type 0: everything in one track, the drums on channel 10 busier than
    # the melody; a chord, an overlap, and a tempo change.
    mid = os.path.join(work, "type0.mid")
    drums = []
    for _ in range(12):
        drums += notes((36, 0, 24), channel=9)
    events = [mido.MetaMessage("set_tempo", tempo=500000, time=0)]
    events += chord([60, 64, 67], 96)
    events += [mido.Message("note_on", note=72, velocity=80, time=0),
               mido.Message("note_on", note=71, velocity=80, time=84),
               mido.Message("note_off", note=72, time=12),
               mido.Message("note_off", note=71, time=96),
               mido.MetaMessage("set_tempo", tempo=250000, time=0)]
    events += notes((74, 0, 192))
    mido_file(mid, 0, [mido.merge_tracks([events, drums])])
    code, out, messages = run(CONVERT, mid, "-")
    check(code == 0 and out == b"TEMPO=120\n4G 4C2 4B 4D2\n",
          "type 0: the melody: %r %s" % (out, messages))
    lines = messages.splitlines()
    check(lines[0] == mid + ": melody from track 1, channel 1: 6 notes, "
          "the likeliest tune (its single notes weighed by their height)",
          "type 0: " + lines[0])
    check(mid + ":track 1:1.1.0: 'G4 E4 C4': wrote 'G4' instead (notes "
          "sound together here" in messages and
          mid + ":track 1:1.2.84: 'C5 B4': wrote 'C5' instead" in messages and
          mid + ":track 1:1.4.0: 'Set Tempo 120 to 240': wrote nothing "
          "instead" in messages, "type 0: the reports: " + messages)

    # Type 1: a conductor track (tempo, 3/4), the melody, a bass line and
    # drums; the melody has the most notes outside the drums.
    mid = os.path.join(work, "type1.mid")
    conductor = [mido.MetaMessage("set_tempo", tempo=400000, time=0),
                 mido.MetaMessage("time_signature", numerator=3,
                                  denominator=4, time=0)]
    melody = [mido.MetaMessage("track_name", name="Tune")]
    melody += notes((76, 0, 48), (74, 0, 48), (72, 0, 96), (79, 48, 192))
    bass = notes((48, 0, 288), (43, 0, 96), channel=1)
    drums = []
    for _ in range(20):
        drums += notes((42, 0, 12), (38, 12, 12), channel=9)
    mido_file(mid, 1, [conductor, melody, bass, drums])
    code, out, messages = run(CONVERT, "--strict", mid, "-")
    check(code == 0 and out == b"TEMPO=150\n8E2 8D2 4C2 8- 2G2\n" and
          messages.startswith(mid + ": melody from track 2 (Tune), channel "
                              "1: 4 notes,"),
          "type 1: the melody %r %s" % (out, messages))
    image, wav_messages = wav_image(work, mid)
    text = os.path.join(work, "type1.txt")
    write(text, out)
    check(image == wav_image(work, text)[0],
          "type 1: warblet-wav writes the conversion's image")
    code, out, messages = run(CONVERT, "--track", "3", mid, "-")
    check(code == 0 and out == b"TEMPO=150\n2C 4C 4G\n" and
          messages.startswith(mid + ": melody from track 3, channel 2: 2 "
                              "notes, the likeliest tune of the track's") and
          "'C3 for 288 ticks, 1200.0 ms': wrote '2C 4C' instead (it lies "
          "outside Warblet's notes (C4 to B8): it moves by octaves into them; "
          "no single Warblet note lasts as long" in messages,
          "--track 3: %r %s" % (out, messages))
    code, out, messages = run(CONVERT, "--channel=10", "--to", "rtttl", mid,
                              "-")
    check(code == 0 and out.startswith(b"type1:d=") and
          "track 4, channel 10: 40 notes" in messages,
          "--channel 10 --to rtttl: %r %s" % (out, messages))
    code, out, messages = run(CONVERT, "--to", "midi", mid, "-")
    check(code == 1 and "is a MIDI file already" in messages,
          "MIDI to MIDI: " + messages)
    # --quiet keeps the errors only.
    for program in (CONVERT, WAV):
        code, _, messages = run(program, "--quiet", mid,
                                os.path.join(work, "quiet.out"))
        check(code == 0 and messages == "", "--quiet: " + messages)
    code, _, messages = run(CONVERT, "-q", "--from", "midi", os.path.join(
        SOURCE_DIR, "examples", "ode-to-joy.txt"), "-")
    check(code == 1 and messages.endswith(
        "ode-to-joy.txt:byte 0: expected a MIDI file's header chunk, \"MThd\" "
        "and 10 bytes more\nwarblet-convert: nothing written\n"),
        "--quiet keeps the error: " + messages)

    # A kind of report that repeats: three in full, then the places.
    mid_repeats = os.path.join(work, "repeats.mid")
    events = []
    for _ in range(8):
        events += chord([64, 60], 96)
    mido_file(mid_repeats, 0, [events])
    for program, lead in ((CONVERT, ""), (WAV, "  ")):
        code, _, messages = run(program, mid_repeats,
                                os.path.join(work, "repeats.out"))
        check(code == 0 and messages.count("'E4 C4': wrote 'E4'") == 3 and
              lead + mid_repeats + ": and 5 more like the one at track 1:1.3.0: track 1:1.4.0, "
              "track 1:2.1.0, track 1:2.2.0, track 1:2.3.0, track 1:2.4.0\n"
              in messages, "repeated reports summarised: " + messages)

    code, out, messages = run(CONVERT, "--track", "9", mid, "-")
    check(code == 1 and messages == mid + ":track 9: the file has 4 tracks\n"
          "warblet-convert: nothing written\n", "--track 9: " + messages)


def chunk(kind, data):
    return kind + len(data).to_bytes(4, "big") + data


HEADER = b"MThd" + bytes([0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0])
END = bytes([0, 0xFF, 0x2F, 0])


def broken_files(work):
    cases = [
        ("truncated", HEADER + b"MTr", 14,
         "expected track 1 of 1 (a chunk of \"MTrk\" and its length), found "
         "the end of the file"),
        ("status", HEADER + b"MTrk" + bytes([0, 0, 0, 9, 0, 0x90, 60, 0xF4]),
         25, "expected a data byte (below 0x80), found 0xF4"),
        ("running", HEADER + chunk(b"MTrk", bytes([0, 60, 100]) + END), 23,
         "expected a status byte, found 0x3C (running status before any "
         "status byte)"),
        ("quantity", HEADER + chunk(b"MTrk", bytes([0x81] * 4 + [0, 0x90, 60,
                                                                 1]) + END),
         22, "expected a variable-length quantity of at most 4 bytes"),
        ("long", HEADER + chunk(b"MTrk", bytes([0xFF, 0xFF, 0xFF, 0x7F, 0x90,
                                                60, 1]) +
                                bytes([0xFF, 0xFF, 0xFF, 0x7F, 60, 1]) * 8),
         71, "the delta times sum past 2^31 - 1 ticks; expected a shorter "
         "track"),
        ("smpte", b"MThd" + bytes([0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0x28]) +
         chunk(b"MTrk", END), 12,
         "SMPTE time (25 frames a second) is not read: expected a division "
         "in ticks a quarter note"),
    ]
    for name, data, offset, message in cases:
        mid = os.path.join(work, name + ".mid")
        out = os.path.join(work, name + ".txt")
        write(mid, data)
        write(out, b"kept")
        code, _, messages = run(CONVERT, mid, out)
        check(code == 1 and read(out) == b"kept" and messages ==
              "%s:byte %d: %s\nwarblet-convert: nothing written\n" %
              (mid, offset, message), name + ": " + messages)
        wav = os.path.join(work, name + ".wav")
        write(wav, b"kept")
        code, _, messages = run(WAV, mid, wav)
        check(code == 1 and read(wav) == b"kept" and
              "warblet-wav: %s:byte %d: %s\n" % (mid, offset, message) in
              messages, name + " in warblet-wav: " + messages)

    # Oddities that real files carry are no errors; a file without notes is.
    mid = os.path.join(work, "unended.mid")
    write(mid, HEADER + chunk(b"MTrk", bytes([0, 0x90, 60, 100, 0x83, 0x60,
                                              0xC0, 1]) + END))
    code, out, messages = run(CONVERT, mid, "-")
    check(code == 0 and out == b"TEMPO=120\n4C\n" and mid +
          ":track 1:1.1.0: 'C4': wrote nothing instead (the note has no Note "
          "Off: it stops at the end of its track)\n" in messages,
          "a note without its Note Off: %r %s" % (out, messages))
    code, out, messages = run(CONVERT, "--strict", mid, "-")
    check(code == 1 and out == b"" and messages.endswith(
        "1 approximation and --strict: nothing written\n"),
        "--strict and a MIDI file: " + messages)
    write(mid, HEADER + chunk(b"MTrk", bytes([0, 0xFF, 0x01, 2, 0x68, 0x69]) +
                              END))
    code, out, messages = run(CONVERT, mid, "-")
    check(code == 1 and out == b"" and messages == mid + ":every track: no "
          "notes\nwarblet-convert: nothing written\n",
          "a file without notes: " + messages)

    # A file that ends early, as midicsv and timidity read it: what is whole,
    # with where the file ends, exit 0 unless --strict.
    note = bytes([0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 64])
    whole = HEADER + chunk(b"MTrk", note + END)
    cases = [
        ("the final byte missing", whole[:-1],
         "the file ends 1 byte before the end of track 1"),
        ("the track 10 bytes longer than the file", whole[:18] +
         (len(note + END) + 10).to_bytes(4, "big") + note + END,
         "the file ends 10 bytes before the end of track 1"),
        ("the header's second track missing", whole[:11] + bytes([2]) +
         whole[12:], "the header counts 2 tracks, and the file ends after 1"),
    ]
    for name, data, why in cases:
        write(mid, data)
        code, out, messages = run(CONVERT, mid, "-")
        check(code == 0 and out == b"TEMPO=120\n4C\n" and mid +
              ":track 1:1.2.0: 'the end of the file at byte %d': wrote "
              "nothing instead (%s" % (len(data), why) in messages,
              "%s: %r %s" % (name, out, messages))
        code, out, messages = run(CONVERT, "--strict", mid, "-")
        check(code == 1 and out == b"" and messages.endswith(
            "1 approximation and --strict: nothing written\n"),
            name + " and --strict: " + messages)
        code, _, messages = run(WAV, mid, os.path.join(work, "short.wav"))
        check(code == 0 and len(read(os.path.join(work, "short.wav"))) ==
              44 + 1 + 22050, name + " in warblet-wav: " + messages)


def random_bytes(work):
    """100 MB of random bytes, as a MIDI file and behind a MIDI header: both
    end at once, in a bounded memory."""
    mid = os.path.join(work, "random.mid")
    data = os.urandom(100 * 1024 * 1024)
    for name, content, options in (("random", data, ["--from", "midi"]),
                                   ("behind a header", HEADER + b"MTrk" +
                                    data, [])):
        write(mid, content)
        started = time.monotonic()
        code, out, messages = run(CONVERT, *options, mid, "-")
        took = time.monotonic() - started
        check(code == 1 and out == b"" and messages.count("\n") == 2 and
              messages.startswith(mid + ":byte ") and took < 20,
              "%s: exit %d after %.1f s: %s" % (name, code, took, messages))
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    check(peak_kib < 1024 * 1024, "the largest run took %d KiB" % peak_kib)
    os.unlink(mid)


def help_and_man_pages():
    """Every MIDI option is in --help and in the man page of the program
    that takes it."""
    for program, page, options in (
            (CONVERT, "warblet-convert", ["--to", "--track", "--channel",
                                          "--pitch-bend"]),
            (WAV, "warblet-wav", ["--track", "--channel"])):
        code, out, _ = run(program, "--help")
        text = out.decode("utf-8")
        manual = read(os.path.join(SOURCE_DIR, "data", "man", page + ".1.in")
                      ).decode("utf-8").replace("\\-", "-")
        check(code == 0 and "midi" in text and "MThd" in text,
              page + " --help tells of MIDI")
        for option in options:
            check(option + " N" in text or option + " NOTATION" in text or
                  option + " " in text, page + " --help has " + option)
            check(".BI " + option in manual or ".B " + option in manual,
                  page + ".1 has " + option)


def main():
    help_and_man_pages()
    with tempfile.TemporaryDirectory() as work:
        examples_as_midi(work)
        reports_strict_and_failures(work)
        examples_come_back(work)
        mido_inputs(work)
        tempos_as_written(work)
        rests_at_the_end(work)
        every_kind_of_message(work)
        broken_files(work)
        random_bytes(work)
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("all MIDI checks passed")


main()

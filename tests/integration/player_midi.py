"""MIDI files that another program wrote (mido, Debian's python3-mido),
plain and wrapped in RIFF as Windows keeps them (.rmi, wrapped here by
hand): the player reads them by the rule and the conversion of
warblet-wav, with one line "  Read as MIDI: ..." after "Read data .. OK"
and no wrong note; warblet-wav and warblet-convert read RIFF MIDI as the
file it wraps. The player's output goes to a pipe (UTF-16 LE); SDL's dummy
driver keeps it quiet. Every run is bounded in time.

mido is importable by Debian's own /usr/bin/python3 only (the python3 first
on PATH may be another one), so the script runs itself again under that."""

import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from mido_import import import_mido  # noqa: E402

mido = import_mido()

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
WARBLET_CONVERT = os.environ.get("WARBLET_CONVERT", "")
RUN_TIMEOUT_S = 60
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def run(argv):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy",
               PULSE_SERVER="unix:/nonexistent/warblet-no-server")
    done = subprocess.run(argv, stdin=subprocess.DEVNULL,
                          capture_output=True, env=env,
                          timeout=RUN_TIMEOUT_S)
    return done.returncode, done.stdout, done.stderr.decode("utf-8",
                                                            "replace")


def player_lines(path):
    code, out, _ = run([WARBLET, path])
    check(code == 0, "%s: the player exits %d" % (path, code))
    return out.decode("utf-16-le", "replace").split("\r\n")


def rmid(smf, extra=b""):
    """RIFF MIDI around `smf`: an INFO list, `extra` chunks, then data."""
    def chunk(name, body):
        return name + struct.pack("<I", len(body)) + body + \
            (b"\0" if len(body) % 2 else b"")
    body = b"RMID" + chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Tune\0")) + \
        extra + chunk(b"data", smf)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def notes(*spec, channel=0):
    messages = []
    for key, gap, length in spec:
        messages.append(mido.Message("note_on", note=key, velocity=80,
                                     time=gap, channel=channel))
        messages.append(mido.Message("note_off", note=key, velocity=0,
                                     time=length, channel=channel))
    return messages


def main():
    with tempfile.TemporaryDirectory() as work:
        # A conductor track, the melody and a bass line, at 150 a minute.
        midi = mido.MidiFile(type=1, ticks_per_beat=96)
        conductor = [mido.MetaMessage("set_tempo", tempo=400000, time=0)]
        melody = [mido.MetaMessage("track_name", name="Tune")]
        melody += notes((76, 0, 48), (74, 0, 48), (72, 0, 96), (79, 48, 192))
        bass = notes((48, 0, 288), (43, 0, 96), channel=1)
        for events in (conductor, melody, bass):
            track = mido.MidiTrack()
            track.extend(events)
            midi.tracks.append(track)
        plain = os.path.join(work, "song.mid")
        midi.save(plain)
        with open(plain, "rb") as f:
            smf = f.read()
        wrapped = os.path.join(work, "song.rmi")
        with open(wrapped, "wb") as f:
            f.write(rmid(smf, extra=b"DISP\x04\0\0\0\1\0\0\0"))
        for path in (plain, wrapped):
            lines = player_lines(path)
            name = os.path.basename(path)
            check(lines[2:6] == ['Open file "%s" .. OK' % name,
                                 "Read data .. OK",
                                 lines[4], "  Setting tempo to 150"] and
                  lines[4].startswith("  Read as MIDI: track 2 (Tune), "
                                      "channel 1: 4 notes"),
                  "%s: the player's lines %r" % (name, lines))
            check(not any("Wrong note" in line for line in lines),
                  "%s: wrong notes %r" % (name, lines))
            check("Processing data .. OK" in lines,
                  "%s: processing %r" % (name, lines))
        if WARBLET_WAV:
            images = []
            for path in (plain, wrapped):
                out = path + ".wav"
                code, _, messages = run([WARBLET_WAV, path, out])
                check(code == 0, "warblet-wav %s: %s" % (path, messages))
                with open(out, "rb") as f:
                    images.append(f.read())
            check(images[0] == images[1],
                  "warblet-wav writes RIFF MIDI as the file it wraps")
        if WARBLET_CONVERT:
            texts = [run([WARBLET_CONVERT, path, "-"])[1]
                     for path in (plain, wrapped)]
            check(texts[0] == texts[1] ==
                  b"TEMPO=150\n8E2 8D2 4C2 8- 2G2\n",
                  "warblet-convert on both forms: %r" % texts)
            # RIFF MIDI without its data: refused at the byte after RMID.
            empty = os.path.join(work, "empty.rmi")
            with open(empty, "wb") as f:
                f.write(b"RIFF\x04\0\0\0RMID")
            code, out, messages = run([WARBLET_CONVERT, empty, "-"])
            check(code == 1 and out == b"" and empty + ":byte 12: a RIFF "
                  "MIDI file without its \"data\" chunk" in messages,
                  "RIFF MIDI without data: %d %r %s" % (code, out, messages))
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("all MIDI reading checks passed")


main()

"""Every example of the EXAMPLES sections of warblet-wav(1) and
warblet-convert(1), run as written, in order, in a folder holding the
bundled examples/ and the files the examples name (song.rtttl and
found.rtttl as RTTTL texts, song.mid written by mido with its melody in
track 2), with the built programs first on PATH. Each exits 0, or 1 where
the page says so; an example followed by what it prints prints exactly
that; and the files the examples promise are there, read back by sox and
mido. The programs that would make a sound or stand for the user's own
(aplay, warblet, generate-tune) are small stand-ins that check what they
are given."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, finish, write  # noqa: E402

SOURCE_DIR = os.environ["SOURCE_DIR"]
WARBLET_WAV = os.environ["WARBLET_WAV"]
WARBLET_CONVERT = os.environ["WARBLET_CONVERT"]
TIMEOUT_S = 120
PROGRAMS = ("warblet", "aplay", "soxi", "generate-tune", "mkdir", "echo")

STUBS = {
    # Takes a WAV image on standard input, as aplay would.
    "aplay": '#!/bin/sh\nhead -c 4 | grep -q RIFF && cat >/dev/null\n',
    "generate-tune": "#!/bin/sh\necho 'TEMPO=180 8C2 8E2 4G2'\n",
    # The player: a tune file it can read, and nothing played.
    "warblet": '#!/bin/sh\ntest -f "$1" && test -s "$1"\n',
}


def unescape(roff):
    for escape, text in ((r"\-", "-"), (r"\(aq", "'"), (r"\(dq", '"'),
                         (r"\e", "\\")):
        roff = roff.replace(escape, text)
    return roff


def examples(page):
    """(block, what follows it up to the next block) for every .EX/.EE
    block of the page's EXAMPLES section."""
    with open(page) as f:
        source = f.read()
    section = source[source.index(".SH EXAMPLES"):]
    section = section[:section.index("\n.SH ", 1)]
    found = []
    pieces = re.split(r"^\.EX\n(.*?)^\.EE$", section, flags=re.S | re.M)
    # pieces: prose, block, prose, block, ..., prose
    for index in range(1, len(pieces), 2):
        found.append((unescape(pieces[index]).strip("\n"),
                      unescape(pieces[index + 1])))
    return found


def is_command(block):
    return any(re.search(r"(^|[|&;] *)%s\b" % re.escape(name), block, re.M)
               for name in ("warblet-wav", "warblet-convert") + PROGRAMS)


def make_song_mid(path):
    done = subprocess.run(["/usr/bin/python3", "-c", """
import sys, mido
song = mido.MidiFile(type=1, ticks_per_beat=480)
conductor = mido.MidiTrack()
conductor.append(mido.MetaMessage("set_tempo", tempo=500000))
melody = mido.MidiTrack()
melody.append(mido.MetaMessage("track_name", name="Melody"))
for key in (60, 62, 64, 65, 67):
    melody.append(mido.Message("note_on", note=key, velocity=80, time=0))
    melody.append(mido.Message("note_off", note=key, velocity=0, time=480))
song.tracks += [conductor, melody]
song.save(sys.argv[1])
""", path], capture_output=True, timeout=TIMEOUT_S)
    check(done.returncode == 0, "mido: %r" % done.stderr)


def mido_notes(path):
    done = subprocess.run(["/usr/bin/python3", "-c", """
import sys, mido
print(sum(1 for track in mido.MidiFile(sys.argv[1]).tracks for m in track
          if m.type == "note_on" and m.velocity > 0))
""", path], capture_output=True, timeout=TIMEOUT_S)
    return int(done.stdout or b"-1")


def sox(option, path):
    return subprocess.run(["sox", "--i", option, path], capture_output=True,
                          timeout=TIMEOUT_S).stdout.decode().strip()


def run_page(page, work, env):
    for block, after in examples(os.path.join(SOURCE_DIR, "data", "man",
                                              page)):
        if not is_command(block):
            continue
        following = re.search(r"^\.EX\n", after)  # never: split took it
        del following
        done = subprocess.run(["sh", "-ec", block], cwd=work, env=env,
                              capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=TIMEOUT_S)
        status = 1 if "(exit status 1)" in after else 0
        check(done.returncode == status, "%s: %r: exit %d, not %d: %r" % (
            page, block, done.returncode, status, done.stderr))
        yield block, done


def main():
    with tempfile.TemporaryDirectory() as work, \
            tempfile.TemporaryDirectory() as stubs:
        for name in os.listdir(os.path.join(SOURCE_DIR, "examples")):
            shutil.copy(os.path.join(SOURCE_DIR, "examples", name), work)
        tunes = sorted(n[:-4] for n in os.listdir(work) if n.endswith(".txt"))
        write(os.path.join(work, "song.rtttl"),
              b"Song:d=8,o=5,b=140:c,e,g,4c6,p,g,4e")
        write(os.path.join(work, "found.rtttl"),
              b"Found:d=4,o=6,b=100:8e,8e,p,8e,p,8c,8e,p,g")
        make_song_mid(os.path.join(work, "song.mid"))
        for name, text in STUBS.items():
            path = os.path.join(stubs, name)
            write(path, text.encode())
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        env = dict(os.environ)
        env["PATH"] = os.pathsep.join([os.path.dirname(WARBLET_WAV),
                                       os.path.dirname(WARBLET_CONVERT),
                                       stubs, env["PATH"]])
        for page in ("warblet-wav.1.in", "warblet-convert.1.in"):
            blocks = examples(os.path.join(SOURCE_DIR, "data", "man", page))
            outputs = {blocks[i][0]: blocks[i + 1][0]
                       for i in range(len(blocks) - 1)
                       if is_command(blocks[i][0]) and
                       not is_command(blocks[i + 1][0])}
            ran = 0
            for block, done in run_page(page, work, env):
                ran += 1
                if block in outputs:
                    said = outputs[block] + "\n"
                    check(said in (done.stdout.decode(), done.stderr.decode()),
                          "%s: %r prints %r and %r, the page says %r" % (
                              page, block, done.stdout, done.stderr, said))
            check(ran >= 4, "%s: only %d examples" % (page, ran))

        def exists(name):
            return check(os.path.isfile(os.path.join(work, name)),
                         "the examples did not write %s" % name)
        # warblet-wav(1)
        for tune in tunes:
            exists(tune + ".wav")
            exists(os.path.join("wav", tune + ".wav"))
        if exists("ode-to-joy.wav") and exists("ode-48k.wav"):
            check((sox("-r", os.path.join(work, "ode-48k.wav")),
                   sox("-b", os.path.join(work, "ode-48k.wav"))) ==
                  ("48000", "16"), "ode-48k.wav is not 48 kHz, 16 bits")
        if exists("alarm.wav"):
            bell = subprocess.run([WARBLET_WAV, "morning-bell.txt", "-"],
                                  cwd=work, capture_output=True,
                                  timeout=TIMEOUT_S).stdout
            check(int(sox("-s", os.path.join(work, "alarm.wav"))) ==
                  4 * (len(bell) - 45) + 1,
                  "alarm.wav is not the bell four times")
        exists("song.wav")
        # warblet-convert(1)
        for tune in tunes:
            exists(tune + ".rtttl")
        exists("found.txt")
        if exists("ode-to-joy.mid"):
            check(mido_notes(os.path.join(work, "ode-to-joy.mid")) > 0,
                  "mido finds no notes in ode-to-joy.mid")
        if exists("song.txt"):
            with open(os.path.join(work, "song.txt")) as f:
                check(len(f.read().split()) == 6,
                      "song.txt is not song.mid's five notes and a tempo")
    finish()


if __name__ == "__main__":
    main()

"""warblet.exe through DirectSound and wine's PulseAudio driver, against a
PulseAudio server of the test's own:

- a tune longer than a DirectSound buffer holds (about 101 minutes) plays:
  "Playing.. OK", and the first seconds of the recording of the server's
  sink are the image's sample bytes exactly (the run is ended before the
  tune is), at a sink at its defaults and at one that does not rewind;
- the server stopped (SIGSTOP) in the middle of a tune: the run still ends
  by itself after "Done", within a few seconds of the tune's end; and
  Ctrl+C (SIGINT) in the middle of such a run ends it within the close
  events' bound, not by SIGSEGV;
- a socket that listens but never accepts: "Init sound .. FAIL" within a
  few seconds, as on Linux.

Every server, recorder and player is the test's own, ended by its id.
Runs under scripts/wine-session.
"""

import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "wine_lib"))
sys.path.insert(0, os.path.join(HERE, "..", "integration", "hardening_lib"))
sys.path.insert(0, os.path.join(HERE, "..", "integration", "support"))
from pulse_server import SINK, PulseServer  # noqa: E402
from processes import end_process  # noqa: E402
from wine_programs import (WARBLET, WARBLET_WAV, Checks,  # noqa: E402
                           windows_path, wine_command, write)

SILENCE = 0x80
# 104 minutes of eighth notes at tempo 240, more than DirectSound's largest
# buffer holds (0x0FFFFFFF bytes: 101.4 minutes at 44100 Hz, 8-bit mono),
# drawn from a fixed sequence so that no stretch of the sound repeats
# another and a recording matches at one place only.
NOTES = [letter + octave for letter in (b"C", b"D", b"E", b"F", b"G", b"A",
                                        b"B") for octave in (b"", b"2", b"3")]
LONG_TUNE = b"TEMPO=240 " + b" ".join(
    b"8" + note for note in random.Random(20).choices(NOTES, k=50000))
RECORDED_S = 20
# Two whole notes at tempo 240: 2 s of sound.
SHORT_TUNE = b"TEMPO=240 1C2 1E2"
SOUND_S = 2.0
BOUND_S = 3.5       # the close events' 2.5 s and a second for a loaded machine
END_BOUND_S = 4.0   # the end's second for the close, and slack for wine
INIT_BOUND_S = 4.0  # "Init sound .." gives up after 2.5 s
RUN_TIMEOUT_S = 90


def wine_env(server_env):
    env = dict(server_env)
    # wine's PulseAudio driver only: its ALSA driver stays off.
    env["WARBLET_WINE_DLL_OVERRIDES"] = "winedbg.exe=d;winealsa.drv=d"
    env["WARBLET_WINE_TIMEOUT"] = str(RUN_TIMEOUT_S)
    return env


class Player:
    """warblet.exe on a tune, its UTF-16 lines read as they come, in a
    process group of its own."""

    def __init__(self, tune, env):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            wine_command(WARBLET, windows_path(tune)), env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.output = b""
        self.arrivals = []  # (time, output so far)
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                break
            self.output += chunk
            self.arrivals.append((time.monotonic(), len(self.output)))

    def lines(self):
        return self.output.decode("utf-16-le", "replace").split("\r\n")

    def wait_for(self, text, limit=RUN_TIMEOUT_S):
        """When `text` was shown; None when it was not within `limit`."""
        marker = text.encode("utf-16-le")
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            at = self.output.find(marker)
            if at >= 0:
                for when, length in self.arrivals:
                    if length >= at + len(marker):
                        return when
            if self.process.poll() is not None and not self.reader.is_alive():
                return None
            time.sleep(0.01)
        return None

    def finish(self, limit=RUN_TIMEOUT_S):
        """The exit code and when the process ended (None: it was killed)."""
        try:
            code = self.process.wait(timeout=limit)
            ended = time.monotonic()
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            code = self.process.wait()
            ended = None
        self.reader.join()
        return code, ended

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.reader.join()


def samples_of(image):
    position = 12
    while position + 8 <= len(image):
        size = int.from_bytes(image[position + 4:position + 8], "little")
        if image[position:position + 4] == b"data":
            return image[position + 8:position + 8 + size]
        position += 8 + size
    return None


def test_long_tune(checks, tmp):
    tune = os.path.join(tmp, "long.txt")
    wav = os.path.join(tmp, "long.wav")
    write(tune, LONG_TUNE)
    made = subprocess.run(wine_command(WARBLET_WAV, windows_path(tune),
                                       windows_path(wav)),
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=300)
    if not checks.check(made.returncode == 0, "long tune: warblet-wav.exe "
                        "failed: %r" % made.stderr):
        return
    with open(wav, "rb") as file:
        samples = samples_of(file.read())
    os.unlink(wav)
    checks.check(samples is not None and len(samples) > 0x0FFFFFFF,
                 "long tune: %d sample bytes, no more than a buffer holds" %
                 len(samples or b""))
    # wine mixes on a thread of its own: on a machine too busy to run it in
    # time the server fills the gap with silence. A fault in what is played
    # fails every attempt; a late mixer rarely fails three times.
    for rewinds in (True, False):
        name = "long tune, at a sink %s" % (
            "at its defaults" if rewinds else "that does not rewind")
        for attempt in range(1, 4):
            problem = record_long_tune(tune, samples, tmp, rewinds)
            if problem is None:
                break
            print("%s, attempt %d: %s" % (name, attempt, problem))
        checks.check(problem is None, "%s: %s" % (name, problem))


# At a sink that rewinds, wine's driver asks for 5 ms of latency and the
# sink rewinds that much twice as the sound begins (when the stream starts
# and when its first underrun ends); its monitor, which has handed that
# stretch to the recorder already, may hide up to 10 ms of the start.
HIDDEN_START_BYTES = 440


def record_long_tune(tune, samples, tmp, rewinds):
    """Plays the long tune into a server of its own and records its sink;
    what went wrong, or None when the first RECORDED_S seconds of the
    recording are the image's sample bytes exactly: from the stream's first
    byte at a sink that does not rewind, whose monitor shows it, and past
    at most HIDDEN_START_BYTES at one that does."""
    with PulseServer(rewinds=rewinds) as server:
        if not server.start():
            return "no sound server"
        recorded = os.path.join(tmp, "recorded.raw")
        with open(recorded, "wb") as target:
            recorder = subprocess.Popen(
                ["parec", "-d", SINK + ".monitor", "--format=u8",
                 "--channels=1", "--rate=44100", "--raw",
                 "--latency-msec=20"], env=server.env(),
                stdin=subprocess.DEVNULL, stdout=target,
                stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and not source_outputs(
                        server):
                    time.sleep(0.1)
                # The recorder's 20 ms are the first latency asked of the
                # sink: the player starts once it has caught up with them.
                if not server.wait_until_caught_up():
                    return "the sink still mixed ahead after 10 s"
                player = Player(tune, wine_env(server.env()))
                playing = player.wait_for("Playing.. OK")
                if playing is not None:
                    time.sleep(RECORDED_S + 2)
                player.kill()
            finally:
                end_process(recorder, signal.SIGINT, timeout=10)
        if playing is None:
            return "no 'Playing.. OK' in %r" % player.lines()
        with open(recorded, "rb") as source:
            recording = source.read()
    lead = len(samples) - len(samples.lstrip(bytes([SILENCE])))
    hidden = HIDDEN_START_BYTES if rewinds else 0
    at = -1
    # A second of sound, eight notes: a tenth of one may recur at a later
    # note of the same pitch.
    for skipped in range(hidden + 1):
        first = samples[lead + skipped:lead + RECORDED_S * 44100]
        at = recording.find(first[:44100])
        if at >= 0:
            break
    if at < 0:
        return "the sound's first second is not in the recording" + (
            " (past its first %d bytes)" % hidden if hidden else "")
    if recording[:at].strip(bytes([SILENCE])) != b"":
        return "something other than silence before the sound"
    agreed, gaps = follow(recording, at, first)
    print("long tune: recorded %d bytes; the first %.2f s of sound in it "
          "exactly (of its first %d bytes, %d hidden), around %d gaps of "
          "silence that the server put in" %
          (len(recording), agreed / 44100.0, hidden, skipped, len(gaps)))
    if agreed < len(first):
        return ("the recording holds only the first %.2f s of the image "
                "exactly" % (agreed / 44100.0))
    return None


def follow(recording, at, sound):
    """How many leading bytes of `sound` the recording from `at` holds in
    order, where a run of silence between two of them is taken for a gap
    that the server filled (a client late with its data: wine mixes on a
    thread of its own, and a loaded machine runs it late): the bytes of the
    sound, and the lengths of the gaps. A byte changed, lost, repeated or
    out of order ends the agreement."""
    agreed = 0
    gaps = []
    chunk = 4096
    while agreed < len(sound):
        piece = sound[agreed:agreed + chunk]
        if recording[at:at + len(piece)] == piece:
            agreed += len(piece)
            at += len(piece)
            continue
        while (agreed < len(sound) and at < len(recording) and
               recording[at] == sound[agreed]):
            at += 1
            agreed += 1
        if agreed == len(sound):
            break
        gap = 0
        while (at + gap < len(recording) and recording[at + gap] == SILENCE
               and recording[at + gap + 1:at + gap + 257] !=
               sound[agreed + 1:agreed + 257]):
            gap += 1
        rest = sound[agreed:agreed + 256]
        if gap == 0 or recording[at + gap:at + gap + len(rest)] != rest:
            return agreed, gaps
        gaps.append(gap)
        at += gap
    return agreed, gaps


def source_outputs(server):
    listed = subprocess.run(["pactl", "list", "short", "source-outputs"],
                            env=server.env(), capture_output=True,
                            timeout=10)
    return listed.returncode == 0 and listed.stdout.strip() != b""


def test_stopped_server(checks, tmp, interrupt):
    name = "server stopped mid-tune" + (", Ctrl+C" if interrupt else "")
    tune = os.path.join(tmp, "short.txt")
    write(tune, SHORT_TUNE)
    with PulseServer() as server:
        if not checks.check(server.start(), "%s: no sound server" % name):
            return
        player = Player(tune, wine_env(server.env()))
        shown = player.wait_for("  Time: ")
        if not checks.check(shown is not None, "%s: no time line in %r" %
                            (name, player.lines())):
            player.kill()
            return
        time.sleep(0.5)
        server.freeze()
        sent = None
        if interrupt:
            time.sleep(0.5)
            sent = time.monotonic()
            os.killpg(player.process.pid, signal.SIGINT)
        code, ended = player.finish(limit=30)
        lines = player.lines()
        if not checks.check(ended is not None, "%s: the run did not end "
                            "(killed after 30 s): %r" % (name, lines)):
            return
        if interrupt:
            took = ended - sent
            print("%s: ended %.2f s after the signal, exit code %d" % (
                name, took, code))
            checks.check(took < BOUND_S, "%s: ended %.1f s after the signal" %
                         (name, took))
            checks.check(code not in (-signal.SIGSEGV, 128 + signal.SIGSEGV),
                         "%s: ended by SIGSEGV" % name)
            checks.check("Done" not in lines, "%s: went on to Done" % name)
        else:
            # Under wine 8 about one run in three still ends by SIGSEGV
            # here: a thread of wine's PulseAudio driver, waiting on the
            # stopped server, faults as the process ends. The exit code is
            # shown, not checked.
            late = ended - (shown + SOUND_S)
            print("%s: ended %.2f s after the tune's end, exit code %d" % (
                name, late, code))
            checks.check(lines[-2:] == ["Done", ""], "%s: %r" % (name, lines))
            checks.check(late < END_BOUND_S, "%s: ended %.1f s after the "
                         "tune's end" % (name, late))


def test_socket_never_accepts(checks, tmp):
    name = "a socket that never accepts"
    tune = os.path.join(tmp, "short.txt")
    write(tune, SHORT_TUNE)
    path = os.path.join(tmp, "never-accepts")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(64)
    try:
        env = dict(os.environ)
        env["PULSE_SERVER"] = "unix:" + path
        player = Player(tune, wine_env(env))
        shown = player.wait_for("Init sound ..")
        failed = player.wait_for("Init sound .. FAIL", limit=60)
        player.finish(limit=30)
    finally:
        listener.close()
    if not checks.check(shown is not None and failed is not None,
                        "%s: %r" % (name, player.lines())):
        return
    took = failed - shown
    print("%s: 'Init sound .. FAIL' %.2f s after 'Init sound ..'" % (name,
                                                                     took))
    checks.check(took < INIT_BOUND_S, "%s: init took %.1f s" % (name, took))


def main():
    checks = Checks()
    only = sys.argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        if not only or "stopped" in only:
            test_stopped_server(checks, tmp, interrupt=False)
            test_stopped_server(checks, tmp, interrupt=True)
        if not only or "socket" in only:
            test_socket_never_accepts(checks, tmp)
        if not only or "long" in only:
            test_long_tune(checks, tmp)
    checks.exit()


if __name__ == "__main__":
    main()

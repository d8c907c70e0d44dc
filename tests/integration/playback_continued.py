"""A player stopped while it plays (Ctrl+Z, SIGTSTP) and continued (SIGCONT)
plays the tune on from where it stopped: against a private PulseAudio
server of the test's own whose sink is at its defaults (it rewinds), the
sink's monitor is recorded while the player plays a tune of 4 s, stopped
for 3 s one second into it. The recording must hold every sample byte of
the image (warblet-wav's), in order, to the last, with one stretch of
silence where the player was stopped; and "Done" must come about those 3 s
later than in a run that was never stopped, not at the same time.

The player, the recorder and the server are the test's own, ended by their
ids, and every wait is bounded.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, finish  # noqa: E402
from processes import end_process  # noqa: E402
from pulse_server import SINK, PulseServer  # noqa: E402
from recording import SILENCE, played_problems  # noqa: E402
from wav_data import data_chunk  # noqa: E402

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
TUNE = b"TEMPO=120 1C2 1E2"  # two whole notes: 4 s of sound
STOP_AFTER_S = 1.0  # after the time line
STOPPED_S = 3.0
RUN_TIMEOUT_S = 60
# At most the first 2 ms of sound hidden from the monitor of a sink that
# rewinds (see support/recording.py).
START_ALLOWANCE = 88


class TimedRun:
    """The player's run with the time its output's markers arrived."""

    def __init__(self, server, tune_path):
        self.seen = {}
        self.output = b""
        # A process group of its own, whose parent is in another group of
        # the session: SIGTSTP stops it even where the test's own group is
        # orphaned (as under a runner in the background), which the system
        # would not stop.
        self.process = subprocess.Popen(
            [WARBLET, tune_path], env=server.env(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            preexec_fn=os.setpgrp)
        self.started = time.monotonic()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            piece = self.process.stdout.read1(4096)
            if not piece:
                return
            self.output += piece
            for marker in ("  Time: ", "Done"):
                if (marker not in self.seen and
                        marker.encode("utf-16-le") in self.output):
                    self.seen[marker] = time.monotonic() - self.started

    def wait_for(self, marker, timeout=RUN_TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while marker not in self.seen and time.monotonic() < deadline:
            if self.process.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.01)
        return marker in self.seen

    def finish(self):
        try:
            self.process.wait(timeout=RUN_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            end_process(self.process, signal.SIGKILL)
        self.reader.join(timeout=5)
        return self.process.returncode


def record_run(server, tune_path, directory, stop):
    """Plays the tune with the monitor recorded; `stop` stops and continues
    the player once its time line is shown. The recording and the run."""
    path = os.path.join(directory, "recorded.raw")
    with open(path, "wb") as out:
        recorder = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--format=u8", "--channels=1",
             "--rate=44100", "--raw", "--latency=1"],
            env=server.env(), stdin=subprocess.DEVNULL, stdout=out,
            stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while os.path.getsize(path) == 0 and time.monotonic() < deadline:
                time.sleep(0.01)
            run = TimedRun(server, tune_path)
            try:
                if stop and run.wait_for("  Time: "):
                    time.sleep(STOP_AFTER_S)
                    run.process.send_signal(signal.SIGTSTP)
                    time.sleep(STOPPED_S)
                    run.process.send_signal(signal.SIGCONT)
                code = run.finish()
            finally:
                if run.process.poll() is None:
                    run.process.send_signal(signal.SIGCONT)
                    end_process(run.process, signal.SIGKILL)
        finally:
            end_process(recorder, signal.SIGINT)
    with open(path, "rb") as source:
        return source.read(), run, code


def longest_silence_inside(recording):
    """Where the longest run of silence inside the recorded sound begins,
    and its length: the stretch the player was stopped for."""
    start = len(recording) - len(recording.lstrip(SILENCE))
    end = len(recording.rstrip(SILENCE))
    longest, at, position = 0, -1, start
    while position < end:
        if recording[position] != SILENCE[0]:
            position += 1
            continue
        run_end = position
        while run_end < end and recording[run_end] == SILENCE[0]:
            run_end += 1
        if run_end - position > longest:
            longest, at = run_end - position, position
        position = run_end
    return at, longest


def stopped_problems(recording, samples):
    """The problems of the recording of a run stopped once, and the seconds
    of silence the stop made in it: the sound before
    the stop must be the image's from its start, and the sound after it the
    rest of the image to its last byte, with silence after it. At each of
    the two places where the stream began to play, the monitor of a sink
    that rewinds hides up to START_ALLOWANCE bytes."""
    core = samples.strip(SILENCE)
    at, gap = longest_silence_inside(recording)
    if gap < (STOPPED_S - 0.5) * 44100:
        return ["no stretch of silence as long as the stop (the longest is "
                "%.2f s)" % (gap / 44100)], 0
    print("stopped: a stretch of %.2f s of silence in the sound" % (
        gap / 44100))
    before = recording[:at].lstrip(SILENCE)
    after = recording[at + gap:]
    skipped = next((n for n in range(START_ALLOWANCE + 1)
                    if core[n:n + len(before)] == before), None)
    if skipped is None:
        return ["the sound before the stop (%d bytes) is not the image's "
                "from its start" % len(before)], gap / 44100
    stopped_at = skipped + len(before)
    sound_after = after.rstrip(SILENCE)
    resumed = next((n for n in range(START_ALLOWANCE + 1)
                    if core[stopped_at + n:] == sound_after), None)
    if resumed is None:
        return ["the sound after the stop (%d bytes) is not the rest of the "
                "image from where it stopped (%d of %d bytes)"
                % (len(sound_after), stopped_at, len(core))], gap / 44100
    print("stopped after %d bytes of sound, continued %d bytes on" % (
        stopped_at, resumed))
    return [], gap / 44100


def main():
    if not WARBLET_WAV or not os.access(WARBLET_WAV, os.X_OK):
        print("SKIP: warblet-wav is not built; the recording has nothing to "
              "be compared with")
        return 77
    directory = tempfile.mkdtemp(prefix="warblet-continued-")
    try:
        return check_continued(directory)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def check_continued(directory):
    tune = os.path.join(directory, "tune.txt")
    with open(tune, "wb") as f:
        f.write(TUNE)
    image = os.path.join(directory, "tune.wav")
    subprocess.run([WARBLET_WAV, tune, image], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT_S,
                   check=True)
    with open(image, "rb") as source:
        samples = data_chunk(source.read())

    server = PulseServer()
    with server:
        if not check(server.start(), "the sound server did not start"):
            return finish()
        plain, plain_run, plain_code = record_run(server, tune, directory,
                                                  stop=False)
        stopped, stopped_run, stopped_code = record_run(server, tune,
                                                        directory, stop=True)

    check(plain_code == 0 and stopped_code == 0,
          "the runs ended with %r and %r" % (plain_code, stopped_code))
    for problem in played_problems(plain, samples, START_ALLOWANCE):
        check(False, "never stopped: " + problem)
    problems, silent_s = stopped_problems(stopped, samples)
    for problem in problems:
        check(False, "stopped and continued: " + problem)

    plain_done = plain_run.seen.get("Done")
    stopped_done = stopped_run.seen.get("Done")
    check(plain_done is not None and stopped_done is not None,
          "no \"Done\" in a run's output")
    if plain_done is not None and stopped_done is not None:
        later = stopped_done - plain_done
        print("\"Done\" after %.2f s, and %.2f s when stopped for %.1f s"
              % (plain_done, stopped_done, STOPPED_S))
        # The sound ends later by the silence the stop made; "Done" with
        # it, less the slack after the sound's length that had passed by
        # then (and a little for a loaded machine).
        least = silent_s - 0.256 - 0.2
        check(silent_s > 0 and later >= least,
              "\"Done\" came only %.2f s later in the run stopped for %.1f s"
              " (the sound ended %.2f s later)" % (later, STOPPED_S, silent_s))
    return finish()


if __name__ == "__main__":
    sys.exit(main())

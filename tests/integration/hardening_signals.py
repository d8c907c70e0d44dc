"""Signals while the player works, its output in a pipe, through a private
PulseAudio server of the test's own (the sound server spoken to directly)
and, with no server, through SDL's dummy audio driver: a close event (SIGHUP, SIGTERM) releases the resources and
ends the process by that signal, an interrupt key (SIGINT, SIGQUIT) ends it
at once; either way promptly, without "Done", without a crash and without
a word on standard error (where a sanitizer would report). Also while the
tune is still being rendered, and with the event sent twice."""

import concurrent.futures
import os
import random
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import WARBLET, audio_env, check, finish, run, utf16  # noqa
from pulse_server import PulseServer  # noqa

# Ten whole notes at tempo 240: 10 s of sound.
TUNE = b"TEMPO=240 " + b"1C2 1E2 " * 5
PROMPT_S = 3.0  # generous: the end takes milliseconds


def send_when(marker, signals):
    """Sends `signals` once `marker` has arrived on standard output, and
    notes when the first went out."""
    sent = {}

    def watch(process, received):
        deadline = time.monotonic() + 60
        while utf16(marker) not in received:
            if time.monotonic() > deadline or process.poll() is not None:
                return
            time.sleep(0.01)
        sent["at"] = time.monotonic()
        for number in signals:
            process.send_signal(number)
    return watch, sent


def ended_by(outcome, sent, number, name):
    lines = outcome.lines()
    check("at" in sent, "%s: the signal was never sent: %r" % (name, lines))
    check(outcome.returncode == -number, "%s: %s" % (name, outcome.describe()))
    check("Done" not in lines, "%s: went on to Done: %r" % (name, lines))
    check(outcome.stderr == "", "%s: stderr %r" % (name, outcome.stderr))
    return lines


def during_playback(output, env, tune, number, times=1):
    name = "%s, %s%s while playing" % (output, signal.Signals(number).name,
                                       " twice" if times > 1 else "")
    watch, sent = send_when("  Time: ", [number] * times)
    start = time.monotonic()
    outcome = run([WARBLET, tune], env=env, on_start=watch)
    ended = time.monotonic()
    lines = ended_by(outcome, sent, number, name)
    check("Playing.. OK" in lines, "%s: %r" % (name, lines))
    if "at" in sent:
        check(ended - sent["at"] < PROMPT_S, "%s: ended %.1f s after the "
              "signal" % (name, ended - sent["at"]))
    check(ended - start < 10, "%s: the whole tune was waited for" % name)


def during_rendering(output, env, tune, number):
    name = "%s, %s while rendering" % (output, signal.Signals(number).name)
    watch, sent = send_when("Processing data ..", [number])
    outcome = run([WARBLET, tune], env=env, on_start=watch, timeout=120)
    ended = time.monotonic()
    lines = ended_by(outcome, sent, number, name)
    check(not any(line.startswith("Init sound") for line in lines),
          "%s: went on to the sound: %r" % (name, lines[-3:]))
    if "at" in sent:
        check(ended - sent["at"] < PROMPT_S, "%s: ended %.1f s after the "
              "signal" % (name, ended - sent["at"]))


def main():
    server = PulseServer()
    if not server.start():
        check(False, "the sound server did not start")
        server.close()
        finish()
    with server, tempfile.TemporaryDirectory() as directory:
        # Each run holds its tune file locked: one file each.
        def tune_file(name, data):
            path = os.path.join(directory, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        # 20 MB without digits: every token a wrong note, seconds of work.
        generator = random.Random(20)
        alphabet = bytes(b for b in range(1, 256) if not 0x30 <= b <= 0x39)
        busy = bytes(generator.choices(alphabet, k=20 * 1024 * 1024))

        jobs = []
        for output, env in (("SDL dummy", audio_env("dummy")),
                            ("PulseAudio", server.env())):
            jobs += [(during_playback, output, env,
                      tune_file("%s%d.txt" % (output, number), TUNE), number)
                     for number in (signal.SIGHUP, signal.SIGTERM,
                                    signal.SIGINT, signal.SIGQUIT)]
            jobs.append((during_playback, output, env,
                         tune_file("%stwice.txt" % output, TUNE),
                         signal.SIGTERM, 2))
            jobs += [(during_rendering, output, env,
                      tune_file("%sbusy%d.txt" % (output, number), busy),
                      number) for number in (signal.SIGTERM, signal.SIGINT)]
        with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
            futures = [pool.submit(job[0], *job[1:]) for job in jobs]
            for future in futures:
                future.result()
    finish()


if __name__ == "__main__":
    main()

"""A sound server that stops answering, against a private PulseAudio server
of the test's own, which the player speaks to directly (SDL, its fallback,
with its PulseAudio driver chosen):

- its sink suspended (`pactl suspend-sink`) before the run: the tune "plays"
  into a sink that takes nothing; without a signal the run still ends by
  itself ("Done", exit code 0), and SIGTERM, SIGHUP or SIGINT during the
  playback ends it by that signal within the bound;
- the server stopped (SIGSTOP) during the playback: each signal the same;
- the server stopped before the run, and a socket that listens but never
  accepts: "Init sound .." fails within a few seconds (the server is waited
  for 2.5 s, then SDL, the fallback, 2.5 s more), with SDL's PulseAudio
  driver and with SDL's own choice of driver; SIGTERM during that stage ends
  the run within the bound.

The bound: a close event or an interrupt ends the process within 2.5 s
(devices/close_events.h); the checks allow a second more for a loaded
machine. Every server and player is the test's own, ended by its id.
"""

import os
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "hardening_lib"))
from hostile import (PAUSE_S, WARBLET, check, finish,  # noqa
                     run_in_own_directories, run, utf16)
from pulse_server import PulseServer  # noqa

# Two whole notes at tempo 240: 2000 ms of sound.
TUNE = b"TEMPO=240 1C2 1E2"
SOUND_S = 2.0
SLACK_S = 0.256
BOUND_S = 3.5     # the close events' 2.5 s and a second for a loaded machine
# "Init sound .." gives up on the server after 2.5 s, and on SDL, which it
# falls back to, after 2.5 s more; a second more for a loaded machine.
INIT_BOUND_S = 6
CLOSE_S = 1.0     # the end waits this long at most for a device to close
RUN_TIMEOUT_S = 60


def write_tune(directory, name="tune.txt"):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(TUNE)
    return path


def when_shown(marker, then):
    """An on_start watcher: once `marker` has arrived, runs `then(process)`
    and notes the time in the returned record."""
    record = {}

    def watch(process, received):
        deadline = time.monotonic() + RUN_TIMEOUT_S
        while utf16(marker) not in received:
            if time.monotonic() > deadline or process.poll() is not None:
                return
            time.sleep(0.01)
        record["shown"] = time.monotonic()
        then(process, record)
    return watch, record


def signal_after(number, delay_s=0.5, before=None):
    def then(process, record):
        time.sleep(delay_s)
        if before is not None:
            before()
            time.sleep(0.5)
        record["sent"] = time.monotonic()
        process.send_signal(number)
    return then


def check_ended_by(name, outcome, record, number):
    ended = time.monotonic()
    lines = outcome.lines()
    if not check("sent" in record, "%s: never signalled: %r" % (name, lines)):
        return
    check(outcome.returncode == -number, "%s: %s" % (name, outcome.describe()))
    check("Done" not in lines, "%s: went on to Done: %r" % (name, lines))
    took = ended - record["sent"]
    print("%s: ended %.2f s after the signal" % (name, took))
    check(took < BOUND_S, "%s: ended %.1f s after the signal" % (name, took))


def play(server, tune, on_start=None, **env):
    return run([WARBLET, tune], env=server.env(**env), on_start=on_start,
               timeout=RUN_TIMEOUT_S)


def started_server(name):
    server = PulseServer()
    if not server.start():
        check(False, "%s: the sound server did not start" % name)
        server.close()
        return None
    return server


def test_suspended_sink_ends_by_itself(directory):
    name = "suspended sink"
    server = started_server(name)
    if server is None:
        return
    playing = {}

    def note_playing(process, received):
        deadline = time.monotonic() + RUN_TIMEOUT_S
        while utf16("  Time: ") not in received:
            if time.monotonic() > deadline or process.poll() is not None:
                return
            time.sleep(0.01)
        playing["names"] = server.playing_applications()

    with server:
        check(server.suspend_sink(), "%s: the sink was not suspended" % name)
        outcome = play(server, write_tune(directory), on_start=note_playing)
    check(playing.get("names") == ["Warblet"],
          "%s: streams playing %r, not the player's own output" % (
              name, playing.get("names")))
    lines = outcome.lines()
    check(outcome.returncode == 0, "%s: %s" % (name, outcome.describe()))
    check("Playing.. OK" in lines and lines[-1:] == ["Done"],
          "%s: %r" % (name, lines))
    most = SOUND_S + SLACK_S + PAUSE_S + 0.1 + CLOSE_S + 1.5
    print("%s: the run took %.2f s" % (name, outcome.seconds))
    check(outcome.seconds < most, "%s: the run took %.1f s, more than %.1f s"
          % (name, outcome.seconds, most))


def signal_during_playback(number, stall):
    def test(directory):
        name = "%s, %s while playing" % (stall, signal.Signals(number).name)
        server = started_server(name)
        if server is None:
            return
        with server:
            before = None
            if stall == "suspended sink":
                check(server.suspend_sink(), "%s: not suspended" % name)
            else:
                before = server.freeze
            watch, record = when_shown("  Time: ",
                                       signal_after(number, before=before))
            outcome = play(server, write_tune(directory), on_start=watch)
        check("Playing.. OK" in outcome.lines(), "%s: %r" % (
            name, outcome.lines()))
        check_ended_by(name, outcome, record, number)
    test.__name__ = "%s_%s" % (stall.replace(" ", "_"),
                               signal.Signals(number).name)
    return test


def init_fails_in_time(name, outcome, record):
    lines = outcome.lines()
    check(outcome.returncode == 0, "%s: %s" % (name, outcome.describe()))
    check("Init sound .. FAIL" in lines and lines[-1:] == ["Done"],
          "%s: %r" % (name, lines))
    if "shown" in record:
        took = outcome.seconds - (record["shown"] - record["start"]) - PAUSE_S
        print("%s: init gave up after about %.2f s" % (name, took))
        check(took < INIT_BOUND_S, "%s: init took %.1f s" % (name, took))


def note_start(process, record):
    pass


def stopped_server_fails_init(driver_chosen):
    def test(directory):
        name = "stopped server, %s" % (
            "PulseAudio driver" if driver_chosen else "SDL's choice")
        server = started_server(name)
        if server is None:
            return
        with server:
            server.freeze()
            watch, record = when_shown("Init sound ..", note_start)
            record["start"] = time.monotonic()
            env = {} if driver_chosen else {"SDL_AUDIODRIVER": ""}
            outcome = play(server, write_tune(directory), on_start=watch,
                           **env)
        init_fails_in_time(name, outcome, record)
    test.__name__ = "stopped_server_%s" % ("pulse" if driver_chosen
                                           else "default")
    return test


def test_sigterm_while_init_waits(directory):
    name = "stopped server, SIGTERM at Init sound"
    server = started_server(name)
    if server is None:
        return
    with server:
        server.freeze()
        watch, record = when_shown("Init sound ..",
                                   signal_after(signal.SIGTERM, 0.3))
        outcome = play(server, write_tune(directory), on_start=watch)
    check_ended_by(name, outcome, record, signal.SIGTERM)


def test_socket_that_never_accepts(directory):
    name = "a socket that never accepts"
    server = PulseServer()  # for its environment only; never started
    path = os.path.join(directory, "silent.socket")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        listener.bind(path)
        listener.listen(16)
        watch, record = when_shown("Init sound ..", note_start)
        record["start"] = time.monotonic()
        outcome = play(server, write_tune(directory), on_start=watch,
                       PULSE_SERVER="unix:" + path)
    finally:
        listener.close()
        server.close()
    init_fails_in_time(name, outcome, record)


def main():
    tests = [test_suspended_sink_ends_by_itself, test_sigterm_while_init_waits,
             test_socket_that_never_accepts, stopped_server_fails_init(True),
             stopped_server_fails_init(False)]
    for stall in ("suspended sink", "stopped server"):
        tests += [signal_during_playback(number, stall) for number in
                  (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)]
    with tempfile.TemporaryDirectory() as directory:
        run_in_own_directories(tests, directory)
    finish()


if __name__ == "__main__":
    main()

"""The player through PipeWire's PulseAudio server (pipewire-pulse), run
headless and private to the test: a D-Bus session bus of its own (which
WirePlumber needs), PipeWire, WirePlumber and pipewire-pulse in a runtime
directory of the test's own, a null sink in 8-bit mono at 44100 Hz and the
graph held at 44100 Hz, so that nothing is resampled. The sink's monitor is
recorded while the player plays a tune into it; the recording must hold the
image's sample bytes exactly, in order, from the player's own output (its
stream is the application "Warblet"), with only silence before them.

It does so twice: once as the player runs, and once with the player held
between its stream's open and its sound (its standard output a full pipe,
read only some cycles after its stream appeared), as a busy machine holds
it: its stream must play nothing in the meantime.

After them: silence, but for PipeWire 0.3's zero fill. Its pulse server
fills the rest of the graph's last cycle after a stream's last byte with
zero bytes, which it takes for silence in every format (in 8 bits they are
the lowest value, not silence). At most one cycle (1024 frames) of zero
bytes is let through right after the sound, and counted in the output.

Every process is the test's own and is ended by its id. Skipped (77) where
PipeWire, WirePlumber, pipewire-pulse or dbus-daemon is missing, or where
warblet-wav is not built (the image to compare with).
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures  # noqa: E402
from processes import end_process  # noqa: E402
from wav_data import data_chunk  # noqa: E402

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
SKIP_EXIT_CODE = 77
SINK = "warblet_test"
SILENCE = 0x80
CYCLE_FRAMES = 1024  # PipeWire's default quantum
HOLD_S = 0.25  # many cycles of the graph
TUNE = "TEMPO=120\n4C2 8D2\n"
PROGRAMS = ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse",
            "pw-metadata", "pactl", "parec")

def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP_EXIT_CODE)


class Processes:
    """Processes of the test's own, ended by their ids in the reverse
    order of their start."""

    def __init__(self, directory, env):
        self.directory = directory
        self.env = env
        self.started = []

    def start(self, name, command):
        log = open(os.path.join(self.directory, name + ".log"), "wb")
        process = subprocess.Popen(command, env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.started.append((process, log))
        return process

    def stop_all(self):
        for process, log in reversed(self.started):
            end_process(process, signal.SIGTERM)
            log.close()


def succeeds(command, env, timeout=10):
    try:
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def wait_until(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def start_server(processes, env, runtime):
    """The bus, PipeWire, WirePlumber and pipewire-pulse with the null sink
    as the default; False when any did not come up."""
    bus = os.path.join(runtime, "bus")
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
    processes.start("dbus", ["dbus-daemon", "--session", "--nofork",
                             "--address=unix:path=" + bus])
    if not wait_until(lambda: os.path.exists(bus)):
        return False
    processes.start("pipewire", ["pipewire"])
    if not wait_until(lambda: os.path.exists(
            os.path.join(runtime, "pipewire-0"))):
        return False
    processes.start("wireplumber", ["wireplumber"])
    processes.start("pipewire-pulse", ["pipewire-pulse"])
    if not wait_until(lambda: succeeds(["pactl", "info"], env)):
        return False
    return (succeeds(["pactl", "load-module", "module-null-sink",
                      "sink_name=" + SINK, "rate=44100", "channels=1",
                      "format=u8"], env) and
            succeeds(["pw-metadata", "-n", "settings", "0",
                      "clock.force-rate", "44100"], env) and
            succeeds(["pactl", "set-default-sink", SINK], env))


def image_samples(tune_path, directory):
    if not WARBLET_WAV or not os.path.exists(WARBLET_WAV):
        skip("warblet-wav is not built; the recording has nothing to be "
             "compared with")
    out = os.path.join(directory, "tune.wav")
    subprocess.run([WARBLET_WAV, tune_path, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    with open(out, "rb") as f:
        return data_chunk(f.read())


def playing_applications(env):
    listing = subprocess.run(["pactl", "list", "sink-inputs"], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=10).stdout
    return re.findall(r'application\.name = "([^"]*)"', listing)


def full_pipe():
    """A pipe whose every byte of room is taken: its reader's end, its
    writer's end (blocking again) and the count of filler bytes in it."""
    reader, writer = os.pipe()
    flags = fcntl.fcntl(writer, fcntl.F_GETFL)
    fcntl.fcntl(writer, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    filler = 0
    try:
        while True:
            filler += os.write(writer, b"\0" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(writer, fcntl.F_SETFL, flags)
    return reader, writer, filler


class Player:
    """One run of the player. Held, its standard output is a full pipe,
    read only once release() is called: the player stops at its first
    line, while its output connects and opens its stream."""

    def __init__(self, env, tune_path, held):
        self.filler = 0
        self.received = bytearray()
        if held:
            self.reader, writer, self.filler = full_pipe()
        else:
            self.reader, writer = os.pipe()
        self.process = subprocess.Popen([WARBLET, tune_path], env=env,
                                        stdout=writer,
                                        stderr=subprocess.DEVNULL)
        os.close(writer)
        self.drain = threading.Thread(target=self._read)
        if not held:
            self.release()

    def _read(self):
        while True:
            chunk = os.read(self.reader, 65536)
            if not chunk:
                break
            self.received.extend(chunk)

    def release(self):
        self.drain.start()

    def finish(self):
        """The exit code and the lines the player wrote."""
        code = self.process.wait(timeout=60)
        self.drain.join()
        os.close(self.reader)
        output = bytes(self.received[self.filler:])
        return code, output.decode("utf-16-le", "replace").split("\r\n")


def recorded_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def play_and_record(env, tune_path, directory, samples, held):
    """The recording of the sink's monitor around one run of the player,
    the player's output lines, and whether its own stream was seen. The
    player starts once the recording has begun; the recording ends once
    the samples' last bytes are in it (or 10 s after the player's end),
    and a little after."""
    recording = os.path.join(directory, "recorded.raw")
    tail = samples.rstrip(bytes([SILENCE]))[-CYCLE_FRAMES:]
    with open(recording, "wb") as out:
        recorder = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--format=u8",
             "--channels=1", "--rate=44100", "--raw", "--latency-msec=20"],
            env=env, stdout=out, stderr=subprocess.DEVNULL)
        try:
            check(wait_until(lambda: os.path.getsize(recording) > 0),
                  "the recorder recorded nothing in 10 s")
            player = Player(env, tune_path, held)
            seen = wait_until(lambda: "Warblet" in playing_applications(env),
                              timeout=5)
            if held:
                time.sleep(HOLD_S)
                player.release()
            code, lines = player.finish()
            check(code == 0, "the player exited with %d" % code)
            wait_until(lambda: tail in recorded_bytes(recording))
            time.sleep(0.3)
        finally:
            end_process(recorder, signal.SIGINT)
    return recorded_bytes(recording), lines, seen


def gaps_in(recorded, core):
    """Where the recording holds `core` with runs of zero bytes (the
    server's fill where a stream ran short of bytes) or of silence put
    between its bytes, as a list of (offset in core, length); None where
    it does not hold core so."""
    start = recorded.find(core[:64])
    if start < 0:
        return None
    gaps, at, taken = [], start, 0
    while taken < len(core):
        if recorded[at:at + 1] == core[taken:taken + 1]:
            at, taken = at + 1, taken + 1
            continue
        filler = recorded[at:at + 1]
        if filler not in (b"\0", bytes([SILENCE])):
            return None
        run = len(recorded[at:]) - len(recorded[at:].lstrip(filler))
        gaps.append((taken, run))
        at += run
    return gaps


def check_recording(recorded, samples):
    core = samples.strip(bytes([SILENCE]))
    at = recorded.find(core)
    if at < 0:
        gaps = gaps_in(recorded, core)
        check(False, "the image's %d sample bytes are not in the %d "
              "recorded%s" % (len(samples), len(recorded), "" if gaps is None
                              else "; they are there in order, with fill "
                              "or silence (offset, bytes) put between them "
                              "at %r" % gaps[:10]))
        return
    before, after = recorded[:at], recorded[at + len(core):]
    sound_before = len(before.lstrip(bytes([SILENCE])))
    check(sound_before == 0,
          "%d bytes other than silence before the samples, %d of them "
          "zero bytes (PipeWire's fill of a stream playing before its "
          "first bytes)" % (sound_before, before.count(0)))
    zero_fill = len(after) - len(after.lstrip(b"\x00"))
    rest = after[zero_fill:]
    check(zero_fill <= CYCLE_FRAMES,
          "%d zero bytes after the samples, more than a cycle" % zero_fill)
    check(rest.strip(bytes([SILENCE])) == b"",
          "something other than silence after the samples")
    print("the %d sample bytes are in the recording exactly (then %d zero "
          "bytes of PipeWire's fill)" % (len(samples), zero_fill))


def play_and_check(env, tune_path, directory, samples, held):
    print("the player %s:" % ("held before its sound" if held
                              else "as it runs"))
    recorded, lines, seen = play_and_record(env, tune_path, directory,
                                            samples, held)
    check("Init sound .. OK" in lines, "no 'Init sound .. OK' in %r" % lines)
    check(seen, "no stream of the application \"Warblet\" while it played")
    check_recording(recorded, samples)


def main():
    missing = [name for name in PROGRAMS if shutil.which(name) is None]
    if missing:
        skip("not installed: %s" % ", ".join(missing))
    directory = tempfile.mkdtemp(prefix="warblet-pipewire-")
    runtime = os.path.join(directory, "runtime")
    home = os.path.join(directory, "home")
    for path in (runtime, home):
        os.makedirs(path, mode=0o700)
    env = dict(os.environ)
    for name in ("PULSE_SERVER", "PULSE_SINK", "SDL_AUDIODRIVER",
                 "PIPEWIRE_REMOTE", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime)
    processes = Processes(directory, env)
    try:
        if not start_server(processes, env, runtime):
            check(False, "PipeWire's pulse server did not come up")
        else:
            tune_path = os.path.join(directory, "tune.txt")
            with open(tune_path, "w") as f:
                f.write(TUNE)
            samples = image_samples(tune_path, directory)
            for held in (False, True):
                play_and_check(env, tune_path, directory, samples, held)
    finally:
        processes.stop_all()
        shutil.rmtree(directory, ignore_errors=True)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("OK")


if __name__ == "__main__":
    main()

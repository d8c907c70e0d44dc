"""The player through PipeWire's PulseAudio server (pipewire-pulse), run
headless and private to the test: a D-Bus session bus of its own (which
WirePlumber needs), PipeWire, WirePlumber and pipewire-pulse in a runtime
directory of the test's own, a null sink in 8-bit mono at 44100 Hz and the
graph held at 44100 Hz, so that nothing is resampled. The sink's monitor is
recorded while the player plays a tune into it; the recording must hold the
image's sample bytes exactly, in order, from the player's own output (its
stream is the application "Warblet"), with only silence before them.

After them: silence, but for PipeWire 0.3's zero fill. Its pulse server
fills the rest of the graph's last cycle after a stream's last byte with
zero bytes, which it takes for silence in every format (in 8 bits they are
the lowest value, not silence). At most one cycle (1024 frames) of zero
bytes is let through right after the sound, and counted in the output.

Every process is the test's own and is ended by its id. Skipped (77) where
PipeWire, WirePlumber, pipewire-pulse or dbus-daemon is missing, or where
warblet-wav is not built (the image to compare with).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures  # noqa: E402
from wav_data import data_chunk  # noqa: E402

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
SKIP_EXIT_CODE = 77
SINK = "warblet_test"
SILENCE = 0x80
CYCLE_FRAMES = 1024  # PipeWire's default quantum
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
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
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


def play_and_record(env, tune_path, directory):
    """The recording of the sink's monitor around one run of the player,
    the player's output lines, and whether its own stream was seen."""
    recording = os.path.join(directory, "recorded.raw")
    with open(recording, "wb") as out:
        recorder = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--format=u8",
             "--channels=1", "--rate=44100", "--raw", "--latency-msec=20"],
            env=env, stdout=out, stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.5)
            player = subprocess.Popen([WARBLET, tune_path], env=env,
                                      stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            seen = wait_until(lambda: "Warblet" in playing_applications(env),
                              timeout=5)
            output, _ = player.communicate(timeout=60)
            check(player.returncode == 0,
                  "the player exited with %d" % player.returncode)
            time.sleep(0.3)
        finally:
            recorder.send_signal(signal.SIGINT)
            try:
                recorder.wait(timeout=5)
            except subprocess.TimeoutExpired:
                recorder.kill()
                recorder.wait()
    with open(recording, "rb") as f:
        recorded = f.read()
    lines = output.decode("utf-16-le", "replace").split("\r\n")
    return recorded, lines, seen


def check_recording(recorded, samples):
    core = samples.strip(bytes([SILENCE]))
    at = recorded.find(core)
    if not check(at >= 0, "the image's %d sample bytes are not in the %d "
                 "recorded" % (len(samples), len(recorded))):
        return
    before, after = recorded[:at], recorded[at + len(core):]
    check(before.strip(bytes([SILENCE])) == b"",
          "something other than silence before the samples")
    zero_fill = len(after) - len(after.lstrip(b"\x00"))
    rest = after[zero_fill:]
    check(zero_fill <= CYCLE_FRAMES,
          "%d zero bytes after the samples, more than a cycle" % zero_fill)
    check(rest.strip(bytes([SILENCE])) == b"",
          "something other than silence after the samples")
    print("the %d sample bytes are in the recording exactly (then %d zero "
          "bytes of PipeWire's fill)" % (len(samples), zero_fill))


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
            recorded, lines, seen = play_and_record(env, tune_path, directory)
            check("Init sound .. OK" in lines,
                  "no 'Init sound .. OK' in %r" % lines)
            check(seen, "no stream of the application \"Warblet\" while "
                  "it played")
            check_recording(recorded, samples)
    finally:
        processes.stop_all()
        shutil.rmtree(directory, ignore_errors=True)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("OK")


if __name__ == "__main__":
    main()

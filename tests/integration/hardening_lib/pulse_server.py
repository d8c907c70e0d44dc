"""A PulseAudio server of the test's own, as tests/integration/
playback_pulse.sh starts one: it runs as this user in a runtime directory
of its own with one null sink (8-bit mono at 44100 Hz, otherwise at the
module's defaults: it rewinds, as a desktop server's sinks do), takes
clients without a cookie, and is stopped by its process id. Clients find it
through the environment that `env()` returns.

A test that compares a recording of the sink's monitor from a stream's very
first byte asks for a sink that does not rewind (`rewinds=False`): a sink
that rewinds rewrites what it has mixed ahead when a stream begins, and its
monitor, which has handed that stretch to the recorder already, shows the
stream only from the end of it. A test that records a client feeding its
stream in real time waits for the sink to catch up first
(`wait_until_caught_up`).
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SINK = "warblet_test"


class PulseServer:
    def __init__(self, rewinds=True):
        self.rewinds = rewinds
        self.directory = tempfile.mkdtemp(prefix="warblet-pulse-")
        self.home = os.path.join(self.directory, "home")
        self.runtime = os.path.join(self.directory, "runtime")
        for path in (self.home, self.runtime):
            os.makedirs(path, mode=0o700)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self.log = open(os.path.join(self.directory, "server.log"), "wb")
        self.process = None
        self.stopped = False

    def env(self, **extra):
        """The environment of a client of this server, with SDL's PulseAudio
        driver chosen."""
        env = dict(os.environ)
        for name in ("SDL_AUDIODRIVER", "AUDIODEV", "SDL_DISKAUDIOFILE",
                     "PULSE_SINK", "PULSE_COOKIE"):
            env.pop(name, None)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   PULSE_SERVER="unix:" + self.socket,
                   SDL_AUDIODRIVER="pulseaudio")
        env.update(extra)
        return env

    def start(self, timeout=10):
        """Starts the server; False when it did not answer in time."""
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-native-protocol-unix auth-anonymous=1",
             "--load=module-null-sink sink_name=%s rate=44100 channels=1 "
             "format=u8%s" % (SINK, "" if self.rewinds else " norewinds=1")],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            if self.pactl("info"):
                return True
            time.sleep(0.1)
        return False

    def pactl(self, *arguments):
        """Runs pactl against this server; True when it succeeded."""
        try:
            return subprocess.run(
                ["pactl"] + list(arguments), env=self.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, timeout=10).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def sink_latency_usec(self):
        """How far ahead of the clock the sink has mixed, in microseconds;
        None when the server did not say."""
        try:
            listing = subprocess.run(
                ["pactl", "list", "sinks"], env=self.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return None
        here = False
        for line in listing.splitlines():
            words = line.split()
            if words[:1] == ["Name:"]:
                here = words[1:2] == [SINK]
            elif here and words[:1] == ["Latency:"] and len(words) > 1:
                return int(words[1])
        return None

    def wait_until_caught_up(self, timeout=10):
        """Waits until the sink mixes no more than 50 ms ahead of the clock;
        False when it still did after `timeout` seconds. A sink that
        rewinds, while no client asks it for a latency, mixes up to two
        seconds ahead (its largest latency), and a recorder's request for
        less takes effect only once that stretch has played out: until then
        the sink takes nothing of a new stream. A client that waits for the
        server loses nothing by it; wine's PulseAudio driver, whose clock
        runs on, drops what the server has not taken once its own buffer is
        full."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            latency = self.sink_latency_usec()
            if latency is not None and latency < 50000:
                return True
            time.sleep(0.1)
        return False

    def playing_applications(self):
        """The application name of every stream that plays into the server
        now (the player's own output names itself "Warblet"; SDL's output
        does not)."""
        try:
            listing = subprocess.run(
                ["pactl", "list", "sink-inputs"], env=self.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return []
        return re.findall(r'application\.name = "([^"]*)"', listing)

    def suspend_sink(self):
        return self.pactl("suspend-sink", SINK, "1")

    def freeze(self):
        """Stops the server (SIGSTOP): it keeps its socket but answers
        nothing."""
        self.process.send_signal(signal.SIGSTOP)
        self.stopped = True

    def thaw(self):
        self.process.send_signal(signal.SIGCONT)
        self.stopped = False

    def close(self):
        if self.process is not None and self.process.poll() is None:
            if self.stopped:
                self.thaw()
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

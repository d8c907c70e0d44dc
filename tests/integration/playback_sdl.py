"""The player end to end through SDL's own test drivers, with no sound
server to speak to: the player falls back to SDL at once.

- "dummy": a device that plays into nothing; the run shows every line of a
  successful playback, the time line included, and waits at least the
  sound's length plus 256 ms before "Done". The wait is timed by strace at
  the player's own writes of the two lines (a write's stop comes before the
  wait that follows it): a reader of the pipe, itself late to read the
  first line on a busy machine, measured a wait shorter than it was.
- "disk": a device that writes what it plays to a file; the file holds the
  image's sample bytes exactly, in order, with only silence (0x80) around.
- an ALSA device that does not exist: "Init sound .." fails, and none of
  libasound's diagnostics reach the terminal.

The image the player plays is written by warblet-wav (WARBLET_WAV) for the
comparisons; without it those are skipped with a message.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from checks import check, failures  # noqa: E402
from tracing import traced_command, traced_environment  # noqa: E402
from wav_data import data_chunk  # noqa: E402

WARBLET = os.environ["WARBLET"]
WARBLET_WAV = os.environ.get("WARBLET_WAV", "")
SLACK_MS = 256
SILENCE = 0x80
# The tune of the Overview's example: 1 + 22050 + 11025 frames.
TUNE = "TEMPO=120\n4C2 8D2\n"
EXPECTED_FRAMES = 33076
RUN_TIMEOUT_S = 60

skipped = []
SKIP_EXIT_CODE = 77  # ctest's SKIP_RETURN_CODE for the integration tests


def sdl_environment(driver, **extra):
    env = dict(os.environ)
    for name in ("SDL_AUDIODRIVER", "AUDIODEV", "SDL_DISKAUDIOFILE"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = driver
    # No server there: the player's own output fails at once.
    env["PULSE_SERVER"] = "unix:/nonexistent/warblet-no-server"
    env.update(extra)
    return env


WRITE_ENTRY = re.compile(r"^(\d+)\s+(\d+\.\d+) write\(1, ")
WRITE_RESUMED = re.compile(r"^(\d+)\s+\d+\.\d+ <\.\.\. write resumed>")
RETURNED = re.compile(r"\) = (-?\d+)$")


def traced_writes(log_path):
    """(bytes written to standard output so far, time) at each write's
    entry, in seconds, from strace's log of the player."""
    writes, entered, total = [], {}, 0
    with open(log_path) as log:
        for line in log:
            entry, resumed = WRITE_ENTRY.match(line), WRITE_RESUMED.match(line)
            if entry:
                entered[entry.group(1)] = float(entry.group(2))
            returned = RETURNED.search(line)
            pid = (entry or resumed).group(1) if entry or resumed else None
            if returned and pid in entered and int(returned.group(1)) > 0:
                total += int(returned.group(1))
                writes.append((total, entered.pop(pid)))
    return writes


def run_player(tune_path, env, traced=None):
    """Runs the player with its output in a pipe. Returns the lines, the
    time each line end arrived (seconds since the start) and stderr. With
    `traced` (a log's path) the player runs under strace, and a line's time
    is that of the player's own write of its end."""
    command = [WARBLET, tune_path]
    if traced:
        command = traced_command(traced, command)
        env = traced_environment(env)
    process = subprocess.Popen(command, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    arrivals = []  # (bytes received so far, time)
    received = bytearray()
    errors = bytearray()
    start = time.monotonic()

    def drain_errors():
        errors.extend(process.stderr.read())

    error_thread = threading.Thread(target=drain_errors)
    error_thread.start()
    while True:
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        received.extend(chunk)
        arrivals.append((len(received), time.monotonic() - start))
    process.wait(timeout=RUN_TIMEOUT_S)
    error_thread.join()
    check(process.returncode == 0, "exit code %d" % process.returncode)
    if traced:
        arrivals = traced_writes(traced)

    line_end = "\r\n".encode("utf-16-le")
    lines, times, position = [], [], 0
    while True:
        end = received.find(line_end, position)
        # UTF-16 code units start at even offsets.
        while end >= 0 and (end - position) % 2:
            end = received.find(line_end, end + 1)
        if end < 0:
            break
        lines.append(received[position:end].decode("utf-16-le"))
        done_at = end + len(line_end)
        times.append(next(t for size, t in arrivals if size >= done_at))
        position = done_at
    return lines, times, errors.decode("utf-8", "replace")


def image_samples(tune_path, directory):
    """The sample bytes of the image the player would play, or None."""
    if not WARBLET_WAV or not os.path.exists(WARBLET_WAV):
        print("SKIP: warblet-wav is not built; the played bytes are not "
              "compared with the image")
        skipped.append("image comparison")
        return None
    out = os.path.join(directory, "tune.wav")
    subprocess.run([WARBLET_WAV, tune_path, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=RUN_TIMEOUT_S)
    with open(out, "rb") as f:
        image = f.read()
    samples = data_chunk(image)
    if samples is None:
        raise AssertionError("warblet-wav wrote no data chunk")
    return samples


def length_ms(samples):
    return len(samples) * 1000 // 44100


def time_line(length):
    seconds = length // 1000 + 1
    return "  Time: %02d:%02d:%02d" % (seconds // 3600 % 24,
                                       seconds // 60 % 60, seconds % 60)


def check_playback_lines(lines, samples):
    """Every line of a successful run; the banner only by its start."""
    check("Init sound .. OK" in lines, "no 'Init sound .. OK' in %r" % lines)
    if samples is None:
        return
    check(len(lines) > 0 and lines[0].startswith("@ "),
          "no banner in %r" % lines)
    expected = ["", 'Open file "tune.txt" .. OK', "Read data .. OK",
                "  Setting tempo to 120", "Processing data .. OK",
                "Init sound .. OK", "Playing.. OK",
                time_line(length_ms(samples)), "", "Done"]
    check(lines[1:] == expected, "lines %r, expected %r" % (lines, expected))


def test_dummy(tune_path, samples, directory):
    traced = None
    if shutil.which("strace") is None:
        print("SKIP: no strace; the wait before Done is not timed")
        skipped.append("the wait before Done")
    else:
        traced = os.path.join(directory, "dummy.strace")
    lines, times, errors = run_player(tune_path, sdl_environment("dummy"),
                                      traced)
    check_playback_lines(lines, samples)
    check(errors == "", "stderr with the dummy driver: %r" % errors)
    if samples is None or traced is None or "Done" not in lines:
        return
    time_index = lines.index("Playing.. OK") + 1
    waited_ms = (times[lines.index("Done")] - times[time_index]) * 1000
    wanted_ms = length_ms(samples) + SLACK_MS
    print("dummy: time line %r, waited %.0f ms for a wait of %d ms"
          % (lines[time_index], waited_ms, wanted_ms))
    check(waited_ms >= wanted_ms,
          "waited %.0f ms, less than %d ms" % (waited_ms, wanted_ms))


def test_disk(tune_path, samples, directory):
    capture = os.path.join(directory, "played.raw")
    lines, _, _ = run_player(
        tune_path, sdl_environment("disk", SDL_DISKAUDIOFILE=capture))
    check_playback_lines(lines, samples)
    if samples is None:
        return
    with open(capture, "rb") as f:
        played = f.read()
    check(len(samples) == EXPECTED_FRAMES,
          "the image holds %d frames, expected %d"
          % (len(samples), EXPECTED_FRAMES))
    check_played_bytes("disk", played, samples)


def check_played_bytes(name, played, samples):
    """`played` must be silence, the samples exactly, silence."""
    core = samples.strip(bytes([SILENCE]))
    check(len(core) > 0, "the image holds only silence")
    at = played.find(core)
    check(at >= 0, "%s: the image's samples are not in the %d played bytes"
          % (name, len(played)))
    if at < 0:
        return
    before, after = played[:at], played[at + len(core):]
    lead = len(samples) - len(samples.lstrip(bytes([SILENCE])))
    trail = len(samples) - len(samples.rstrip(bytes([SILENCE])))
    check(before.strip(bytes([SILENCE])) == b"" and len(before) >= lead,
          "%s: something other than silence before the samples" % name)
    check(after.strip(bytes([SILENCE])) == b"" and len(after) >= trail,
          "%s: something other than silence after the samples" % name)
    print("%s: %d bytes played, the %d sample bytes exactly among them"
          % (name, len(played), len(samples)))


def test_missing_device(tune_path):
    lines, _, errors = run_player(
        tune_path, sdl_environment("alsa", AUDIODEV="hw:99,0"))
    check("Init sound .. FAIL" in lines,
          "no 'Init sound .. FAIL' in %r" % lines)
    check(lines[-2:] == ["", "Done"], "run ends with %r" % lines[-2:])
    check(errors == "", "diagnostics on stderr: %r" % errors)


def main():
    with tempfile.TemporaryDirectory() as directory:
        tune_path = os.path.join(directory, "tune.txt")
        with open(tune_path, "w") as f:
            f.write(TUNE)
        samples = image_samples(tune_path, directory)
        test_dummy(tune_path, samples, directory)
        test_disk(tune_path, samples, directory)
        test_missing_device(tune_path)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    if skipped:
        sys.exit(SKIP_EXIT_CODE)
    print("OK")


if __name__ == "__main__":
    main()

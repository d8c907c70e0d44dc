#!/usr/bin/env bash
# warblet.exe through a real sound server, by DirectSound and wine's
# PulseAudio driver: records a null sink's monitor while it plays and checks
# that the recording holds the image's sample bytes exactly, in order, with
# only silence around them. Tunes: a short one, one longer than
# DirectSound's 2-s ring (nothing of its old turns after the end), and one
# without notes (nothing but silence). Sinks: at its defaults in the
# image's format and in the server's own 16-bit stereo (both rewind, and may
# hide the first 10 ms), and one that does not rewind (from the first byte).
# The server, the test's own, is stopped by its id.
set -euo pipefail
: "${WARBLET:?path of warblet.exe}"
: "${WARBLET_WAV:?path of warblet-wav.exe}"
: "${SOURCE_DIR:?path of the source tree}"
: "${WINEPREFIX:?run under scripts/wine-session}"

wine_exec="$SOURCE_DIR/scripts/wine-exec"
work="$(mktemp -d)"
server_pid=""
recorder_pid=""

source "$SOURCE_DIR/tests/support/pulse_server.sh"

cleanup() {
  stop_process "$recorder_pid" INT
  stop_process "$server_pid" TERM
  rm -rf "$work"
}
trap cleanup EXIT

start_pulse_server
load_exact_sink
load_plain_sink

recorder_connected() {
  [ -n "$(pactl list short source-outputs)" ]
}

printf 'TEMPO=120\r\n4C2 8D2 8E2\r\n' >"$work/tune.txt"
# 5 s: two and a half turns of the ring.
printf 'TEMPO=120\r\n1C2 1E2 2G2\r\n' >"$work/long.txt"
printf 'TEMPO=120' >"$work/silent.txt"
windows_path() {
  local path="$work/$1"
  echo "Z:${path//\//\\}"
}
for name in tune long silent; do
  WARBLET_WINE_TIMEOUT=60 "$wine_exec" "$WARBLET_WAV" \
    "$(windows_path "$name.txt")" "$(windows_path "$name.wav")" \
    >/dev/null 2>&1
done

cat >"$work/check.py" <<'PYTHON'
import sys

(output_path, recording_path, image_path, time_line, support,
 allowance) = sys.argv[1:7]
SILENCE = bytes([0x80])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


lines = open(output_path, "rb").read().decode("utf-16-le").split("\r\n")
check("Init sound .. OK" in lines, "no 'Init sound .. OK' in %r" % lines)
check("Playing.. OK" in lines, "no 'Playing.. OK' in %r" % lines)
check(time_line in lines, "no %r in %r" % (time_line, lines))

recording = open(recording_path, "rb").read()
print("recorded %d bytes" % len(recording))
sys.path.insert(0, support)
from recording import played_problems  # noqa: E402
from wav_data import data_chunk  # noqa: E402
samples = data_chunk(open(image_path, "rb").read())
check(samples is not None, "the image has no data chunk")
if samples is not None and samples.strip(SILENCE) == b"":
    # A sound of silence: nothing else may be heard (a click, a buffer's
    # old contents), in a recording of the whole run.
    check(len(recording) >= 44100, "only %d bytes recorded" % len(recording))
    check(recording.strip(SILENCE) == b"",
          "%d bytes other than silence in the recording"
          % (len(recording) - recording.count(SILENCE)))
elif samples is not None:
    for problem in played_problems(recording, samples, int(allowance)):
        check(False, problem)
sys.exit(1 if failures else 0)
PYTHON

# Records one run of the player with $work/NAME.txt at SINK and checks the
# recording against NAME.wav, with at most ALLOWANCE bytes of the sound's
# start hidden, and the console against TIME_LINE. The player starts once
# the sink has caught up with the clock (see wait_for_sink_caught_up): the
# recorder's request for 20 ms is the first latency a client asks of it.
record_and_check() {
  local into=$1 allowance=$2 name=$3 time_line=$4
  pactl set-default-sink "$into"
  parec -d "$into.monitor" --format=u8 --channels=1 --rate=44100 --raw \
    --latency-msec=20 >"$work/recorded.raw" 2>"$work/recorder.log" &
  recorder_pid=$!
  if ! wait_for recorder_connected; then
    echo "FAIL: the recorder did not connect" >&2
    cat "$work/recorder.log" >&2
    exit 1
  fi
  wait_for_sink_caught_up "$into"
  # wine's PulseAudio driver only: its ALSA driver stays off.
  if ! WARBLET_WINE_DLL_OVERRIDES='winedbg.exe=d;winealsa.drv=d' \
      WARBLET_WINE_TIMEOUT=60 "$wine_exec" "$WARBLET" \
      "$(windows_path "$name.txt")" >"$work/player.out" 2>"$work/player.err"
  then
    echo "FAIL: the player did not end well" >&2
    cat "$work/player.err" >&2
    exit 1
  fi
  stop_process "$recorder_pid" INT
  recorder_pid=""
  python3 "$work/check.py" "$work/player.out" "$work/recorded.raw" \
    "$work/$name.wav" "$time_line" "$SOURCE_DIR/tests/integration/support" \
    "$allowance"
}

# wine mixes on a thread of its own: on a machine too busy to run it in
# time the server fills the gap with silence. A fault in what is played
# fails every attempt; a late mixer rarely fails twice.
record_with_attempts() {
  local attempt=1
  until record_and_check "$@"; do
    if [ "$attempt" -ge 3 ]; then
      exit 1
    fi
    attempt=$((attempt + 1))
    echo "attempt $attempt" >&2
  done
}

# The sinks at their defaults. wine's driver asks for 5 ms of latency, and
# a sink rewinds that much twice as the sound begins (when the stream starts and
# when its first underrun ends): the monitor, which has handed that stretch
# to the recorder already, may hide up to 10 ms (440 bytes) of the start.
for name in long silent tune; do
  case $name in
    long) time_line="  Time: 00:00:06" ;;
    silent) time_line="  Time: 00:00:01" ;;
    tune) time_line="  Time: 00:00:02" ;;
  esac
  echo "$name, at the sink at its defaults:"
  record_with_attempts "$sink" 440 "$name" "$time_line"
  echo "$name, at the sink in the server's own format:"
  record_with_attempts "$plain_sink" 440 "$name" "$time_line"
  echo "$name, at the sink that does not rewind:"
  record_with_attempts "$exact_sink" 0 "$name" "$time_line"
  if [ "$name" = silent ]; then
    cp "$work/player.out" "$work/silent.out"
  fi
done

# A whole successful run prints what the Linux player prints on the same
# server; and a tune without notes (a one-byte sound, below DirectSound's
# smallest buffer) still plays.
linux_player="${WARBLET_LINUX_BUILD:+$WARBLET_LINUX_BUILD/warblet}"
if [ -z "$linux_player" ] || [ ! -x "$linux_player" ]; then
  echo "FAIL: no Linux warblet in WARBLET_LINUX_BUILD to compare with" >&2
  exit 1
fi
SDL_AUDIODRIVER=pulseaudio timeout 60 "$linux_player" "$work/tune.txt" \
  >"$work/linux.out" 2>/dev/null
if ! cmp -s "$work/player.out" "$work/linux.out"; then
  echo "FAIL: warblet.exe printed other bytes than the Linux player" >&2
  exit 1
fi
SDL_AUDIODRIVER=pulseaudio timeout 60 "$linux_player" "$work/silent.txt" \
  >"$work/silent-linux.out" 2>/dev/null
if ! python3 -c '
import sys
lines = open(sys.argv[1], "rb").read().decode("utf-16-le").split("\r\n")
sys.exit(0 if "Playing.. OK" in lines and "  Time: 00:00:01" in lines else 1)
' "$work/silent.out" || ! cmp -s "$work/silent.out" "$work/silent-linux.out"; then
  echo "FAIL: a tune without notes did not play as on Linux" >&2
  exit 1
fi

echo OK

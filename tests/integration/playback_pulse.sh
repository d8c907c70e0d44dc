#!/usr/bin/env bash
# The player through a real sound server: starts a PulseAudio of its own with
# a null sink (8-bit mono at 44100 Hz, the image's own format, so nothing is
# converted), records the sink's monitor while warblet plays a tune into it,
# and checks that the recording holds the image's sample bytes exactly, in
# order, with only silence around them, and that they came from the
# player's own output (its stream is the application "Warblet"), not from
# SDL, its fallback. It does so for a Warblet tune and for an RTTTL one,
# which the player plays as warblet-wav writes it, saying it read RTTTL.
# The server runs as this user, in a runtime directory of its own, and is
# stopped by its process id at the end.
set -euo pipefail
: "${WARBLET:?path of the warblet program}"
: "${SOURCE_DIR:?path of the source tree}"

source "$SOURCE_DIR/scripts/deps.sh"
warblet_install_packages pulseaudio pulseaudio-utils python3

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

recorder_connected() {
  [ -n "$(pactl list short source-outputs)" ]
}

printf 'TEMPO=120\n4C2 8D2\n' >"$work/tune.txt"
# An RTTTL tune: the player plays it as warblet-wav writes it.
printf 'Tin Soldier:d=8,o=5,b=140:c,e,g,4c6,p,g,e,4c\n' >"$work/tune.rtttl"

# Plays $work/TUNE, records it and compares the recording with the image
# warblet-wav writes for the same file; the player's console must show
# EXPECTED_LINE, when one is given.
play_and_compare() {
  local tune=$1 expected_line=$2
  parec -d "$sink.monitor" --format=u8 --channels=1 --rate=44100 --raw \
    --latency-msec=20 >"$work/recorded.raw" 2>"$work/recorder.log" &
  recorder_pid=$!
  if ! wait_for recorder_connected; then
    echo "FAIL: the recorder did not connect" >&2
    cat "$work/recorder.log" >&2
    exit 1
  fi

  player_streams() {
    pactl list sink-inputs | grep -q 'application.name = "Warblet"'
}

SDL_AUDIODRIVER=pulseaudio timeout 60 "$WARBLET" "$work/$tune" \
  >"$work/player.out" 2>"$work/player.err" &
player_pid=$!
own_output=no
if wait_for player_streams; then
  own_output=yes
fi
if ! wait "$player_pid"; then
  echo "FAIL: the player did not end well" >&2
  cat "$work/player.err" >&2
  exit 1
fi
if [ "$own_output" != yes ]; then
  echo "FAIL: no stream of the application \"Warblet\" while it played" >&2
  exit 1
fi
stop_process "$recorder_pid" INT
recorder_pid=""

image=""
if [ -n "${WARBLET_WAV:-}" ] && [ -x "$WARBLET_WAV" ]; then
  timeout 60 "$WARBLET_WAV" "$work/$tune" "$work/$tune.wav" \
    >/dev/null 2>&1
  image="$work/$tune.wav"
else
  echo "SKIP: warblet-wav is not built; the recording is not compared" \
    "with the image"
fi

python3 - "$work/player.out" "$work/recorded.raw" "$image" \
  "$(dirname "$0")/support" "$expected_line" <<'PYTHON'
import sys

sys.path.insert(0, sys.argv[4])
from wav_data import data_chunk  # noqa: E402

output_path, recording_path, image_path = sys.argv[1:4]
expected_line = sys.argv[5]
SILENCE = bytes([0x80])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


lines = open(output_path, "rb").read().decode("utf-16-le").split("\r\n")
check("Init sound .. OK" in lines, "no 'Init sound .. OK' in %r" % lines)
check("Playing.. OK" in lines, "no 'Playing.. OK' in %r" % lines)
check(not expected_line or expected_line in lines,
      "no %r in %r" % (expected_line, lines))

recording = open(recording_path, "rb").read()
print("recorded %d bytes" % len(recording))
if image_path:
    samples = data_chunk(open(image_path, "rb").read())
    check(samples is not None, "the image has no data chunk")
    core = samples.strip(SILENCE) if samples else b""
    check(core != b"", "the image holds only silence")
    at = recording.find(core) if core else -1
    check(at >= 0, "the image's %d sample bytes are not in the recording"
          % len(samples or b""))
    if at >= 0:
        lead = len(samples) - len(samples.lstrip(SILENCE))
        trail = len(samples) - len(samples.rstrip(SILENCE))
        before, after = recording[:at], recording[at + len(core):]
        check(before.strip(SILENCE) == b"" and len(before) >= lead,
              "something other than silence before the samples")
        check(after.strip(SILENCE) == b"" and len(after) >= trail,
              "something other than silence after the samples")
        print("the %d sample bytes are in the recording exactly"
              % len(samples))
sys.exit(1 if failures else 0)
PYTHON
}

play_and_compare tune.txt ""
play_and_compare tune.rtttl '  Read as RTTTL: "Tin Soldier"'
# ctest's SKIP_RETURN_CODE: the comparison with the image did not run.
[ -n "$image" ] || exit 77
echo OK

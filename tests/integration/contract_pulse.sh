#!/usr/bin/env bash
# The audio output's contract (tests/contracts/audio_output_contract_test.cc)
# on the PulseAudio output and on the system's output (the same, where a
# server answers) against a private PulseAudio server: the suite skips those
# cases where no server answers, as in the rest of the suite, so here one is
# started (as the playback test starts it, stopped by its process id) and
# no case may be skipped. Then the PulseAudio output's start under load
# (src/devices/pulse/audio_output_pulse_test.cc) with the sink's monitor
# recorded: the image its writer made slowly must be in the recording
# without a gap or fill before its sound (tests/integration/support/
# recording.py), from its first byte. That one plays into a sink that does
# not rewind: one that rewinds rewrites, when a stream that ran dry goes on,
# the stretch it had mixed without it, so that its monitor may show no gap
# where the stream ran dry, and it hides a stream's first bytes. Last, SDL's
# output through its PulseAudio driver on the sink at its defaults: the
# recording holds its sound to the last byte.
set -euo pipefail
: "${SOURCE_DIR:?path of the source tree}"
if [ -z "${WARBLET_DEVICES_TESTS:-}" ] || [ ! -x "$WARBLET_DEVICES_TESTS" ]; then
  echo "SKIP: the devices' tests are not built"
  exit 77
fi

source "$SOURCE_DIR/scripts/deps.sh"
warblet_install_packages pulseaudio pulseaudio-utils

work="$(mktemp -d)"
server_pid=""

source "$SOURCE_DIR/tests/support/pulse_server.sh"

cleanup() {
  stop_process "${recorder_pid:-}" INT
  stop_process "$server_pid" TERM
  rm -rf "$work"
}
trap cleanup EXIT

start_pulse_server
unset SDL_AUDIODRIVER

if ! timeout 120 "$WARBLET_DEVICES_TESTS" \
  --gtest_filter='EveryOutput/*/Pulse:EveryOutput/*/System' \
  >"$work/contract.log" 2>&1; then
  echo "FAIL: the contract failed against the server" >&2
  cat "$work/contract.log" >&2
  exit 1
fi
grep -E '^\[  PASSED  \]' "$work/contract.log"
if grep -q '^\[  SKIPPED \]' "$work/contract.log"; then
  echo "FAIL: cases skipped with a server there:" >&2
  grep '^\[  SKIPPED \]' "$work/contract.log" >&2
  exit 1
fi
recorder_pid=""
recorder_connected() {
  [ -n "$(pactl list short source-outputs)" ]
}
# Plays the start under load into SINK with the sink's monitor recorded
# (the recorder asking for LATENCY) and compares the recording with the
# image its writer made, past at most ALLOWANCE bytes of its start.
start_under_load() {
  local into=$1 latency=$2 allowance=$3
  parec -d "$into.monitor" --format=u8 --channels=1 --rate=44100 --raw \
    "$latency" >"$work/recorded.raw" 2>"$work/recorder.log" &
  recorder_pid=$!
  if ! wait_for recorder_connected; then
    echo "FAIL: the recorder did not connect" >&2
    cat "$work/recorder.log" >&2
    exit 1
  fi
  if ! PULSE_SINK="$into" WARBLET_PULSE_PLAYED_IMAGE="$work/played.wav" \
    timeout 60 \
    "$WARBLET_DEVICES_TESTS" --gtest_filter='PulseStartUnderLoad.*' \
    >"$work/start.log" 2>&1 || grep -q '^\[  SKIPPED \]' "$work/start.log"; then
    echo "FAIL: the start under load did not play" >&2
    cat "$work/start.log" >&2
    exit 1
  fi
  stop_process "$recorder_pid" INT
  recorder_pid=""
  python3 "$SOURCE_DIR/tests/integration/support/recording.py" \
    "$work/recorded.raw" "$work/played.wav" "$allowance"
}
# On the sink without rewinds: no gap or fill, from the stream's first byte.
load_exact_sink
start_under_load "$exact_sink" --latency-msec=20 0
# On the sink at its defaults, as users have it: the sound whole to its
# last byte (at most its first 2 ms hidden, see recording.py), though a gap
# where the stream ran dry may not show there.
start_under_load "$sink" --latency=1 88

# SDL's output through its PulseAudio driver, on the sink at its defaults
# (it rewinds): the whole sound to its last sample, then silence. The
# recorder asks for the least latency, and at most the first 2 ms of sound
# may be hidden (see recording.py).
parec -d "$sink.monitor" --format=u8 --channels=1 --rate=44100 --raw \
  --latency=1 >"$work/recorded.raw" 2>"$work/recorder.log" &
recorder_pid=$!
if ! wait_for recorder_connected; then
  echo "FAIL: the recorder did not connect" >&2
  cat "$work/recorder.log" >&2
  exit 1
fi
if ! WARBLET_SDL_PLAYED_IMAGE="$work/played.wav" timeout 60 \
  "$WARBLET_DEVICES_TESTS" --gtest_filter='SdlOnASoundServer.*' \
  >"$work/sdl.log" 2>&1 || grep -q '^\[  SKIPPED \]' "$work/sdl.log"; then
  echo "FAIL: SDL's output did not play" >&2
  cat "$work/sdl.log" >&2
  exit 1
fi
sleep 0.5
stop_process "$recorder_pid" INT
recorder_pid=""
python3 "$SOURCE_DIR/tests/integration/support/recording.py" \
  "$work/recorded.raw" "$work/played.wav" 88
echo OK

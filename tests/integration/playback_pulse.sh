#!/usr/bin/env bash
# The player through a real sound server: starts a PulseAudio of its own with
# null sinks (8-bit mono at 44100 Hz, the image's own format, so nothing is
# converted), records a sink's monitor while warblet plays a tune into it,
# and compares the recording with the image warblet-wav writes for the same
# file. Every run must come from the player's own output (its stream is the
# application "Warblet"), not from SDL, its fallback.
#
# - On a sink at the module's defaults, which rewinds as a desktop server's
#   sinks do, a short tune and a long one, several runs each: the recording
#   holds every sample byte to the last, and silence after them; and once a
#   tune of many short notes that lasts longer than the player's ring. The player
#   must not let go of its stream before the server has played it out (a
#   sink that rewinds drops what it holds of a stream that goes). Such a
#   sink hides the first bytes of a stream from its monitor (see
#   tests/integration/support/recording.py): the recorder asks for the
#   least latency, and at most the first 2 ms of sound may be missing.
# - On a sink that does not rewind, where a recording shows a stream from
#   its first byte: the recording holds the image's sample bytes exactly, in
#   order, with only silence around them, for a Warblet tune and for an
#   RTTTL one, which the player plays as warblet-wav writes it, saying it
#   read RTTTL.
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
load_exact_sink

recorder_connected() {
  [ -n "$(pactl list short source-outputs)" ]
}

player_streams() {
  pactl list sink-inputs | grep -q 'application.name = "Warblet"'
}

printf 'TEMPO=120\n4C2 8D2\n' >"$work/tune.txt"
# An RTTTL tune: the player plays it as warblet-wav writes it.
printf 'Tin Soldier:d=8,o=5,b=140:c,e,g,4c6,p,g,e,4c\n' >"$work/tune.rtttl"
cp "$SOURCE_DIR/examples/little-march.txt" "$work/long.txt"
# 14,000 notes and rests of a millisecond each, 14 s: longer than the few
# pieces the player keeps of a long tune's sound at once, which it makes
# as the server takes them.
python3 - "$work/many.txt" <<'PYTHON'
import sys

names = ["C", "#D", "-", "G", "A", "-", "B"]
tokens = ["32%s%s" % (name, "" if name == "-" else i % 4 + 1)
          for i, name in enumerate(names[i % 7] for i in range(14000))]
with open(sys.argv[1], "w") as f:
    f.write("TEMPO=7500\n" + "\n".join(
        " ".join(tokens[i:i + 16]) for i in range(0, len(tokens), 16)))
PYTHON

image_of() {
  local tune=$1
  if [ -z "${WARBLET_WAV:-}" ] || [ ! -x "$WARBLET_WAV" ]; then
    echo "SKIP: warblet-wav is not built; the recording has nothing to be" \
      "compared with"
    exit 77
  fi
  timeout 60 "$WARBLET_WAV" "$work/$tune" "$work/$tune.wav" >/dev/null 2>&1
}

# Plays $work/TUNE into SINK while its monitor is recorded (to
# $work/recorded.raw; the recorder takes RECORDER_OPTIONS), and checks that
# the player ended well and played through its own output.
play_and_record() {
  local tune=$1 into=$2 recorder_options=$3
  parec -d "$into.monitor" --format=u8 --channels=1 --rate=44100 --raw \
    $recorder_options >"$work/recorded.raw" 2>"$work/recorder.log" &
  recorder_pid=$!
  if ! wait_for recorder_connected; then
    echo "FAIL: the recorder did not connect" >&2
    cat "$work/recorder.log" >&2
    exit 1
  fi
  PULSE_SINK="$into" SDL_AUDIODRIVER=pulseaudio timeout 60 "$WARBLET" \
    "$work/$tune" >"$work/player.out" 2>"$work/player.err" &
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
}

# The player's console shows the lines of a playback, and EXPECTED_LINE
# when one is given.
check_console() {
  local expected_line=$1
  python3 - "$work/player.out" "$expected_line" <<'PYTHON'
import sys

lines = open(sys.argv[1], "rb").read().decode("utf-16-le").split("\r\n")
expected = ["Init sound .. OK", "Playing.. OK"] + sys.argv[2:3]
missing = [line for line in expected if line and line not in lines]
for line in missing:
    print("FAIL: no %r in %r" % (line, lines))
sys.exit(1 if missing else 0)
PYTHON
}

compare() {
  local tune=$1 allowance=$2
  python3 "$(dirname "$0")/support/recording.py" "$work/recorded.raw" \
    "$work/$tune.wav" "$allowance"
}

# A sink that rewinds, at its defaults: every run whole to its last byte.
# The recorder asks for a latency of one byte (the sink's least, half a
# millisecond, hides that much of the start); 88 bytes are 2 ms.
for tune in tune.txt long.txt; do
  image_of "$tune"
  for run in 1 2 3; do
    echo "$tune, run $run, on a sink that rewinds:"
    play_and_record "$tune" "$sink" --latency=1
    check_console ""
    compare "$tune" 88
  done
done

image_of many.txt
echo "many.txt, on a sink that rewinds:"
play_and_record many.txt "$sink" --latency=1
check_console ""
compare many.txt 88

# A sink that does not rewind: the recording from the stream's first byte.
for tune in tune.txt tune.rtttl many.txt; do
  image_of "$tune"
  echo "$tune, on a sink that does not rewind:"
  play_and_record "$tune" "$exact_sink" --latency-msec=20
  expected_line=""
  [ "$tune" = tune.rtttl ] && expected_line='  Read as RTTTL: "Tin Soldier"'
  check_console "$expected_line"
  compare "$tune" 0
done
echo OK

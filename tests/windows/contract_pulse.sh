#!/usr/bin/env bash
# The audio output's contract (tests/contracts/audio_output_contract_test.cc)
# on DirectSound and on the system's output (the same) under wine, against a
# private PulseAudio server that wine's PulseAudio driver plays into: the
# suite skips those cases where wine has no sound server (scripts/
# wine-session points PulseAudio's clients at none), so here one is started
# (as the playback test starts it, stopped by its process id) and no case
# may be skipped. Runs under scripts/wine-session.
set -euo pipefail
: "${SOURCE_DIR:?path of the source tree}"
: "${WINEPREFIX:?run under scripts/wine-session}"
if [ -z "${WARBLET_DEVICES_TESTS:-}" ] || [ ! -f "$WARBLET_DEVICES_TESTS" ]; then
  echo "SKIP: the devices' tests are not built"
  exit 77
fi

wine_exec="$SOURCE_DIR/scripts/wine-exec"
work="$(mktemp -d)"
server_pid=""

source "$SOURCE_DIR/tests/support/pulse_server.sh"

cleanup() {
  stop_process "$server_pid" TERM
  rm -rf "$work"
}
trap cleanup EXIT

start_pulse_server
pactl set-default-sink "$sink"

# wine's PulseAudio driver only: its ALSA driver stays off.
if ! WARBLET_WINE_DLL_OVERRIDES='winedbg.exe=d;winealsa.drv=d' \
  WARBLET_WINE_TIMEOUT=240 "$wine_exec" "$WARBLET_DEVICES_TESTS" \
  --gtest_filter='EveryOutput/*/DirectSound:EveryOutput/*/System' \
  >"$work/contract.log" 2>&1; then
  echo "FAIL: the contract failed against the server" >&2
  cat "$work/contract.log" >&2
  exit 1
fi
tr -d '\r' <"$work/contract.log" | grep -E '^\[  PASSED  \]'
if tr -d '\r' <"$work/contract.log" | grep -q '^\[  SKIPPED \]'; then
  echo "FAIL: cases skipped with a server there:" >&2
  tr -d '\r' <"$work/contract.log" | grep '^\[  SKIPPED \]' >&2
  exit 1
fi
echo OK

#!/usr/bin/env bash
# The audio output's contract (tests/contracts/audio_output_contract_test.cc)
# on the PulseAudio output and on the system's output (the same, where a
# server answers) against a private PulseAudio server: the suite skips those
# cases where no server answers, as in the rest of the suite, so here one is
# started (as the playback test starts it, stopped by its process id) and
# no case may be skipped.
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
echo OK

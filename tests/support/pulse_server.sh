# A PulseAudio server of a test's own, for the playback tests to source: a
# null sink named $sink in 8-bit mono at 44100 Hz (the image's own format, no
# rewinds, so nothing is converted), run as this user with HOME and
# XDG_RUNTIME_DIR under the test's $work, so that clients need no cookie.
# The caller sets `work` and `server_pid=""` first, and stops the server with
# `stop_process "$server_pid" TERM` when it is done.

# Sends `signal` to `pid` and waits up to five seconds for it to end, then
# kills it outright.
stop_process() {
  local pid="$1" signal="$2" tries=0
  [ -n "$pid" ] || return 0
  kill "-$signal" "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Waits up to ten seconds for `command` to succeed, while the server runs.
wait_for() {
  local tries=0
  until "$@" >/dev/null 2>&1; do
    if [ $tries -ge 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
      return 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
}

# Starts the server in the background (its id in server_pid) and waits until
# it answers; exits the test with the server's log when it does not.
start_pulse_server() {
  export HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  sink=warblet_test
  pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=$sink rate=44100 channels=1 format=u8 norewinds=1" \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  if ! wait_for pactl info; then
    echo "FAIL: the sound server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
}

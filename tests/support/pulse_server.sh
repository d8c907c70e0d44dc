# A PulseAudio server of a test's own, for the playback tests to source: a
# null sink named $sink in 8-bit mono at 44100 Hz (the image's own format, so
# nothing is converted), otherwise at the module's defaults (it rewinds, as
# a desktop server's sinks do), run as this user with HOME and
# XDG_RUNTIME_DIR under the test's $work, so that clients need no cookie.
# A test that must see a stream's very first bytes in a recording adds a
# sink that does not rewind (load_exact_sink) and says why.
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
    --load="module-null-sink sink_name=$sink rate=44100 channels=1 format=u8" \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  if ! wait_for pactl info; then
    echo "FAIL: the sound server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
}

# Adds a null sink named $exact_sink in the same format that never rewinds:
# a sink that rewinds rewrites what it has mixed ahead when a stream begins,
# and its monitor, which has handed that stretch to the recorder already,
# shows the stream only from the end of it (the sink's latency then). On
# this one a recording holds a stream from its first byte.
load_exact_sink() {
  exact_sink=warblet_exact
  if ! pactl load-module module-null-sink sink_name="$exact_sink" rate=44100 \
    channels=1 format=u8 norewinds=1 >/dev/null; then
    echo "FAIL: the sink that does not rewind did not load" >&2
    exit 1
  fi
}

# A PulseAudio server of a test's own, for the playback tests to source: a
# null sink named $sink in 8-bit mono at 44100 Hz (the image's own format),
# otherwise at the module's defaults (it rewinds, as a desktop server's
# sinks do), run as this user under the test's $work, so that clients need
# no cookie. Further sinks: one that does not rewind (load_exact_sink), for
# a test that must see a stream's first bytes, and one in the server's own
# format (load_plain_sink). The caller sets `work` and `server_pid=""`
# first, and stops the server with `stop_process "$server_pid" TERM`.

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

# Adds a null sink named $plain_sink with no arguments at all: in the
# server's own sample format (16-bit stereo at 44100 Hz, as a desktop's
# sink), into which the server converts a stream, and out of which it
# converts a recording made in the image's format.
load_plain_sink() {
  plain_sink=warblet_plain
  if ! pactl load-module module-null-sink sink_name="$plain_sink" >/dev/null
  then
    echo "FAIL: the sink at the server's own format did not load" >&2
    exit 1
  fi
}

# Waits up to ten seconds until the sink named $1 mixes no more than 50 ms
# ahead of the clock. A null sink that rewinds, while no client asks it for
# a latency, mixes up to two seconds ahead (its largest latency), and a
# recorder's request for less takes effect only once that stretch has
# played out: until then the sink takes nothing of a new stream. A client
# that waits for the server loses nothing by it; wine's PulseAudio driver,
# whose clock runs on whatever the server takes, drops what the server has
# not taken once its own buffer is full, so its sound would be recorded
# from a second or more past its start.
wait_for_sink_caught_up() {
  if ! wait_for sink_caught_up "$1"; then
    echo "FAIL: the sink $1 is still mixing ahead after ten seconds" >&2
    exit 1
  fi
}

# Whether the sink named $1 mixes less than 50 ms ahead of the clock.
sink_caught_up() {
  local latency
  latency=$(pactl list sinks | awk -v name="$1" '
    $1 == "Name:" { here = ($2 == name) }
    here && $1 == "Latency:" { print $2; exit }')
  [ -n "$latency" ] && [ "$latency" -lt 50000 ]
}

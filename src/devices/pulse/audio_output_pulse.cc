// The PulseAudio backend: libpulse's asynchronous API on its threaded main
// loop, a stream per sound in its own format, the first one asked for in
// the likely format as soon as the context is ready. Calls made here queue
// a request and never wait on the server; the backend waits for the
// context and each stream within a bound, and a close gives those waits up
// (interrupt()). A feed on a CallThread writes each sound's bytes as the
// server asks, never past what is written. docs/audio.md tells why each
// step is as it is.
#include "devices/pulse/audio_output_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "devices/pulse/pulse_library.h"
#include "platform/audio_front.h"
#include "platform/call_thread.h"
#include "platform/device_status.h"

namespace warblet {
namespace {

using Clock = std::chrono::steady_clock;

// How long the output waits on the server: for the context with the first
// stream at init, for a later stream's open, and for the close of the whole
// output.
constexpr std::chrono::milliseconds kInitBound{2500};
constexpr std::chrono::milliseconds kOpenBound{2500};
constexpr std::chrono::milliseconds kCloseBound{1000};

// The server-side buffer the feed keeps full.
constexpr uint32_t kTargetMs = 100;

// How often a feed that has caught up with the image's writer looks again.
constexpr std::chrono::milliseconds kCatchUpStep{1};

enum class Readiness { kPending, kReady, kFailed };

struct Stream;

// The main loop and the context, shared by the output, its streams and the
// calls on the CallThread, so that it outlives whichever ends last. The
// pointers are set by connect(), at the output's construction, and cleared
// by disconnect(), on the CallThread. As soon as the context is ready, the main
// loop's thread asks for the first stream, in the player's format, right there:
// `first`, under the main loop's lock. `readiness` is that of the context with
// its first stream; it and `givenUp` are guarded by `lock`, which is never held
// while the main loop's lock is taken.
struct Connection : std::enable_shared_from_this<Connection> {
  const PulseLibrary* pulse = nullptr;
  pa_threaded_mainloop* loop = nullptr;
  bool loopRunning = false;
  pa_context* context = nullptr;
  pa_sample_spec likely{};  // the first stream's format
  std::shared_ptr<Stream> first;

  std::mutex lock;
  std::condition_variable changed;
  Readiness readiness = Readiness::kPending;
  int error = PA_OK;     // the context's error once it failed
  bool givenUp = false;  // a close has begun: no wait goes on
};

// What a stream plays and how far it got. Every field but `readiness` is
// guarded by the main loop's lock (the callbacks run under it); `readiness`
// by the connection's `lock`. A released stream has `stream` null and plays
// nothing again.
enum class FeedState { kWaiting, kPlaying, kSilent };

struct Stream {
  std::shared_ptr<Connection> connection;
  pa_stream* stream = nullptr;
  Readiness readiness = Readiness::kPending;
  bool isFirst = false;  // its readiness is the connection's too
  FeedState state = FeedState::kWaiting;
  const uint8_t* data = nullptr;
  size_t size = 0;  // whole frames only
  size_t played = 0;
  size_t frameBytes = 1;
  const WrittenExtent* written = nullptr;  // counts the sample bytes made
  pa_operation* drain = nullptr;   // asked for once the last byte is written
  pa_operation* timing = nullptr;  // the last ask for the server's position
};

void settle(Connection& connection, Readiness& readiness, Readiness value) {
  {
    std::lock_guard<std::mutex> hold(connection.lock);
    readiness = value;
  }
  connection.changed.notify_all();
}

// Waits until `readiness` is settled, `deadline` has passed or a close gave
// up waiting; kPending in the last two cases.
Readiness waitSettled(Connection& connection, const Readiness& readiness,
                      Clock::time_point deadline) {
  std::unique_lock<std::mutex> hold(connection.lock);
  connection.changed.wait_until(hold, deadline, [&] {
    return readiness != Readiness::kPending || connection.givenUp;
  });
  return connection.givenUp ? Readiness::kPending : readiness;
}

Readiness readinessNow(Connection& connection) {
  std::lock_guard<std::mutex> hold(connection.lock);
  return connection.readiness;
}

// The connection failed, libpulse's `error` telling why.
void failConnection(Connection& connection, int error) {
  {
    std::lock_guard<std::mutex> hold(connection.lock);
    connection.error = error;
  }
  settle(connection, connection.readiness, Readiness::kFailed);
}

void giveUpWaiting(Connection& connection) {
  {
    std::lock_guard<std::mutex> hold(connection.lock);
    connection.givenUp = true;
  }
  connection.changed.notify_all();
}

// The main loop's lock, held for a scope; nothing when there is no loop.
class LoopLock {
 public:
  explicit LoopLock(const Connection& connection)
      : pulse_(connection.pulse), loop_(connection.loop) {
    if (loop_ != nullptr) pulse_->pa_threaded_mainloop_lock(loop_);
  }
  ~LoopLock() {
    if (loop_ != nullptr) pulse_->pa_threaded_mainloop_unlock(loop_);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  const PulseLibrary* pulse_;
  pa_threaded_mainloop* loop_;
};

// The sample spec of a sound the front has checked, or nothing for what the
// server cannot play (more channels or a higher rate than it takes).
std::optional<pa_sample_spec> sampleSpecFor(const SoundFormat& format) {
  if (format.channels > PA_CHANNELS_MAX || format.sampleRate > PA_RATE_MAX) {
    return std::nullopt;
  }
  pa_sample_spec spec{};
  spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
  spec.rate = format.sampleRate;
  spec.channels = static_cast<uint8_t>(format.channels);
  return spec;
}

bool sameSpec(const pa_sample_spec& a, const pa_sample_spec& b) {
  return a.format == b.format && a.rate == b.rate && a.channels == b.channels;
}

size_t frameBytesOf(const pa_sample_spec& spec) {
  return size_t{spec.channels} * (spec.format == PA_SAMPLE_U8 ? 1 : 2);
}

// A buffer of kTargetMs, which the server plays from as soon as one frame
// is in it.
pa_buffer_attr bufferFor(const pa_sample_spec& spec) {
  const uint64_t frameBytes = frameBytesOf(spec);
  const uint64_t frames = uint64_t{spec.rate} * kTargetMs / 1000;
  pa_buffer_attr attr{};
  attr.maxlength = UINT32_MAX;
  attr.tlength =
      static_cast<uint32_t>(std::max<uint64_t>(frames, 1) * frameBytes);
  attr.prebuf = static_cast<uint32_t>(frameBytes);
  attr.minreq = UINT32_MAX;
  attr.fragsize = UINT32_MAX;
  return attr;
}

void onStreamState(pa_stream* stream, void* userdata);
void onWritable(pa_stream* stream, size_t bytes, void* userdata);

// Asks the server for a playback stream on the default sink in `spec`; its
// readiness settles once the server has answered. Nothing when libpulse
// refuses at once. Under the main loop's lock, or on its thread.
std::shared_ptr<Stream> requestStreamLocked(
    const std::shared_ptr<Connection>& connection, const pa_sample_spec& spec) {
  auto owner = std::make_shared<Stream>();
  owner->connection = connection;
  owner->frameBytes = frameBytesOf(spec);
  const PulseLibrary& pulse = *connection->pulse;
  if (connection->context == nullptr) return nullptr;
  owner->stream =
      pulse.pa_stream_new(connection->context, "Tune", &spec, nullptr);
  if (owner->stream == nullptr) return nullptr;
  pulse.pa_stream_set_state_callback(owner->stream, onStreamState, owner.get());
  pulse.pa_stream_set_write_callback(owner->stream, onWritable, owner.get());
  const pa_buffer_attr attr = bufferFor(spec);
  if (pulse.pa_stream_connect_playback(owner->stream, nullptr, &attr,
                                       PA_STREAM_START_CORKED, nullptr,
                                       nullptr) < 0) {
    pulse.pa_stream_set_state_callback(owner->stream, nullptr, nullptr);
    pulse.pa_stream_set_write_callback(owner->stream, nullptr, nullptr);
    pulse.pa_stream_unref(owner->stream);
    owner->stream = nullptr;
    return nullptr;
  }
  return owner;
}

void onContextState(pa_context* context, void* userdata) {
  Connection& connection = *static_cast<Connection*>(userdata);
  const pa_context_state_t state =
      connection.pulse->pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    // At once, on this thread: no other thread is woken on the way.
    connection.first =
        requestStreamLocked(connection.shared_from_this(), connection.likely);
    if (connection.first == nullptr) {
      settle(connection, connection.readiness, Readiness::kFailed);
    } else {
      connection.first->isFirst = true;
    }
  } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    failConnection(connection, connection.pulse->pa_context_errno(context));
  }
  if (connection.loop != nullptr) {
    connection.pulse->pa_threaded_mainloop_signal(connection.loop, 0);
  }
}

void onStreamState(pa_stream* stream, void* userdata) {
  Stream& owner = *static_cast<Stream*>(userdata);
  Connection& connection = *owner.connection;
  const pa_stream_state_t state = connection.pulse->pa_stream_get_state(stream);
  Readiness settled = Readiness::kPending;
  if (state == PA_STREAM_READY) {
    settled = Readiness::kReady;
  } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    settled = Readiness::kFailed;
  }
  if (settled != Readiness::kPending) {
    settle(connection, owner.readiness, settled);
    if (owner.isFirst) settle(connection, connection.readiness, settled);
  }
  connection.pulse->pa_threaded_mainloop_signal(connection.loop, 0);
}

// The server asks for more: the feed, waiting on the main loop, looks.
void onWritable(pa_stream* /*stream*/, size_t /*bytes*/, void* userdata) {
  const Connection& connection = *static_cast<Stream*>(userdata)->connection;
  connection.pulse->pa_threaded_mainloop_signal(connection.loop, 0);
}

// Loads libpulse and begins the connection to the default server (the
// environment's PULSE_SERVER, the user's runtime socket, ...); its readiness
// settles once the server has answered, or failed. No server is spawned.
void connect(Connection& connection) {
  const PulseLibrary* pulse = loadPulseLibrary();
  if (pulse == nullptr) {
    settle(connection, connection.readiness, Readiness::kFailed);
    return;
  }
  connection.pulse = pulse;
  connection.loop = pulse->pa_threaded_mainloop_new();
  if (connection.loop != nullptr) {
    connection.context = pulse->pa_context_new(
        pulse->pa_threaded_mainloop_get_api(connection.loop), "Warblet");
  }
  if (connection.context == nullptr) {
    settle(connection, connection.readiness, Readiness::kFailed);
    return;
  }
  pulse->pa_context_set_state_callback(connection.context, onContextState,
                                       &connection);
  if (pulse->pa_context_connect(connection.context, nullptr,
                                PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pulse->pa_threaded_mainloop_start(connection.loop) < 0) {
    failConnection(connection, pulse->pa_context_errno(connection.context));
    return;
  }
  connection.loopRunning = true;
}

// Lets go of the stream's end of the server: its last byte has played.
void disconnectStream(Stream& owner) {
  const PulseLibrary& pulse = *owner.connection->pulse;
  for (pa_operation** operation : {&owner.drain, &owner.timing}) {
    if (*operation != nullptr) {
      pulse.pa_operation_cancel(*operation);
      pulse.pa_operation_unref(*operation);
      *operation = nullptr;
    }
  }
  if (owner.stream != nullptr) {
    pulse.pa_stream_set_state_callback(owner.stream, nullptr, nullptr);
    pulse.pa_stream_set_write_callback(owner.stream, nullptr, nullptr);
    pulse.pa_stream_disconnect(owner.stream);
    pulse.pa_stream_unref(owner.stream);
    owner.stream = nullptr;
  }
}

void onDrained(pa_stream* /*stream*/, int /*success*/, void* userdata) {
  Stream& owner = *static_cast<Stream*>(userdata);
  disconnectStream(owner);
  owner.connection->pulse->pa_threaded_mainloop_signal(owner.connection->loop,
                                                       0);
}

// Silences the stream at once and lets go of the image and of the stream:
// once this returns, nothing reads the image, and the stream's callbacks
// run no more. Never waits on the server.
void releaseStream(Stream& owner) {
  const Connection& connection = *owner.connection;
  LoopLock hold(connection);
  owner.state = FeedState::kSilent;
  owner.data = nullptr;
  owner.written = nullptr;
  if (connection.pulse != nullptr) disconnectStream(owner);
  if (connection.loop != nullptr) {
    connection.pulse->pa_threaded_mainloop_signal(connection.loop, 0);
  }
}

// Ends the connection and the main loop's thread; for the CallThread, once
// every stream is released and its feed has ended. Does nothing the second
// time.
void disconnect(Connection& connection) {
  const PulseLibrary* pulse = connection.pulse;
  if (pulse == nullptr || connection.loop == nullptr) return;
  {
    LoopLock hold(connection);
    if (connection.first != nullptr) {
      releaseStream(*connection.first);
      connection.first = nullptr;
    }
    if (connection.context != nullptr) {
      pulse->pa_context_set_state_callback(connection.context, nullptr,
                                           nullptr);
      pulse->pa_context_disconnect(connection.context);
      pulse->pa_context_unref(connection.context);
      connection.context = nullptr;
    }
  }
  if (connection.loopRunning) pulse->pa_threaded_mainloop_stop(connection.loop);
  pulse->pa_threaded_mainloop_free(connection.loop);
  connection.loop = nullptr;
  connection.loopRunning = false;
}

// Why the server refused: its own words for the context's error (the one it
// failed with, once it has).
std::string serverReason(Connection& connection, const char* what) {
  std::string reason = what;
  int error = PA_OK;
  {
    std::lock_guard<std::mutex> hold(connection.lock);
    error = connection.error;
  }
  if (error == PA_OK && connection.loop != nullptr) {
    LoopLock hold(connection);
    if (connection.context != nullptr) {
      error = connection.pulse->pa_context_errno(connection.context);
    }
  }
  const char* words = connection.pulse == nullptr
                          ? nullptr
                          : connection.pulse->pa_strerror(error);
  if (error != PA_OK && words != nullptr) reason += std::string(": ") + words;
  return reason;
}

DeviceStatus unavailable(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnavailable, std::move(reason));
}

DeviceStatus noAnswer() {
  return unavailable("the sound server did not answer in time");
}

// A stream ready to play, or why not: nothing when it failed or was not
// ready by `deadline` (then `timedOut` is set).
DeviceResult<std::shared_ptr<Stream>> openStream(
    const std::shared_ptr<Connection>& connection, const pa_sample_spec& spec,
    Clock::time_point deadline, bool& timedOut) {
  std::shared_ptr<Stream> owner;
  {
    LoopLock hold(*connection);
    owner = requestStreamLocked(connection, spec);
  }
  if (owner == nullptr) {
    return unavailable(serverReason(*connection, "no stream could be made"));
  }
  const Readiness readiness =
      waitSettled(*connection, owner->readiness, deadline);
  if (readiness == Readiness::kReady) return owner;
  timedOut = readiness == Readiness::kPending;
  releaseStream(*owner);
  if (timedOut) return noAnswer();
  return unavailable(serverReason(*connection, "the stream failed"));
}

// The sample bytes the image's writer has finished, of the stream's.
size_t writtenSamples(const Stream& owner) {
  if (owner.written == nullptr) return owner.size;
  const size_t written = owner.written->written();
  return std::min(written, owner.size);
}

// What a look at a playing stream found.
enum class FeedStep { kWrote, kServerFull, kCaughtUp, kEnded };

// The bytes to write now of the `ready` ones the writer has made, where the
// server takes `writable`: whole frames, and the first write only once it
// fills what the server takes or holds the whole sound.
size_t bytesToWrite(const Stream& s, size_t writable, size_t ready) {
  size_t count = std::min(writable, ready);
  count -= count % s.frameBytes;
  const size_t firstWrite = std::min(writable, s.size);
  if (s.played == 0 && count < firstWrite - firstWrite % s.frameBytes) {
    return 0;
  }
  return count;
}

// Lets the server play the stream: after its first bytes, which the same
// connection has already carried, so that they are there at its first cycle.
void uncork(const Stream& s) {
  const PulseLibrary& pulse = *s.connection->pulse;
  pa_operation* uncorking = pulse.pa_stream_cork(s.stream, 0, nullptr, nullptr);
  if (uncorking != nullptr) pulse.pa_operation_unref(uncorking);
}

// Writes what the server takes of what is written and not yet played, once.
// Under the main loop's lock.
FeedStep feedOnce(Stream& s) {
  const PulseLibrary& pulse = *s.connection->pulse;
  if (s.state != FeedState::kPlaying || s.stream == nullptr ||
      s.played >= s.size ||
      pulse.pa_stream_get_state(s.stream) != PA_STREAM_READY) {
    return FeedStep::kEnded;
  }
  const size_t writable = pulse.pa_stream_writable_size(s.stream);
  if (writable == static_cast<size_t>(-1)) return FeedStep::kEnded;
  if (writable == 0) return FeedStep::kServerFull;
  size_t count = bytesToWrite(s, writable, writtenSamples(s) - s.played);
  if (count == 0) return FeedStep::kCaughtUp;
  // A writer's ring may hold fewer together; the rest goes at the next look.
  const uint8_t* from = samplesAt(s.written, s.data, s.played, count);
  if (pulse.pa_stream_write(s.stream, from, count, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
    return FeedStep::kEnded;
  }
  if (s.played == 0) uncork(s);
  s.played += count;
  letGoOfSamples(s.written, s.played);
  if (s.played == s.size) {
    // The end: the server plays what it holds to the last byte, and the
    // stream is let go of then (PipeWire's pulse server, left to run dry,
    // cut the last few hundred bytes, and a drained stream left open played
    // zero bytes after them, a click in 8 bits).
    s.drain = pulse.pa_stream_drain(s.stream, onDrained, &s);
  }
  return FeedStep::kWrote;
}

// Writes the stream's bytes as the server asks for them until they are all
// written, the stream is released or fails. Runs on the CallThread, which it
// holds for the length of the sound; waits with the main loop's lock let go.
void feed(const std::shared_ptr<Stream>& owner) {
  Stream& s = *owner;
  const Connection& connection = *s.connection;
  const PulseLibrary& pulse = *connection.pulse;
  LoopLock hold(connection);
  for (;;) {
    switch (feedOnce(s)) {
      case FeedStep::kWrote:
        break;
      case FeedStep::kServerFull:
        pulse.pa_threaded_mainloop_wait(connection.loop);
        break;
      case FeedStep::kCaughtUp:
        pulse.pa_threaded_mainloop_unlock(connection.loop);
        std::this_thread::sleep_for(kCatchUpStep);
        pulse.pa_threaded_mainloop_lock(connection.loop);
        break;
      case FeedStep::kEnded:
        return;
    }
  }
}

// The server's playing position in the stream, in microseconds, as it last
// told it, and asks it again unless an ask is still on its way: the
// position moves as the sink plays, not as it takes bytes ahead. 0 before
// the first answer. Under the main loop's lock, on a ready stream.
int64_t serverTimeUs(Stream& s) {
  const PulseLibrary& pulse = *s.connection->pulse;
  if (s.timing != nullptr &&
      pulse.pa_operation_get_state(s.timing) != PA_OPERATION_RUNNING) {
    pulse.pa_operation_unref(s.timing);
    s.timing = nullptr;
  }
  if (s.timing == nullptr) {
    s.timing = pulse.pa_stream_update_timing_info(s.stream, nullptr, nullptr);
  }
  pa_usec_t time = 0;
  if (pulse.pa_stream_get_time(s.stream, &time) < 0) return 0;
  return static_cast<int64_t>(std::min<pa_usec_t>(time, INT64_MAX / 2));
}

// How far the stream has got: the bytes handed to the server and the
// server's playing position, and ended once the server has drained it
// (then it is let go of), or it has failed or been released, or its sink is
// suspended (it plays nothing, and holds nothing back to be heard).
SoundProgress progressOf(Stream& s) {
  const Connection& connection = *s.connection;
  const PulseLibrary& pulse = *connection.pulse;
  LoopLock hold(connection);
  SoundProgress progress;
  progress.ended = s.state == FeedState::kSilent || s.stream == nullptr ||
                   pulse.pa_stream_get_state(s.stream) != PA_STREAM_READY ||
                   pulse.pa_stream_is_suspended(s.stream) == 1;
  if (!progress.ended) {
    progress.position = static_cast<int64_t>(s.played) + serverTimeUs(s);
  }
  return progress;
}

class PulseBackend final : public AudioBackend {
 public:
  // The connection begins at once; the caller goes on while the server
  // answers.
  explicit PulseBackend(const SoundFormat& likely)
      : connection_(std::make_shared<Connection>()) {
    // A format the server cannot play readies a plain one, which proves
    // the server all the same.
    connection_->likely =
        sampleSpecFor(likely).value_or(pa_sample_spec{PA_SAMPLE_U8, 8000, 1});
    connect(*connection_);
    // No server there (or no libpulse): its memory (a pool of 64 MiB of
    // address space for the samples) goes before the tune takes any.
    if (readinessNow(*connection_) == Readiness::kFailed) {
      disconnect(*connection_);
    }
  }

  DeviceStatus open() override {
    if (state_ != State::kNotOpened) return failedBefore_;
    const Clock::time_point deadline = Clock::now() + kInitBound;
    const Readiness opened =
        waitSettled(*connection_, connection_->readiness, deadline);
    if (opened == Readiness::kReady && !interrupted_) {
      LoopLock loop(*connection_);
      kept_ = std::exchange(connection_->first, nullptr);
    }
    if (kept_ == nullptr) {
      DeviceStatus failure = noAnswer();
      if (opened == Readiness::kFailed) {
        failure = unavailable(
            connection_->pulse == nullptr
                ? "cannot load libpulse"
                : serverReason(*connection_, "no sound server answered"));
      }
      state_ = State::kFailed;
      failedBefore_ = failure;
      // A server that failed or did not answer is let go of now (its first
      // stream too): the caller may well play through another output.
      calls_.post([connection = connection_] { disconnect(*connection); });
      return failure;
    }
    state_ = State::kOpen;
    return {};
  }

  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override {
    if (state_ != State::kOpen) return noAnswer();
    const std::optional<pa_sample_spec> spec = sampleSpecFor(sound.format);
    if (!spec) {
      return DeviceStatus::failure(
          DeviceFailure::kUnsupported,
          "more channels or a higher rate than the sound server plays");
    }
    DeviceResult<std::shared_ptr<Stream>> stream = streamFor(*spec);
    if (!stream) return stream.status();
    {
      LoopLock loop(*connection_);
      Stream& owner = **stream;
      owner.data = sound.samples;
      owner.size = sound.bytes;
      owner.played = 0;
      owner.written = sound.written;
    }
    return std::unique_ptr<BackendSound>(
        std::make_unique<PulseSound>(calls_, std::move(*stream)));
  }

  void interrupt() override {
    interrupted_ = true;
    giveUpWaiting(*connection_);
  }

  void close() override {
    if (kept_ != nullptr) releaseStream(*kept_);
    kept_ = nullptr;
    state_ = State::kClosed;
    // After the feeds, which end at their next look: the same thread.
    calls_.post([connection = connection_] { disconnect(*connection); });
    calls_.waitIdleWithin(kCloseBound);
  }

 private:
  // kStalled: a stream's open outlived its bound; loads fail from then on.
  // kFailed: the open failed, and the server is let go of.
  enum class State { kNotOpened, kOpen, kStalled, kFailed, kClosed };

  // A sound plays on a stream of its own: its start writes the first bytes
  // at once, and the feed on the CallThread the rest; freed, its stream is
  // released at once.
  class PulseSound final : public BackendSound {
   public:
    PulseSound(CallThread& calls, std::shared_ptr<Stream> stream)
        : calls_(calls), stream_(std::move(stream)) {}
    ~PulseSound() override { releaseStream(*stream_); }
    void start() override {
      {
        LoopLock loop(*stream_->connection);
        if (stream_->state != FeedState::kWaiting) return;
        stream_->state = FeedState::kPlaying;
        if (feedOnce(*stream_) == FeedStep::kEnded) return;
      }
      calls_.post([stream = stream_] { feed(stream); });
    }
    SoundProgress progress() override { return progressOf(*stream_); }

   private:
    CallThread& calls_;
    const std::shared_ptr<Stream> stream_;
  };

  // The stream kept from open when the sound is in the player's format,
  // else a new one, which replaces the kept stream (released first: one
  // stream at a time); a failure when none opens in time.
  DeviceResult<std::shared_ptr<Stream>> streamFor(const pa_sample_spec& spec) {
    std::shared_ptr<Stream> kept = std::exchange(kept_, nullptr);
    if (kept != nullptr && sameSpec(spec, connection_->likely)) return kept;
    if (kept != nullptr) releaseStream(*kept);
    bool timedOut = false;
    DeviceResult<std::shared_ptr<Stream>> stream =
        openStream(connection_, spec, Clock::now() + kOpenBound, timedOut);
    if (timedOut) state_ = State::kStalled;
    return stream;
  }

  std::atomic<bool> interrupted_{false};  // a close has begun
  State state_ = State::kNotOpened;
  DeviceStatus failedBefore_ = noAnswer();  // what a failed open answered
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<Stream> kept_;  // opened by open(), not yet taken
  CallThread calls_;
};

}  // namespace

std::unique_ptr<AudioBackend> makePulseBackend(const SoundFormat& likely) {
  return std::make_unique<PulseBackend>(likely);
}

}  // namespace warblet

// pulse_api_probe simple|async: plays a second of a 440 Hz tone (8-bit mono
// at 44100 Hz) on the default sound server as soon as it can, through
// libpulse's simple API or through its asynchronous API on a threaded main
// loop with the stream asked for as the context is ready, the two ways the
// player could speak to the server. bench/compare times the first sound of
// each; both link libpulse as paplay does, so that the difference is the
// API's own. Exits 1 when the server refuses.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;

std::vector<uint8_t> tone() {
  std::vector<uint8_t> bytes(kRate);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(
        128 + std::lround(50 * std::sin(2 * M_PI * 440.0 * double(i) / kRate)));
  }
  return bytes;
}

pa_sample_spec spec() {
  pa_sample_spec s{};
  s.format = PA_SAMPLE_U8;
  s.rate = kRate;
  s.channels = 1;
  return s;
}

// The player's buffer: 100 ms, playing from the first frame.
pa_buffer_attr buffer() {
  pa_buffer_attr attr{};
  attr.maxlength = UINT32_MAX;
  attr.tlength = kRate / 10;
  attr.prebuf = 1;
  attr.minreq = UINT32_MAX;
  attr.fragsize = UINT32_MAX;
  return attr;
}

int playSimple(const std::vector<uint8_t>& bytes) {
  const pa_sample_spec s = spec();
  const pa_buffer_attr attr = buffer();
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "probe", PA_STREAM_PLAYBACK, nullptr, "Tune", &s,
                    nullptr, &attr, &error);
  if (stream == nullptr) return 1;
  const int written =
      pa_simple_write(stream, bytes.data(), bytes.size(), &error);
  pa_simple_free(stream);
  return written < 0 ? 1 : 0;
}

struct Async {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  bool failed = false;
};

void onStream(pa_stream* stream, void* userdata) {
  auto& a = *static_cast<Async*>(userdata);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED) a.failed = true;
  pa_threaded_mainloop_signal(a.loop, 0);
}

void onContext(pa_context* context, void* userdata) {
  auto& a = *static_cast<Async*>(userdata);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    const pa_sample_spec s = spec();
    const pa_buffer_attr attr = buffer();
    a.stream = pa_stream_new(context, "Tune", &s, nullptr);
    pa_stream_set_state_callback(a.stream, onStream, &a);
    pa_stream_connect_playback(a.stream, nullptr, &attr, PA_STREAM_NOFLAGS,
                               nullptr, nullptr);
  } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    a.failed = true;
  }
  pa_threaded_mainloop_signal(a.loop, 0);
}

int playAsync(const std::vector<uint8_t>& bytes) {
  Async a;
  a.loop = pa_threaded_mainloop_new();
  a.context = pa_context_new(pa_threaded_mainloop_get_api(a.loop), "probe");
  pa_context_set_state_callback(a.context, onContext, &a);
  if (pa_context_connect(a.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) <
          0 ||
      pa_threaded_mainloop_start(a.loop) < 0) {
    return 1;
  }
  pa_threaded_mainloop_lock(a.loop);
  while (!a.failed && (a.stream == nullptr ||
                       pa_stream_get_state(a.stream) != PA_STREAM_READY)) {
    pa_threaded_mainloop_wait(a.loop);
  }
  size_t played = 0;
  while (!a.failed && played < bytes.size()) {
    const size_t writable = pa_stream_writable_size(a.stream);
    if (writable == 0) {
      pa_threaded_mainloop_wait(a.loop);
      continue;
    }
    const size_t count = std::min(writable, bytes.size() - played);
    pa_stream_write(a.stream, bytes.data() + played, count, nullptr, 0,
                    PA_SEEK_RELATIVE);
    played += count;
  }
  pa_threaded_mainloop_unlock(a.loop);
  // The sound plays on; bench/compare ends the probe once it has heard it.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return a.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<uint8_t> bytes = tone();
  if (argc == 2 && std::strcmp(argv[1], "simple") == 0) {
    return playSimple(bytes);
  }
  if (argc == 2 && std::strcmp(argv[1], "async") == 0) {
    return playAsync(bytes);
  }
  std::fputs("usage: pulse_api_probe simple|async\n", stderr);
  return 2;
}

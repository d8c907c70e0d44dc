#include "devices/pulse/pulse_library.h"

#include <dlfcn.h>

#include <optional>

namespace warblet {
namespace {

// The name of libpulse's run-time library, the same on every system that
// has it.
constexpr char kPulseLibraryName[] = "libpulse.so.0";

template <typename Call>
bool lookUp(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

bool lookUpMainloop(void* library, PulseLibrary& calls) {
  return lookUp(library, "pa_threaded_mainloop_new", calls.mainloopNew) &&
         lookUp(library, "pa_threaded_mainloop_free", calls.mainloopFree) &&
         lookUp(library, "pa_threaded_mainloop_start", calls.mainloopStart) &&
         lookUp(library, "pa_threaded_mainloop_stop", calls.mainloopStop) &&
         lookUp(library, "pa_threaded_mainloop_lock", calls.mainloopLock) &&
         lookUp(library, "pa_threaded_mainloop_unlock", calls.mainloopUnlock) &&
         lookUp(library, "pa_threaded_mainloop_wait", calls.mainloopWait) &&
         lookUp(library, "pa_threaded_mainloop_signal", calls.mainloopSignal) &&
         lookUp(library, "pa_threaded_mainloop_get_api", calls.mainloopApi);
}

bool lookUpContext(void* library, PulseLibrary& calls) {
  return lookUp(library, "pa_context_new", calls.contextNew) &&
         lookUp(library, "pa_context_unref", calls.contextUnref) &&
         lookUp(library, "pa_context_set_state_callback",
                calls.contextSetStateCallback) &&
         lookUp(library, "pa_context_connect", calls.contextConnect) &&
         lookUp(library, "pa_context_disconnect", calls.contextDisconnect) &&
         lookUp(library, "pa_context_get_state", calls.contextGetState) &&
         lookUp(library, "pa_context_errno", calls.contextErrno) &&
         lookUp(library, "pa_strerror", calls.strerror);
}

bool lookUpStream(void* library, PulseLibrary& calls) {
  return lookUp(library, "pa_stream_new", calls.streamNew) &&
         lookUp(library, "pa_stream_unref", calls.streamUnref) &&
         lookUp(library, "pa_stream_set_state_callback",
                calls.streamSetStateCallback) &&
         lookUp(library, "pa_stream_set_write_callback",
                calls.streamSetWriteCallback) &&
         lookUp(library, "pa_stream_connect_playback",
                calls.streamConnectPlayback) &&
         lookUp(library, "pa_stream_disconnect", calls.streamDisconnect) &&
         lookUp(library, "pa_stream_get_state", calls.streamGetState) &&
         lookUp(library, "pa_stream_writable_size", calls.streamWritableSize) &&
         lookUp(library, "pa_stream_write", calls.streamWrite) &&
         lookUp(library, "pa_stream_drain", calls.streamDrain) &&
         lookUp(library, "pa_stream_cork", calls.streamCork) &&
         lookUp(library, "pa_stream_update_timing_info",
                calls.streamUpdateTimingInfo) &&
         lookUp(library, "pa_stream_get_time", calls.streamGetTime) &&
         lookUp(library, "pa_stream_is_suspended", calls.streamIsSuspended) &&
         lookUp(library, "pa_operation_get_state", calls.operationGetState) &&
         lookUp(library, "pa_operation_unref", calls.operationUnref) &&
         lookUp(library, "pa_operation_cancel", calls.operationCancel);
}

std::optional<PulseLibrary> openPulseLibrary() {
  // Never closed: the main loop's thread lives until the process ends.
  // Bound lazily: libpulse brings some thirty libraries (libsndfile and its
  // codecs, X11, D-Bus, systemd, ...), and binding every call of theirs at
  // once took about a millisecond more, on the way to the first sound.
  void* library = dlopen(kPulseLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  PulseLibrary calls{};
  if (lookUpMainloop(library, calls) && lookUpContext(library, calls) &&
      lookUpStream(library, calls)) {
    return calls;
  }
  return std::nullopt;
}

}  // namespace

const PulseLibrary* loadPulseLibrary() {
  static const std::optional<PulseLibrary> calls = openPulseLibrary();
  return calls ? &*calls : nullptr;
}

}  // namespace warblet

// libpulse's calls, from the library loaded at run time rather than linked
// in: a system without libpulse still starts, and plays through SDL. Each
// call the backend makes is named once, in WARBLET_PULSE_CALLS, and called
// by its own name through the table: pulse.pa_stream_write(...).
// loadPulseLibrary() loads the library and looks up every call once, from
// any thread; the table lives until the process ends. Nothing when the
// library or one of its calls is missing.
#pragma once

#include <pulse/pulseaudio.h>

namespace warblet {

// Only the asynchronous API with its threaded main loop.
#define WARBLET_PULSE_CALLS(X)     \
  X(pa_threaded_mainloop_new)      \
  X(pa_threaded_mainloop_free)     \
  X(pa_threaded_mainloop_start)    \
  X(pa_threaded_mainloop_stop)     \
  X(pa_threaded_mainloop_lock)     \
  X(pa_threaded_mainloop_unlock)   \
  X(pa_threaded_mainloop_wait)     \
  X(pa_threaded_mainloop_signal)   \
  X(pa_threaded_mainloop_get_api)  \
  X(pa_context_new)                \
  X(pa_context_unref)              \
  X(pa_context_set_state_callback) \
  X(pa_context_connect)            \
  X(pa_context_disconnect)         \
  X(pa_context_get_state)          \
  X(pa_context_errno)              \
  X(pa_strerror)                   \
  X(pa_stream_new)                 \
  X(pa_stream_unref)               \
  X(pa_stream_set_state_callback)  \
  X(pa_stream_set_write_callback)  \
  X(pa_stream_connect_playback)    \
  X(pa_stream_disconnect)          \
  X(pa_stream_get_state)           \
  X(pa_stream_writable_size)       \
  X(pa_stream_write)               \
  X(pa_stream_drain)               \
  X(pa_stream_cork)                \
  X(pa_stream_update_timing_info)  \
  X(pa_stream_get_time)            \
  X(pa_stream_is_suspended)        \
  X(pa_operation_get_state)        \
  X(pa_operation_unref)            \
  X(pa_operation_cancel)

struct PulseLibrary {
#define WARBLET_PULSE_CALL_FIELD(call) decltype(&::call) call = nullptr;
  WARBLET_PULSE_CALLS(WARBLET_PULSE_CALL_FIELD)
#undef WARBLET_PULSE_CALL_FIELD
};

// The library's calls, or nullptr when it cannot be loaded.
const PulseLibrary* loadPulseLibrary();

}  // namespace warblet

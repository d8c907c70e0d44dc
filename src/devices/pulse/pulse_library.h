// libpulse's calls, from the library loaded at run time rather than linked
// in, as SDL2's are (devices/sdl/sdl_library.h): a system without libpulse
// still starts, and plays through SDL. Only the asynchronous API with its
// threaded main loop is used.
//
// loadPulseLibrary() loads the library and looks up every call once, and may
// be called from any thread; the table it returns lives until the process
// ends. Nothing when the library or one of its calls is missing.
#pragma once

#include <pulse/pulseaudio.h>

namespace warblet {

struct PulseLibrary {
  decltype(&pa_threaded_mainloop_new) mainloopNew;
  decltype(&pa_threaded_mainloop_free) mainloopFree;
  decltype(&pa_threaded_mainloop_start) mainloopStart;
  decltype(&pa_threaded_mainloop_stop) mainloopStop;
  decltype(&pa_threaded_mainloop_lock) mainloopLock;
  decltype(&pa_threaded_mainloop_unlock) mainloopUnlock;
  decltype(&pa_threaded_mainloop_wait) mainloopWait;
  decltype(&pa_threaded_mainloop_signal) mainloopSignal;
  decltype(&pa_threaded_mainloop_get_api) mainloopApi;
  decltype(&pa_context_new) contextNew;
  decltype(&pa_context_unref) contextUnref;
  decltype(&pa_context_set_state_callback) contextSetStateCallback;
  decltype(&pa_context_connect) contextConnect;
  decltype(&pa_context_disconnect) contextDisconnect;
  decltype(&pa_context_get_state) contextGetState;
  decltype(&pa_context_errno) contextErrno;
  decltype(&pa_strerror) strerror;
  decltype(&pa_stream_new) streamNew;
  decltype(&pa_stream_unref) streamUnref;
  decltype(&pa_stream_set_state_callback) streamSetStateCallback;
  decltype(&pa_stream_set_write_callback) streamSetWriteCallback;
  decltype(&pa_stream_connect_playback) streamConnectPlayback;
  decltype(&pa_stream_disconnect) streamDisconnect;
  decltype(&pa_stream_get_state) streamGetState;
  decltype(&pa_stream_writable_size) streamWritableSize;
  decltype(&pa_stream_write) streamWrite;
  decltype(&pa_stream_drain) streamDrain;
  decltype(&pa_stream_cork) streamCork;
  decltype(&pa_stream_update_timing_info) streamUpdateTimingInfo;
  decltype(&pa_stream_get_time) streamGetTime;
  decltype(&pa_stream_is_suspended) streamIsSuspended;
  decltype(&pa_operation_get_state) operationGetState;
  decltype(&pa_operation_unref) operationUnref;
  decltype(&pa_operation_cancel) operationCancel;
};

// The library's calls, or nullptr when it cannot be loaded.
const PulseLibrary* loadPulseLibrary();

}  // namespace warblet

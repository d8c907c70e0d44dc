// The player's run: one linear pass from the tune path to the final pause,
// every stage reported on the status console, and the release of what is
// still held when the process ends.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/native_path.h"
#include "platform/platform.h"
#include "synth/tone.h"

namespace warblet {

inline constexpr char16_t kConsoleTitle[] = u"Warblet by Ferrovane";
inline constexpr char kMakerWebAddress[] = "https://ferrovane.example";

// What releaseResources() may have to free, shared between the main routine
// and the close-event thread. Whoever touches `audio` holds `lock`; once
// `released` is set, nobody touches it again.
//
// The tune file is not among them: it is open only inside the main routine's
// open step and loadTuneText, on the main thread, and a close event that
// comes meanwhile ends the process, which closes it.
struct PlayerResources {
  std::mutex lock;
  AudioOutput* audio = nullptr;  // set after a successful initAudioOutput
  bool released = false;
};

// Runs the player on `tunePath` (the argument in the system's own form; empty
// when none was given). Returns after the final pause; nothing ends it early.
void runPlayer(Platform& platform, PlayerResources& resources,
               const NativePath& tunePath);

// Closes the audio output, once; later calls do nothing. Safe to call from
// another thread while runPlayer runs.
void releaseResources(PlayerResources& resources);

// The close event's release: as releaseResources(), but waits at most
// `bound` for the main routine to let go of the resources, and then keeps
// them locked for good, so that the main routine blocks at its next use of
// one instead of touching what was released while the process ends. False,
// with nothing released or locked, when the main routine held them
// throughout (stuck in the audio output, say).
bool releaseResourcesAndKeepThem(PlayerResources& resources,
                                 std::chrono::milliseconds bound);

}  // namespace warblet

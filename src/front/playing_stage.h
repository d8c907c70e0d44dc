// The "Playing.." stage as the player runs it: the load of the sound, its
// outcome, and for a sound that started the time line ("  Time: hh:mm:ss",
// dark grey) and the wait for its end (playback/play_tune.h).
#pragma once

#include <functional>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "status/reporter.h"

namespace warblet {

// `load` loads the sound into `audio` (and nothing else); a refused load
// fails the stage, with no time line and no wait.
void runPlayingStage(Reporter& reporter, AudioOutput& audio, Clock& clock,
                     const std::function<DeviceResult<SoundHandle>()>& load);

}  // namespace warblet

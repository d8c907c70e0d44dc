// Playing a sound the audio output has loaded: start it, give its length,
// and sleep until it must have ended, then on until the output has played
// its last sample (a server holds some ahead), so that nothing of it is cut
// off; then release it, so its samples may go. Everything runs on the
// calling thread; the sound itself plays in the background on the output.
// It prints nothing: the run flow tells the outcome and the time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/written_extent.h"

namespace warblet {

inline constexpr int64_t kPlaybackSlackMs = 256;
// After that sleep: how often the output is asked whether the sound has
// been played to its end, and for how long its position may stand still
// before the wait gives up on it.
inline constexpr int64_t kEndStepMs = 10;
inline constexpr uint32_t kEndStallMs = 2500;

// "  Time: hh:mm:ss" for a sound of `lengthMs`: the whole seconds plus one,
// as a time of day (whole days dropped). A negative length counts as 0.
Text timeLineText(int64_t lengthMs);

// A sound the output has loaded and started, and its length.
struct StartedSound {
  SoundHandle sound = 0;
  int64_t lengthMs = 0;
};

// Starts the sound `loaded` names (the output's answer to its load): the
// sound and its length, or the load's failure, with nothing started.
DeviceResult<StartedSound> startLoadedSound(
    const DeviceResult<SoundHandle>& loaded, AudioOutput& audio);

// Sleeps once for the sound's length plus kPlaybackSlackMs, and then in
// steps of kEndStepMs while the output has not played the sound to its end
// and its position moved within the last kEndStallMs; then releases it.
void waitForTheEndOf(const StartedSound& started, AudioOutput& audio,
                     Clock& clock);

}  // namespace warblet

// Playing the tune's sound: load it into the audio output, start it,
// show its time and sleep until it must have ended, then on until the
// output has played its last sample (a server holds some ahead), so that
// nothing of it is cut off. The sound is released before the call returns,
// so the samples may go once it has. Everything runs on the calling thread;
// the sound itself plays in the background on the audio output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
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

// Plays `bytes` bytes at `samples` in `format`, made whole or still being
// made from the front as `written` tells (null: made whole), which the
// caller keeps, with `written`, until the call returns. Prints "Playing.."
// and its outcome; after " OK" the time line, then sleeps once for the
// sound's length plus kPlaybackSlackMs, and then in steps of kEndStepMs
// while the output has not played the sound to its end and its position
// moved within the last kEndStallMs. A refused load ends the call at once:
// no time line, no wait.
void playSound(const SoundFormat& format, const uint8_t* samples, size_t bytes,
               const WrittenExtent* written, StatusConsole& console,
               AudioOutput& audio, Clock& clock);

// The same for a whole RIFF/WAVE image of `size` bytes at `image`.
void playWavImage(const uint8_t* image, size_t size, StatusConsole& console,
                  AudioOutput& audio, Clock& clock);

}  // namespace warblet

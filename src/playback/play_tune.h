// Playing the rendered tune: wrap it as a WAV image, load it into the audio
// output, start it, show its time and sleep until it must have ended.
#pragma once

#include <cstdint>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"
#include "synth/sample_buffer.h"

namespace warblet {

inline constexpr int64_t kPlaybackSlackMs = 256;

// "  Time: hh:mm:ss" for a sound of `lengthMs`: whole seconds plus one, days
// dropped.
Text timeLineText(int64_t lengthMs);

void playTune(const SampleBuffer& buffer, int32_t sampleRate,
              int32_t bitsPerSample, StatusConsole& console,
              AudioOutput& audio, Clock& clock);

}  // namespace warblet

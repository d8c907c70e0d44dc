// Rendering the note text into samples: each space-separated token is parsed
// and appended as a tone; a wrong note is reported in dark red and replaced
// by a short rest.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/text.h"
#include "synth/sample_buffer.h"
#include "synth/tone.h"

namespace warblet {

// Appends every tone of `noteText` to `buffer`; returns the number of wrong
// notes. Before the first wrong-note line it prints an empty line.
int32_t renderNotes(NoteFrequencyTable& frequencies, SampleBuffer& buffer,
                    float volume, TextView noteText, int32_t tempo,
                    int32_t sampleRate, int32_t bitsPerSample,
                    StatusConsole& console);

// The number of frames that rendering `noteText` onto a new one-frame buffer
// would leave, computed without rendering (64-bit, it cannot overflow).
int64_t countTuneFrames(NoteFrequencyTable& frequencies, TextView noteText,
                        int32_t tempo, int32_t sampleRate);

}  // namespace warblet

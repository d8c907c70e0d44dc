// The "Processing data .." stage as the player and warblet-wav both begin
// and fail it: the stage line, the tune's frames counted without rendering,
// the refusal of a tune whose sound would not fit one WAV image, before
// anything is allocated, and the lines of the wrong notes the planning of
// its notes finds. What follows (making the samples) is each program's own.
#pragma once

#include <cstdint>
#include <optional>

#include "status/reporter.h"
#include "synth/tone.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"

namespace warblet {

// What a tune too long for one image is refused with.
inline constexpr char16_t kTooLongLine[] =
    u"  !Tune too long: its sound would exceed 2 GiB";

// Starts the stage and counts the frames of `header`'s notes in kTuneSound
// (one channel), or at `sampleRate` and `bitsPerSample` with the tune played
// `repeat` times (warblet-wav's other shapes). Nothing, after failing the
// stage with kTooLongLine, when the tune does not fit one image.
std::optional<int64_t> startProcessing(
    const TempoHeader& header, Reporter& reporter,
    int32_t sampleRate = kTuneSound.sampleRate,
    int32_t bitsPerSample = kTuneSound.bitsPerSample, int32_t repeat = 1);

// The same for a tune whose frames are already counted (or planned), at
// `bitsPerSample`: starts the stage; false, after kTooLongLine, when they do
// not fit one image.
bool startProcessingOf(int64_t frames, Reporter& reporter,
                       int32_t bitsPerSample = kTuneSound.bitsPerSample);

// A wrong note's line, a warning: "  !Wrong note 'TOKEN'" in dark red, after
// an empty line (which ends the stage's line) for the first.
void reportWrongToken(Reporter& reporter, const WrongToken& wrong);

// A sink that reports each wrong note so; `reporter` must outlive it.
WrongTokenSink wrongTokenLines(Reporter& reporter);

}  // namespace warblet

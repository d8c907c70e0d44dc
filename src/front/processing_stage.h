// The "Processing data .." stage as the player and warblet-wav both begin
// and fail it: the stage line, the tune's frames counted without rendering,
// and the refusal of a tune whose sound would not fit one WAV image, before
// anything is allocated. What follows (making the samples) is each
// program's own.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/console.h"
#include "platform/text.h"
#include "synth/tone.h"
#include "tune/tempo_header.h"

namespace warblet {

// What a tune too long for one image is refused with.
inline constexpr char16_t kTooLongLine[] =
    u"  !Tune too long: its sound would exceed 2 GiB";

// Prints the stage line and counts the frames of `header`'s notes in
// kTuneSound (one channel), or at `sampleRate` and `bitsPerSample` with the
// tune played `repeat` times (warblet-wav's other shapes). Nothing, after
// failProcessing() with the too-long message, when the tune does not fit
// one image.
std::optional<int64_t> startProcessing(
    const NoteFrequencyTable& frequencies, const TempoHeader& header,
    StatusConsole& console, int32_t sampleRate = kTuneSound.sampleRate,
    int32_t bitsPerSample = kTuneSound.bitsPerSample, int32_t repeat = 1);

// The same for a tune whose frames are already counted (or planned), at
// `bitsPerSample`: prints the stage line; false, after the too-long
// message, when they do not fit one image.
bool startProcessingOf(int64_t frames, StatusConsole& console,
                       int32_t bitsPerSample = kTuneSound.bitsPerSample);

// Ends the stage in " FAIL", then `reason` on a line of its own in dark red.
void failProcessing(StatusConsole& console, TextView reason);

}  // namespace warblet

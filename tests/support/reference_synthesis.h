// The reference synthesis: the plain way from note text to sound, a tone at a
// time into a SampleBuffer of 32-bit values, packed into a WAV image at the
// end. The programs never take it: they plan the tones (tune/render_notes.h)
// and render the bytes straight from the plan (synth/pcm8_render.h); the
// tests, fuzz targets and benchmarks hold that fast path against this one,
// byte for byte and line for line.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"
#include "synth/tone.h"
#include "tests/support/sample_buffer.h"
#include "tune/render_notes.h"

namespace warblet {

// Appends the tone in `format` to channel 0: its k frames
// (toneFrameCount()) write k + 1 values from the buffer's last frame on, so
// its first value (0, the sine of 0) replaces the last value there and the
// buffer grows by exactly k frames. False (and nothing changed) when
// `noteName` is not in the table. Fills the table first if it is empty.
[[nodiscard]] bool appendTone(SampleBuffer& buffer, const ToneFormat& format,
                              int32_t durationMs, TextView noteName,
                              int32_t octave);

// Appends every tone of `noteText` to `buffer` in `format`, walking it as
// planNotes() does; returns the number of wrong notes, each handed to
// `wrongNotes` as it is found.
int32_t renderNotes(SampleBuffer& buffer, const ToneFormat& format,
                    TextView noteText, int32_t tempo,
                    const WrongTokenSink& wrongNotes = {});

using WavImage = std::vector<uint8_t>;

// Sets `image` to the full image of `buffer`: the header of
// platform/wav_format.h and interleaved 8-bit (unsigned, 128 as silence) or
// 16-bit (signed, little-endian) samples, each the low bits of the stored
// value; sized once and filled in one pass. Refuses (false, image
// untouched) a bit depth other than 8 or 16, an image that would exceed
// kMaxWavImageSize, a header that cannot hold its values, and an image for
// which the memory cannot be had.
bool buildWavImage(const SampleBuffer& buffer, int32_t sampleRate,
                   int32_t bitsPerSample, WavImage& image);

// The "Playing.." stage of the image buildWavImage() makes of `buffer` (a
// refused one left as one zero byte, which the output refuses to load).
void playTune(const SampleBuffer& buffer, int32_t sampleRate,
              int32_t bitsPerSample, StatusConsole& console, AudioOutput& audio,
              Clock& clock);

}  // namespace warblet

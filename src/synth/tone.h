// The tone synthesiser's arithmetic: a note name, octave and length in
// milliseconds become the frame count, amplitude and whole-hertz pitch of a
// sine tone, at the pitches of the note table (the tone plan, tone_plan.h,
// is made of them). IEEE double with single-precision constants, in a fixed
// order, rounding half to even; the same inputs give the same values on
// every run, and every input, however far out of range, a defined one.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "platform/audio_output.h"
#include "platform/text.h"

namespace warblet {

// The single-precision 2 pi, 6.2831854820251465.
inline constexpr float kTwoPi = std::bit_cast<float>(uint32_t{0x40C90FDB});
inline constexpr float kFullScale8Bit = 255.0F;
inline constexpr float kFullScale16Bit = 32765.0F;

// Note name -> base frequency in Hz (single precision), 15 entries: "-" (the
// rest, 0 Hz), "C" to "B" and their sharps "#C" to "#B". One table for the
// whole process, a constant: every entry is there from the first lookup on
// and never changes, so nothing hands it around.
class NoteFrequencyTable {
 public:
  // Exact, case-sensitive lookup; nothing for a name not in the table.
  static std::optional<float> lookup(TextView noteName);
};

// How tones are made: their volume (a fraction of full scale), the sample
// rate and the bits per sample.
struct ToneFormat {
  float volume;
  int32_t sampleRate;
  int32_t bitsPerSample;
};

// The sound of every tune, in the player and in warblet-wav alike: one
// channel, 44100 samples per second, 8 bits per sample, at volume 0.1.
inline constexpr SoundFormat kTuneFormat{1, 44100, 8};
inline constexpr ToneFormat kTuneSound{0.1F, kTuneFormat.sampleRate,
                                       kTuneFormat.bitsPerSample};

// Number of new frames a tone of `durationMs` adds at `sampleRate`:
// round-half-even((sampleRate * 0.001) * durationMs), and 0 when that is not
// positive (a negative length, a rate of 0 or less). Exact for every pair of
// 32-bit inputs.
int64_t toneFrameCount(int32_t sampleRate, int32_t durationMs);

// round(volume * full scale) for 8 or 16 bits per sample, saturating at
// +-(2^31 - 1); 0 for any other depth and for a NaN volume.
int32_t toneAmplitude(float volume, int32_t bitsPerSample);

// The whole-hertz pitch round(baseHz * octave), as an integer-valued double:
// an octave too large for a 32-bit frequency still gives that exact (far
// too high, aliased) pitch, and a negative octave the mirrored sine.
double tonePitch(float baseHz, int32_t octave);

}  // namespace warblet

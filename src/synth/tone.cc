#include "synth/tone.h"

#include <algorithm>
#include <cmath>

#include "synth/rounding.h"

namespace warblet {
namespace {

struct NoteEntry {
  TextView name;
  uint32_t frequencyBits;  // the single-precision frequency in Hz
};

// The base frequencies as exact single-precision bit patterns.
constexpr NoteEntry kNotes[] = {
    {u"-", 0x00000000},  {u"C", 0x4382D021},  {u"#C", 0x438A976D},
    {u"D", 0x4392D51F},  {u"#D", 0x439B9042}, {u"E", 0x43A4D062},
    {u"#E", 0x43AE9D2F}, {u"F", 0x43AE9D2F},  {u"#F", 0x43B8FF3B},
    {u"G", 0x43C3FF5C},  {u"#G", 0x43CFA70A}, {u"A", 0x43DC0000},
    {u"#A", 0x43E914FE}, {u"B", 0x43F6F106},  {u"#B", 0x4402D010},
};

constexpr double kMillisecondsToSeconds = 0.001;

// Keeps round(a * sin(x)) inside int32_t for every sine value.
constexpr double kLargestAmplitude = 2147483647.0;

}  // namespace

std::optional<float> NoteFrequencyTable::lookup(TextView noteName) {
  for (const NoteEntry& note : kNotes) {
    if (note.name == noteName) return std::bit_cast<float>(note.frequencyBits);
  }
  return std::nullopt;
}

int64_t toneFrameCount(int32_t sampleRate, int32_t durationMs) {
  // At most about 4.6e15 in magnitude: exact, and far inside int64_t.
  const double frames =
      roundHalfEven((static_cast<double>(sampleRate) * kMillisecondsToSeconds) *
                    static_cast<double>(durationMs));
  return frames > 0.0 ? saturatingInt64(frames) : 0;
}

int32_t toneAmplitude(float volume, int32_t bitsPerSample) {
  float fullScale = 0.0F;
  if (bitsPerSample == 8) {
    fullScale = kFullScale8Bit;
  } else if (bitsPerSample == 16) {
    fullScale = kFullScale16Bit;
  } else {
    return 0;
  }
  const double amplitude =
      std::clamp(roundHalfEven(static_cast<double>(volume) *
                               static_cast<double>(fullScale)),
                 -kLargestAmplitude, kLargestAmplitude);
  return saturatingInt32(amplitude);  // NaN gives 0
}

double tonePitch(float baseHz, int32_t octave) {
  return roundHalfEven(static_cast<double>(baseHz) *
                       static_cast<double>(octave));
}

}  // namespace warblet

#include "synth/tone.h"

namespace warblet {

// Placeholder: an empty table.
void NoteFrequencyTable::fillIfEmpty() {}

std::optional<float> NoteFrequencyTable::lookup(TextView /*noteName*/) const {
  return std::nullopt;
}

int64_t toneFrameCount(int32_t /*sampleRate*/, int32_t /*durationMs*/) {
  return 0;
}

bool appendTone(NoteFrequencyTable& /*frequencies*/, SampleBuffer& /*buffer*/,
                float /*volume*/, int32_t /*durationMs*/,
                TextView /*noteName*/, int32_t /*octave*/,
                int32_t /*sampleRate*/, int32_t /*bitsPerSample*/) {
  return false;
}

}  // namespace warblet

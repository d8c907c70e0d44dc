// The tone synthesiser: a note name, octave and length in milliseconds become
// a sine tone appended to a SampleBuffer, at the pitches of the note table.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text.h"
#include "synth/sample_buffer.h"

namespace warblet {

// Note name -> base frequency in Hz (single precision), 15 entries. Created
// empty; filled on its first use and unchanged after that.
class NoteFrequencyTable {
 public:
  // Fills the table when it is empty.
  void fillIfEmpty();
  bool empty() const { return entries_ == 0; }
  // Exact, case-sensitive lookup; nothing for a name not in the table.
  std::optional<float> lookup(TextView noteName) const;

 private:
  int entries_ = 0;
};

// Number of new frames a tone of `durationMs` adds at `sampleRate`:
// round-half-even((sampleRate * 0.001) * durationMs).
int64_t toneFrameCount(int32_t sampleRate, int32_t durationMs);

// Appends the tone; false (and nothing changed) when `noteName` is not in
// the table.
bool appendTone(NoteFrequencyTable& frequencies, SampleBuffer& buffer,
                float volume, int32_t durationMs, TextView noteName,
                int32_t octave, int32_t sampleRate, int32_t bitsPerSample);

}  // namespace warblet

// Writing a Warblet tune as a Standard MIDI File, for sequencers and
// notation programs: type 0, one track on channel 1, 480 ticks a quarter
// note (60 a thirty-second, Warblet's unit), so every length is whole. The
// tune is read exactly as the player reads it; each note is a Note On and a
// Note Off its exact length later, a rest a gap, and the track lasts as
// long as the tune. What MIDI cannot say exactly is written as near as it
// can and reported. One pass, memory linear in the tune's size; see
// docs/midi.md, Writing MIDI.
#pragma once

#include <string>

#include "platform/random_source.h"
#include "platform/text.h"
#include "tune/conversion_report.h"
#include "tune/converted_tune.h"

namespace warblet {

struct MidiWriting {
  std::string trackName;  // ASCII, written as the Sequence/Track Name
  // The pitch-bend range set to 2 semitones at tick 0, and a bend before
  // each note between MIDI's keys that makes its pitch exact (the next note
  // is bent back).
  bool pitchBend = false;
};

// The longest tune written, so that it reads back (smf_file.h); and the
// longest delta time, the most four bytes of a variable-length quantity say.
inline constexpr int64_t kMidiLongestTicks = (int64_t{1} << 31) - 1;
inline constexpr int64_t kMidiLongestDelta = (int64_t{1} << 28) - 1;

// Converts `source` (the decoded tune file, before normalisation) into the
// bytes of a MIDI file, in ConvertedTune::text. A negative tempo is drawn
// from `random` as the player draws it, and reported; a tempo of 0 and a
// tune longer than kMidiLongestTicks stop the conversion.
ConvertedTune convertWarbletToMidi(TextView source, const MidiWriting& writing,
                                   RandomSource& random,
                                   const ApproximationSink& report);

}  // namespace warblet

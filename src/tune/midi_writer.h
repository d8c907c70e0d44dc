// Writing a Warblet tune as a Standard MIDI File, for sequencers and
// notation programs: type 0, one track on channel 1, 480 ticks a quarter
// note (60 a thirty-second, Warblet's unit), so that every Warblet length
// is a whole number of ticks.
//
// The tune is read exactly as the player reads it (normalisation, tempo
// header, the player's parser and note table), and the file holds, at tick
// 0: the track name, the tempo as a Set Tempo (whole microseconds a quarter
// note), a time signature (3/4 where the tune is two or more whole bars of
// 3/4 and no whole number of bars of 4/4, else 4/4), and a program change
// to General MIDI's Ocarina (see midi_keys.h);
// with `pitchBend`, the pitch-bend range set to 2 semitones. Then each note
// is a Note On (velocity 100) and a Note Off its exact length later, and a
// rest is a gap. The file ends with End of Track after the last rest, so
// that its length in ticks is the tune's.
//
// What MIDI cannot say exactly is written as near as it can and reported:
// - A note's pitch is the whole-hertz pitch the player gives it; it becomes
//   the nearest key. It is exact when that key, read back as Warblet's note
//   (midi_keys.h), has the same pitch; otherwise (octave multipliers 3, 5,
//   6, 7, ...) the report gives the cents, or, with `pitchBend`, a pitch
//   bend before the note makes it exact (within 2 semitones, to a fortieth
//   of a cent), and a note after it is bent back. A pitch above MIDI's
//   highest key (G9) is that key bent up where the bend reaches it.
//   Octave 0 is silence: a gap, reported. A negative octave plays its pitch
//   with the wave upside down, reported.
// - A wrong note is the rest the player plays for it, a quarter of a
//   thirty-second (15 ticks), reported. A note of no length (above "32") is
//   left out, reported. A note or rest that the player plays for 0 ms (a
//   thirty-second above tempo 7500) keeps its ticks, reported.
// - The tempo: a negative one plays at a random tempo, drawn from `random`
//   as the player draws it, written and reported. MIDI's Set Tempo lies
//   between 1 and 2^24 - 1 microseconds a quarter note: below tempo 4 the
//   notes are written 2 or 4 times as long at 2 or 4 times the tempo (the
//   same sound, reported), and above 60000000 the tempo is written as that
//   (reported). Where the microseconds, read back, give another tempo
//   (tempos above about 7700), that is reported too. A tempo of 0 (every
//   note 0 ms) stops the conversion, and so does a tune longer than 2^31 - 1
//   ticks (which readers count in 32 bits); a rest longer than a delta time
//   holds (2^28 - 1 ticks) is carried by empty Text events.
// One pass over the tune; memory linear in its size.
#pragma once

#include <string>

#include "platform/random_source.h"
#include "platform/text.h"
#include "tune/conversion_report.h"
#include "tune/converted_tune.h"

namespace warblet {

struct MidiWriting {
  std::string trackName;  // ASCII, written as the Sequence/Track Name
  bool pitchBend = false;
};

// The longest tune written, so that it reads back (smf_file.h); and the
// longest delta time, the most four bytes of a variable-length quantity say.
inline constexpr int64_t kMidiLongestTicks = (int64_t{1} << 31) - 1;
inline constexpr int64_t kMidiLongestDelta = (int64_t{1} << 28) - 1;

// Converts `source` (the decoded tune file, before normalisation) into the
// bytes of a MIDI file, in ConvertedTune::text.
ConvertedTune convertWarbletToMidi(TextView source, const MidiWriting& writing,
                                   RandomSource& random,
                                   const ApproximationSink& report);

}  // namespace warblet

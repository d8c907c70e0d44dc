// Reading a Standard MIDI File (smf_file.h) as a Warblet tune: the melody of
// one track and channel, as `reading` names them or else the line a
// listener would hum, outside the drum channel 10. The melody is the
// highest note sounding at each moment, at one tempo, each note on its
// grid of thirty-seconds in Warblet's lengths (RTTTL's with `forRtttl`).
// What Warblet cannot say is reported at "track N:BAR.BEAT.TICK", in the
// order of the places; a melody beyond kLongestMelodyUnits is refused. See
// the Reading MIDI items of docs/midi.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tune/conversion_report.h"
#include "tune/converted_tune.h"

namespace warblet {

struct MidiReading {
  int32_t track = 0;    // from 1; 0 to choose
  int32_t channel = 0;  // 1 to 16; 0 to choose
  // Only the lengths RTTTL has in one note (no 10 or 5 thirty-seconds), so
  // that the tune converts on to RTTTL exactly.
  bool forRtttl = false;
};

// The longest melody read: 2^22 thirty-seconds (72 hours at tempo 120), or
// 8 for each byte of the file where that is more, so that the text stays
// within a few times the file's size (and a megabyte).
inline constexpr int64_t kLongestMelodyUnits = int64_t{1} << 22;
inline constexpr int64_t kMelodyUnitsPerByte = 8;

struct ConvertedMidi {
  ConvertedTune tune;  // the Warblet text, or the problem
  // Which melody was read, as "track 2 (Piano), channel 1: 345 notes"; with
  // its reason when it was chosen, and the options that take the
  // runners-up. Empty when the file was refused.
  std::string melody;
};

// `announce`, when given, receives ConvertedMidi::melody before the first
// report.
ConvertedMidi convertMidiToWarblet(
    std::string_view bytes, const MidiReading& reading,
    const ApproximationSink& report,
    const std::function<void(const std::string&)>& announce = nullptr);

}  // namespace warblet

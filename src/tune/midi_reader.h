// Reading a Standard MIDI File (smf_file.h) as a Warblet tune: the melody of
// one track and channel, quantised to Warblet's lengths.
//
// - The track and channel: as `reading` says, or else the line a listener
//   would hum, outside the drum channel 10: each track and channel is
//   weighed by its onsets (a chord is one), to the power 0.75, times the
//   share of single notes among them (a line of chords counts a tenth),
//   times how high they lie (twice for every 8 semitones, C2 to C6), with
//   a name that says melody (four times) or accompaniment (half), and
//   General MIDI's bass sounds (half); the heaviest is taken, the first of
//   equals (by track, then channel). Given only a track, its likeliest
//   channel; given only a channel, its likeliest track.
//   `ConvertedMidi::melody` says which was taken, and the options that take
//   the runners-up.
// - The melody is the highest note sounding at each moment: a chord or an
//   overlap drops the notes below it while it sounds, reported once where
//   it starts. A note that never ends stops at the end of its track, a Note
//   Off without its note is skipped, a Note On of a key already sounding
//   starts it again and it lasts to the later Note Off (each Off ends one
//   On); each is reported. Pitch bends are not kept, reported at the
//   first.
// - Time: the tempo is the one in force at the melody's first note (of any
//   track; of two at one tick, the later), or 120; where it changes later,
//   the tempo that holds for the most ticks of the melody is taken, each
//   change after the first note is reported with the tempos before and
//   after, and every note keeps its real time on the taken tempo's grid of
//   thirty-second notes. A tempo within half a millisecond over the tune of
//   a whole one is taken as whole; more is reported once. Each start and end
//   snaps to the nearest thirty-second; a gap shorter than a thirty-second
//   joins the note before it, reported where it lasts longer than 1 ms and
//   longer than a tick (a gap of a tick is the file's rounding). A note or
//   gap whose length changes by more than 1 ms plus a tick (against the
//   player's whole milliseconds, at the whole tempo) is reported, and so is
//   a note that snaps to no length (it is left out) and a note that needs a
//   run of Warblet notes (each starts its tone anew).
// - Lengths: Warblet's one-token lengths are 32, 16, 10, 8, 6, 5, 4, 3, 2
//   and 1 thirty-seconds ("1", "2", "4.", "4", "8.", "6", "8", "10", "16",
//   "32"); longer or other values are runs of them, longest first. With
//   `forRtttl`, only the lengths that RTTTL has in one note (no 10 and 5),
//   so that the tune converts on exactly.
// - Pitch: key 60 (C4) is Warblet's "C" (midi_keys.h); keys 60 to 119 are
//   multipliers 1 to 16, and a key outside them moves by octaves into
//   them, reported.
// Every report names its place as "track N:BAR.BEAT.TICK" by the first
// track's time signatures (4/4 until one is given), beats and bars from 1,
// and the reports come in the order of their places. A file that ends
// early (smf_file.h) is read as far as it is whole, and where it ends is
// reported.
//
// A melody of which nothing is left (all its notes shorter than half a
// thirty-second) is an empty tune, a single line end. A melody longer than
// kLongestMelodyUnits, or than kMelodyUnitsPerByte for each byte of the
// file where that is more, is refused, so that the text stays within a few
// times the file's size (and a megabyte).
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
  bool forRtttl = false;
};

// The longest melody read: 2^22 thirty-seconds (72 hours at tempo 120), or
// 8 for each byte of the file where that is more.
inline constexpr int64_t kLongestMelodyUnits = int64_t{1} << 22;
inline constexpr int64_t kMelodyUnitsPerByte = 8;

struct ConvertedMidi {
  ConvertedTune tune;  // the Warblet text, or the problem
  // Which melody was read, as "track 2 (Piano), channel 1: 345 notes"; with
  // its reason when it was chosen. Empty when the file was refused.
  std::string melody;
};

// `announce`, when given, receives ConvertedMidi::melody before the first
// report.
ConvertedMidi convertMidiToWarblet(
    std::string_view bytes, const MidiReading& reading,
    const ApproximationSink& report,
    const std::function<void(const std::string&)>& announce = nullptr);

}  // namespace warblet

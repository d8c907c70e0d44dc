/*
 * Names and tunes MIDI keys by splitting each into a pitch class, which indexes the name tables,
 * and an octave; the Warblet pitch comes from looking up that name and applying the octave
 * multiplier.
 */
#include "tune/midi_keys.h"

#include <array>
#include <cmath>

namespace warblet {
namespace {

constexpr std::array<const char16_t*, 12> kWarbletNames = {
    u"C",  u"#C", u"D",  u"#D", u"E",  u"F",
    u"#F", u"G",  u"#G", u"A",  u"#A", u"B"};
constexpr std::array<const char*, 12> kMidiNames = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The remainder of a negative key is negative in C++, so it is shifted back into 0 to 11: -1 gives
// 11.
int32_t pitchClass(int32_t key) { return ((key % 12) + 12) % 12; }

}  // namespace

Text warbletNameOfKey(int32_t key) { return kWarbletNames[pitchClass(key)]; }

int32_t warbletOctaveOfKey(int32_t key) {
  return int32_t{1} << ((key - kLowestWarbletKey) / 12);
}

double warbletPitchOfKey(int32_t key) {
  return tonePitch(*NoteFrequencyTable::lookup(warbletNameOfKey(key)),
                   warbletOctaveOfKey(key));
}

double equalTemperedPitch(int32_t key) {
  return 440.0 * std::exp2((key - 69) / 12.0);
}

std::string midiKeyName(int32_t key) {
  return std::string(kMidiNames[pitchClass(key)]) +
         std::to_string(key / 12 - 1);
}

}  // namespace warblet

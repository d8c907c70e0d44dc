// What Warblet's notes are in a Standard MIDI File and back: the file's
// grid (480 ticks a quarter note, so 60 a thirty-second, Warblet's unit)
// and the keys. Key 60 (middle C, "C4") is Warblet's "C" at multiplier 1;
// each octave up doubles the multiplier, so keys 60 to 119 are Warblet's
// note names at multipliers 1, 2, 4, 8 and 16, and the pitch a key stands
// for in Warblet is the whole-hertz pitch the player gives that note.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text.h"
#include "synth/tone.h"

namespace warblet {

inline constexpr int32_t kMidiDivision = 480;     // ticks a quarter note
inline constexpr int32_t kMidiTicksPerUnit = 60;  // a thirty-second
inline constexpr int32_t kMidiVelocity = 100;
inline constexpr int32_t kMidiReleaseVelocity = 64;  // "none given"
inline constexpr int32_t kLowestWarbletKey = 60;
inline constexpr int32_t kHighestWarbletKey = 119;
inline constexpr int32_t kHighestMidiKey = 127;
inline constexpr int32_t kMidiDrumChannel = 10;  // counted from 1
// The General MIDI sound of the tunes written: 80 Ocarina (79 counted from
// 0), a sustained tone with hardly any overtones, the nearest GM has to a
// sine.
inline constexpr int32_t kMidiProgram = 79;
inline constexpr int64_t kMicrosecondsPerMinute = 60'000'000;

// Warblet's note name ("C", "#C", ... "B") of a key's pitch class.
Text warbletNameOfKey(int32_t key);

// The octave multiplier of a key from 60 on: 1 << ((key - 60) / 12).
int32_t warbletOctaveOfKey(int32_t key);

// The whole-hertz pitch Warblet plays for a key from 60 to 60 + 12 * 31 - 1.
double warbletPitchOfKey(int32_t key);

// The key's equal-tempered pitch, A4 (key 69) = 440 Hz.
double equalTemperedPitch(int32_t key);

// "C4", "C#4", ... for keys 0 ("C-1") to 127 ("G9").
std::string midiKeyName(int32_t key);

}  // namespace warblet

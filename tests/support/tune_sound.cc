/*
 * Cuts the note text behind the tempo header at single spaces and turns each token into a length
 * and pitch, carrying from token to token whether the last sample is 0.
 */
#include "tests/support/tune_sound.h"

#include <algorithm>
#include <optional>

#include "synth/tone.h"
#include "tests/fakes/fakes.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"

namespace warblet {

std::vector<std::pair<int32_t, double>> soundOf(TextView normalised) {
  FakeRandom random;
  const TempoHeader header = parseTempoHeader(normalised, random);
  std::vector<std::pair<int32_t, double>> sound = {{header.tempo, 0.0}};
  TextView notes = header.noteText;
  bool lastSampleZero = true;  // the buffer begins with one frame of 0
  while (!notes.empty()) {
    const size_t end = std::min(notes.find(u' '), notes.size());
    const std::optional<NoteSpec> spec = parseNoteToken(notes.substr(0, end));
    const std::optional<float> base =
        spec ? NoteFrequencyTable::lookup(spec->noteName) : std::nullopt;
    if (base) {
      const int32_t ms = noteLengthMs(spec->durationUnits, header.tempo);
      const double pitch = tonePitch(*base, spec->octave);
      // A tone of 0 ms only sets the last sample to 0.
      if (ms != 0 || !lastSampleZero) sound.emplace_back(ms, pitch);
      // A longer tone with a pitch counts as ending off 0, its last sample not being computed, so
      // a 0 ms tone after it is kept.
      lastSampleZero = ms == 0 || pitch == 0.0;
    } else {
      sound.emplace_back(wrongNoteRestMs(header.tempo), -1.0);
      lastSampleZero = true;
    }
    // The clamp ends the walk: "a b" leaves "b", then 2 is clamped to 1 and nothing remains.
    notes = notes.substr(std::min(end + 1, notes.size()));
  }
  return sound;
}

}  // namespace warblet

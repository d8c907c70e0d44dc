/*
 * Reads the source as the player would, then reports each note token after the tempo header that
 * does not parse or has no frequency.
 */
#include "tune/wrong_notes.h"

#include <optional>

#include "platform/random_source.h"
#include "tune/note_token.h"
#include "tune/tune_as_played.h"

namespace warblet {
namespace {

// The tempo is not needed here, only where the header ends.
class AnyTempo : public RandomSource {
 public:
  int32_t uniformInt(int32_t low, int32_t /*high*/) override { return low; }
};

bool isWrongNote(TextView token) {
  const std::optional<NoteSpec> note = parseNoteToken(token);
  return !note || !NoteFrequencyTable::lookup(note->noteName);
}

}  // namespace

int64_t findWrongNotes(TextView source, const WrongNoteSink& visit) {
  AnyTempo random;
  const TuneAsPlayed tune = readTuneAsPlayed(source, random);
  SourceCursor cursor(source);
  int64_t found = 0;
  // Counting non-blanks ties the normalised text back to `source`: in "TEMPO=120 O 4C2" nine of
  // them precede O, which the cursor places at column 11.
  forEachNoteToken(tune.noteText, headerNonBlanks(tune),
                   [&](TextView token, size_t nonBlanks) {
                     if (!isWrongNote(token)) return;
                     ++found;
                     // An empty `visit` is allowed: the wrong notes are then only counted.
                     if (visit) {
                       visit({cursor.atNonBlank(nonBlanks), Text(token)});
                     }
                   });
  return found;
}

}  // namespace warblet

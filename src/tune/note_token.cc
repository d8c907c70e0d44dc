#include "tune/note_token.h"

namespace warblet {

// Placeholder: every token is a wrong note.
std::optional<NoteSpec> parseNoteToken(TextView /*token*/) {
  return std::nullopt;
}

}  // namespace warblet

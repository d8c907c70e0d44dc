// MIDI files as tune files come: a Standard MIDI File ("MThd", smf_file.h),
// or one wrapped in RIFF, the form Windows gives them (RIFF MIDI, ".rmi"):
// "RIFF", a little-endian 32-bit size, "RMID", then chunks of an ID, a
// little-endian 32-bit length and as many bytes (padded to an even
// length), of which the "data" chunk holds the Standard MIDI File. Nothing
// is reserved from what the file claims: a chunk that claims more bytes
// than there are holds the ones there are.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace warblet {

// "RIFF", four bytes, "RMID".
bool looksLikeRmid(std::string_view bytes);

// A Standard MIDI File, or RIFF MIDI.
bool looksLikeMidi(std::string_view bytes);

// The Standard MIDI File in `bytes` and where it begins there: all of
// `bytes` at 0 where they are not RIFF MIDI; the first "data" chunk's
// bytes of RIFF MIDI. Nothing for RIFF MIDI without a data chunk.
struct SmfBytes {
  std::string_view bytes;
  size_t offset = 0;
};
std::optional<SmfBytes> smfBytesOf(std::string_view bytes);

}  // namespace warblet

// Loading a tune file into one normalised line of text: the byte-order mark
// picks the decoding (UTF-16 LE, UTF-8, or single-byte Windows-1252), the text
// ends at the first NUL, line ends and tabs become spaces, runs of spaces
// collapse, the first "= " and the first " =" join into "=", and the ends are
// trimmed.
//
// Marks: FF FE is UTF-16 LE (2 bytes skipped), EF BB BF is UTF-8 (3), FE FF
// (2) and 00 00 FE FF (4) are skipped but the rest is read as single-byte
// text, like a file without a mark. The rows are tried in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace warblet {

// Decodes the file's bytes (mark included) as the loader does: mark
// detection, decoding, and the end at the first NUL.
Text decodeTuneBytes(const uint8_t* bytes, size_t size);

// The character that a single byte stands for in Windows-1252; the five bytes
// that code page leaves undefined stand for the code points of their value.
char16_t singleByteCharacter(uint8_t byte);

// The normalisation steps, in linear time and in place.
Text normaliseTuneText(Text text);

// Reads the whole file (up to the length it had when opened), closes it,
// decodes and normalises the text, and prints the "+" marker that completes
// the "Read data .." line. A read that fails is not the end of the file: it
// prints "-" instead and gives nothing, and the file's failureReason() tells
// why. The text grows with what is read, so a file that claims a huge length
// (a sparse file) costs only what it holds up to its end or first NUL.
std::optional<Text> loadTuneText(TuneFile& file, StatusConsole& console);

}  // namespace warblet

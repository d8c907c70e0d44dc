// Loading a tune file into one normalised line of text: the byte-order mark
// picks the decoding (UTF-16 LE, UTF-8, or single-byte Windows-1252), the text
// ends at the first NUL, line ends and tabs become spaces, runs of spaces
// collapse, the first "= " and the first " =" join into "=", and the ends are
// trimmed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace warblet {

// Decodes the file's bytes (mark included) as the loader does: mark
// detection, decoding, and the end at the first NUL.
Text decodeTuneBytes(const uint8_t* bytes, size_t size);

// The normalisation steps, in linear time.
Text normaliseTuneText(Text text);

// Reads the whole file, closes it, decodes and normalises the text, and
// prints the "+" marker that completes the "Read data .." line.
Text loadTuneText(TuneFile& file, StatusConsole& console);

}  // namespace warblet

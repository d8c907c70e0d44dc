// Text as the program holds it: UTF-16 code units by value, positions and
// lengths counted in code units. Conversions to and from UTF-8 live here so
// that every device and every stage agrees on them.
#pragma once

#include <string>
#include <string_view>

namespace warblet {

using Text = std::u16string;
using TextView = std::u16string_view;

// Decodes UTF-8 bytes (a command-line argument, a path). Every ill-formed
// sequence becomes one U+FFFD per maximal ill-formed subpart.
Text textFromUtf8(std::string_view bytes);

// Encodes UTF-16 as UTF-8. Unpaired surrogates become U+FFFD.
std::string utf8FromText(TextView text);

// Encodes UTF-16 as UTF-8 for showing on a terminal, where the text must not
// be able to drive the device: every control character becomes visible,
// inert text. C0 controls and DEL are shown in caret notation ("^[" for ESC,
// "^@" for NUL, "^?" for DEL), C1 controls as "<U+009B>" and the like;
// unpaired surrogates become U+FFFD. The result holds no byte below 0x20, no
// 0x7F and no encoded U+0080 to U+009F.
std::string terminalUtf8FromText(TextView text);

// ASCII-only convenience for literals in tests and messages.
Text textFromAscii(std::string_view ascii);

}  // namespace warblet

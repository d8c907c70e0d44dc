/*
 * Upper-cases UTF-16 text unit by unit. ASCII is mapped here, without asking for the system's
 * mapping; other units go through that mapping, and keep their value if it is unavailable or its
 * result does not fit one unit.
 */
#include "platform/upper_case.h"

#include <cstdint>

#include "platform/upper_case_mapping.h"

namespace warblet {
namespace {

bool isSurrogate(uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20)
                                      : unit;
}

}  // namespace

char16_t upperCaseUnit(char16_t unit) {
  if (unit < 0x80) return asciiUpper(unit);
  if (isSurrogate(unit)) return unit;
  if (!unicodeUpperCaseAvailable()) return unit;
  const uint32_t upper = unicodeUpperCase(unit);
  // A mapping that would need two units (or is no character) is not taken.
  if (upper > 0xFFFF || isSurrogate(upper)) return unit;
  return static_cast<char16_t>(upper);
}

Text upperCased(TextView text) {
  Text out(text);
  // Each unit is replaced in place, so positions in the result match those in `text`.
  for (char16_t& unit : out) unit = upperCaseUnit(unit);
  return out;
}

bool upperCaseCoversUnicode() { return unicodeUpperCaseAvailable(); }

}  // namespace warblet

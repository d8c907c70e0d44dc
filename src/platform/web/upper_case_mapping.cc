// The upper-case mapping in the browser build: the C library's (musl's
// towupper, Unicode data in every locale), but for U+00DF (sharp s), which
// musl maps to U+1E9E while Unicode's simple mapping, which the other
// systems follow, leaves it as it is: its upper case is "SS", two letters.
#include "platform/upper_case_mapping.h"

#include <wctype.h>

namespace warblet {

constexpr uint32_t kSharpS = 0xDF;

bool unicodeUpperCaseAvailable() { return true; }

uint32_t unicodeUpperCase(uint32_t codePoint) {
  if (codePoint == kSharpS) return codePoint;
  return static_cast<uint32_t>(towupper(static_cast<wint_t>(codePoint)));
}

}  // namespace warblet

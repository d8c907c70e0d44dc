// The simple Unicode upper-case mapping of one code point, as the system's
// own character data gives it; one definition per system. Safe to call from
// any thread.
#pragma once

#include <cstdint>

namespace warblet {

// False when the system has no Unicode case data at hand (then only the
// caller's own ASCII mapping applies).
bool unicodeUpperCaseAvailable();

// The upper case of `codePoint`, or `codePoint` itself where it has none.
// Only when unicodeUpperCaseAvailable(); otherwise `codePoint` unchanged.
uint32_t unicodeUpperCase(uint32_t codePoint);

}  // namespace warblet

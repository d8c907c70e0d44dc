// Upper-casing of UTF-16 text, one code unit at a time through the simple
// Unicode upper-case mapping, so that the length never changes. Surrogate
// units stay as they are, and so does a unit whose upper case lies outside
// the Basic Multilingual Plane.
//
// The mapping comes from the system's character data
// (platform/upper_case_mapping.h). Where the system has none, only a to z are
// mapped. Safe to call from any thread.
#pragma once

#include "platform/text.h"

namespace warblet {

char16_t upperCaseUnit(char16_t unit);
Text upperCased(TextView text);

// False when the Unicode mapping is unavailable and only ASCII is mapped.
bool upperCaseCoversUnicode();

}  // namespace warblet

// Upper-casing of UTF-16 text, one code unit at a time through the simple
// Unicode upper-case mapping, so that the length never changes. Surrogate
// units stay as they are.
#pragma once

#include "platform/text.h"

namespace warblet {

char16_t upperCaseUnit(char16_t unit);
Text upperCased(TextView text);

}  // namespace warblet

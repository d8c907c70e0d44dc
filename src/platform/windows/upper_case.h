// The system's upper-case mapping of one UTF-16 unit (see upper_case.cc).
#pragma once

namespace warblet {

char16_t systemUpperCaseUnit(char16_t unit);

}  // namespace warblet

// The program's version record as "Key=Value" texts joined by NUL, read from
// its VERSIONINFO resource; empty when the program has none.
#pragma once

#include <string>

namespace warblet {

std::string readVersionRecord();

}  // namespace warblet

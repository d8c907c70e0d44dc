// Splitting a command line handed over as one text into arguments, for
// platforms that do not split it themselves. Arguments are separated by runs
// of spaces (U+0020 only); an argument that begins with a double quote runs
// to the next double quote (or the end) and loses both quotes; there is no
// escape character.
#pragma once

#include <vector>

#include "platform/text.h"

namespace warblet {

// Every argument, the program's own name first.
std::vector<Text> splitCommandLine(TextView commandLine);

// The first argument after the program's name; empty when there is none.
Text tunePathFromCommandLine(TextView commandLine);

}  // namespace warblet

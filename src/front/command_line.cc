#include "front/command_line.h"

namespace warblet {

// Placeholder until the splitting rules land.
std::vector<Text> splitCommandLine(TextView commandLine) {
  return {Text(commandLine)};
}

Text tunePathFromCommandLine(TextView commandLine) {
  const std::vector<Text> arguments = splitCommandLine(commandLine);
  return arguments.size() > 1 ? arguments[1] : Text();
}

}  // namespace warblet

/*
 * Scans the text once from left to right, skipping spaces and then cutting one argument at a time;
 * the tune path is the second argument cut.
 */
#include "platform/command_line.h"

namespace warblet {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kQuote = u'"';

// Reads the argument that starts at `start` (not a space) and returns the
// position just after it.
size_t readArgument(TextView line, size_t start, Text& argument) {
  if (line[start] == kQuote) {
    const size_t closing = line.find(kQuote, start + 1);
    const size_t end = closing == TextView::npos ? line.size() : closing;
    // For "a b"c from 0, closing is 4: the argument is the 3 units from 1, and scanning resumes at
    // 5, on the c.
    argument = Text(line.substr(start + 1, end - start - 1));
    return closing == TextView::npos ? line.size() : closing + 1;
  }
  const size_t space = line.find(kSpace, start);
  const size_t end = space == TextView::npos ? line.size() : space;
  argument = Text(line.substr(start, end - start));
  return end;
}

}  // namespace

std::vector<Text> splitCommandLine(TextView commandLine) {
  std::vector<Text> arguments;
  size_t position = 0;
  while (true) {
    while (position < commandLine.size() && commandLine[position] == kSpace) {
      ++position;
    }
    if (position == commandLine.size()) {
      break;
    }
    Text argument;
    // The character here is no space, so the position moves on by at least one and the loop ends.
    position = readArgument(commandLine, position, argument);
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

Text tunePathFromCommandLine(TextView commandLine) {
  const std::vector<Text> arguments = splitCommandLine(commandLine);
  return arguments.size() > 1 ? arguments[1] : Text();
}

}  // namespace warblet

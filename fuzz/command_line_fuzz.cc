// Arbitrary UTF-16 (the bytes read as little-endian units) through the
// splitter of a one-text command line. Its arguments must equal those of a
// character-by-character reading of the same rules, and hold what the rules
// promise: an argument holds a space only when it was quoted, every argument
// stands in the line in order, and the tune path is the second argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/command_line.h"

namespace warblet {
namespace {

struct Argument {
  Text text;
  bool quoted = false;
};

// The rules read one unit at a time: between arguments, spaces are skipped;
// a quote opens a quoted argument that the next quote closes; anything else
// opens a plain argument that the next space ends.
std::vector<Argument> readOneUnitAtATime(TextView line) {
  enum class State { kBetween, kPlain, kQuoted } state = State::kBetween;
  std::vector<Argument> arguments;
  for (const char16_t unit : line) {
    switch (state) {
      case State::kBetween:
        if (unit == u' ') break;
        arguments.push_back({});
        if (unit == u'"') {
          arguments.back().quoted = true;
          state = State::kQuoted;
        } else {
          arguments.back().text.push_back(unit);
          state = State::kPlain;
        }
        break;
      case State::kPlain:
        if (unit == u' ') {
          state = State::kBetween;
        } else {
          arguments.back().text.push_back(unit);
        }
        break;
      case State::kQuoted:
        if (unit == u'"') {
          state = State::kBetween;
        } else {
          arguments.back().text.push_back(unit);
        }
        break;
    }
  }
  return arguments;
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  const Text line = unitsFromBytes(data, size);
  const std::vector<Text> split = splitCommandLine(line);
  const std::vector<Argument> expected = readOneUnitAtATime(line);
  require(split.size() == expected.size());
  size_t position = 0;
  for (size_t i = 0; i < split.size(); ++i) {
    require(split[i] == expected[i].text);
    if (!expected[i].quoted) {
      require(!split[i].empty());
      require(split[i].find(u' ') == Text::npos);
      require(split[i].front() != u'"');
    }
    const size_t found = line.find(split[i], position);
    require(found != Text::npos);
    position = found + split[i].size();
  }
  require(tunePathFromCommandLine(line) ==
          (split.size() > 1 ? split[1] : Text()));
  return 0;
}

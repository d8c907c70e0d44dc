// The two command-line tools run on the fakes, for their tests: what a run
// ended with and the messages it printed, as plain text.
#pragma once

#include <string>
#include <vector>

#include "platform/native_path.h"
#include "tests/fakes/fakes.h"

namespace warblet {

using ToolArguments = std::vector<NativePath>;

struct ToolOutcome {
  int exitCode;
  std::string messages;  // the console as plain text
};

// warblet-wav on `arguments`, drawing a random tempo from `random` (or from
// a source that gives its default values).
ToolOutcome runWavTool(const ToolArguments& arguments, FakeFileSystem& files,
                       FakeRandom& random);
ToolOutcome runWavTool(const ToolArguments& arguments, FakeFileSystem& files);

// warblet-convert on `arguments`.
ToolOutcome runConvertTool(const ToolArguments& arguments,
                           FakeFileSystem& files);

}  // namespace warblet

/*
 * Runs each command function in process on a new fake console, then returns its exit code with the
 * text left on that console. The file system belongs to the caller, so its state carries over
 * between runs.
 */
#include "tests/support/tool_runs.h"

#include "front/convert_command.h"
#include "front/wav_command.h"

namespace warblet {

ToolOutcome runWavTool(const ToolArguments& arguments, FakeFileSystem& files,
                       FakeRandom& random) {
  FakeConsole console;
  ToolDevices devices{console, files, random};
  const int exitCode = runWavCommand(arguments, devices);
  return {exitCode, console.screen()};
}

// A new random source for each call keeps draws in one run from affecting the next.
ToolOutcome runWavTool(const ToolArguments& arguments, FakeFileSystem& files) {
  FakeRandom random;
  return runWavTool(arguments, files, random);
}

ToolOutcome runConvertTool(const ToolArguments& arguments,
                           FakeFileSystem& files) {
  FakeConsole console;
  FakeRandom random;
  ToolDevices devices{console, files, random};
  const int exitCode = runConvertCommand(arguments, devices);
  return {exitCode, console.screen()};
}

}  // namespace warblet

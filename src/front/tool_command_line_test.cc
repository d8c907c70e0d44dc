// What the two command-line tools share of their command line, held to both
// of them.
#include "front/tool_command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "front/convert_command.h"
#include "front/wav_command.h"
#include "tests/fakes/fakes.h"
#include "tests/support/tool_runs.h"

namespace warblet {
namespace {

struct Tool {
  const char* program;
  const char* inNoun;  // IN as the refusals name it
  const char* otherOut;
  // Whether OUT is refused before standard input is read (warblet-convert
  // reads it first).
  bool refusesBeforeReading;
  ToolOutcome (*run)(const ToolArguments&, FakeFileSystem&);
};

void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.program; }

ToolOutcome runWav(const ToolArguments& arguments, FakeFileSystem& files) {
  return runWavTool(arguments, files);
}

const Tool kTools[] = {
    {"warblet-wav", "the tune", "other.wav", true, runWav},
    {"warblet-convert", "IN", "other.rtttl", false, runConvertTool},
};

class ToolCommandLineTest : public testing::TestWithParam<Tool> {};

const char kTune[] = "TEMPO=120\r\n4C2 8D2\r\n";

// OUT naming IN, by its own path, through a link or as the file that
// standard output goes to: refused before anything is read, and IN stays as
// it was. So is the same file redirected to standard input.
TEST_P(ToolCommandLineTest, AnOutThatIsInItselfIsRefused) {
  const Tool& tool = GetParam();
  struct Case {
    const char* out;
    std::string shown;
  };
  const Case cases[] = {
      {"tune.txt", "\"tune.txt\""},
      {"link.txt", "\"link.txt\""},
      {"-", "standard output"},
  };
  const std::string refusal = std::string(tool.program) + ": cannot write ";
  for (const Case& c : cases) {
    FakeFileSystem byPath;
    byPath.addFile("tune.txt", kTune);
    byPath.links["link.txt"] = "tune.txt";
    byPath.standardOutputIs = FakeFileSystem::identityOfPath("tune.txt");
    FakeFileSystem redirected = byPath;
    redirected.standardInput = kTune;
    redirected.standardInputIs = FakeFileSystem::identityOfPath("tune.txt");
    redirected.standardInputFails = tool.refusesBeforeReading;
    struct Way {
      FakeFileSystem& files;
      ToolArguments arguments;
      std::string in;  // how the refusal names IN
    };
    for (const Way& way :
         {Way{byPath, {"tune.txt", c.out}, "\"tune.txt\""},
          Way{redirected, {"-", c.out}, "on standard input"}}) {
      const std::string what = way.in + " to " + c.out;
      const ToolOutcome run = tool.run(way.arguments, way.files);
      EXPECT_EQ(run.exitCode, kToolExitFailure) << what;
      EXPECT_EQ(run.messages, refusal + c.shown + ": it is " + tool.inNoun +
                                  " " + way.in + " itself\n")
          << what;
      EXPECT_EQ(way.files.files.at("tune.txt"), kTune) << what;
      EXPECT_TRUE(way.files.replaced.empty()) << what;
      EXPECT_EQ(way.files.abandoned, 0) << what;
      EXPECT_TRUE(way.files.standardOutput.empty()) << what;
    }
  }

  // Another file, new or old, and a standard output or input that is
  // something else, are fine.
  FakeFileSystem files;
  files.addFile("tune.txt", kTune);
  files.addFile("old.out", "old");
  files.standardOutputIs = FakeFileSystem::identityOfPath("elsewhere");
  files.standardInput = kTune;
  files.standardInputIs = FakeFileSystem::identityOfPath("other.txt");
  EXPECT_EQ(tool.run({"-", "tune.txt"}, files).exitCode, kToolExitSuccess);
  EXPECT_EQ(tool.run({"tune.txt", tool.otherOut}, files).exitCode,
            kToolExitSuccess);
  EXPECT_EQ(tool.run({"tune.txt", "old.out"}, files).exitCode,
            kToolExitSuccess);
  EXPECT_NE(files.files.at("old.out"), "old");
  EXPECT_EQ(tool.run({"tune.txt", "-"}, files).exitCode, kToolExitSuccess);
}

INSTANTIATE_TEST_SUITE_P(BothTools, ToolCommandLineTest,
                         testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<Tool>& info) {
                           std::string name = info.param.program;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

}  // namespace
}  // namespace warblet

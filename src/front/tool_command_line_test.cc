// What the two command-line tools share of their command line, held to both
// of them.
#include "front/tool_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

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
  const char* outExtension;  // of an implied OUT for a tune in kTune's form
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
    {"warblet-wav", "the tune", "other.wav", ".wav", true, runWav},
    {"warblet-convert", "IN", "other.rtttl", ".rtttl", false, runConvertTool},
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
      EXPECT_EQ(run.exitCode, kExitFailure) << what;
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
  files.addFile("kept.out", "kept");
  EXPECT_EQ(tool.run({"-", "kept.out"}, files).exitCode, kExitSuccess);
  EXPECT_EQ(tool.run({"tune.txt", tool.otherOut}, files).exitCode,
            kExitSuccess);
  EXPECT_EQ(tool.run({"tune.txt", "old.out"}, files).exitCode, kExitSuccess);
  EXPECT_NE(files.files.at("old.out"), "old");
  EXPECT_EQ(tool.run({"tune.txt", "-"}, files).exitCode, kExitSuccess);
}

// The name of a file in the folder "out", with the system's separator.
std::string inOut(const std::string& name) {
  return fakePathKey(NativePath("out") / NativePath(name));
}

// Without OUT, each IN is written beside itself (or in -d's folder) under
// its name with the output's extension; IN "-" goes to standard output.
TEST_P(ToolCommandLineTest, AnImpliedOutLiesBesideInOrInTheFolder) {
  const Tool& tool = GetParam();
  const std::string ext = tool.outExtension;
  struct Case {
    ToolArguments arguments;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {{"tune.txt"}, {"tune" + ext}},
      {{"sub/song"}, {"sub/song" + ext}},
      {{"sub/v1.2.txt", "-q"}, {"sub/v1.2" + ext}},
      {{"-d", "out", "tune.txt", "sub/song"},
       {inOut("song" + ext), inOut("tune" + ext)}},
      {{"--directory=out", "sub/v1.2.txt"}, {inOut("v1.2" + ext)}},
      {{"tune.txt", "sub/song", "sub/v1.2.txt"},
       {"sub/song" + ext, "sub/v1.2" + ext, "tune" + ext}},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    for (const char* in : {"tune.txt", "sub/song", "sub/v1.2.txt"}) {
      files.addFile(in, kTune);
    }
    const std::string what = fakePathKey(c.arguments.back());
    const ToolOutcome run = tool.run(c.arguments, files);
    EXPECT_EQ(run.exitCode, kExitSuccess) << what << run.messages;
    std::vector<std::string> replaced = files.replaced;
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(replaced, c.written) << what;
    EXPECT_EQ(files.files.at("tune.txt"), kTune) << what;
  }
  FakeFileSystem files;
  files.standardInput = kTune;
  const ToolOutcome run = tool.run({"-"}, files);
  EXPECT_EQ(run.exitCode, kExitSuccess) << run.messages;
  EXPECT_TRUE(files.replaced.empty());
  EXPECT_FALSE(files.standardOutput.empty());
}

// An implied OUT that exists is left as it is unless --force is given; an
// OUT given replaces as before.
TEST_P(ToolCommandLineTest, AnImpliedOutNeverReplacesAFileUnlessForced) {
  const Tool& tool = GetParam();
  const std::string out = std::string("tune") + tool.outExtension;
  FakeFileSystem files;
  files.addFile("tune.txt", kTune);
  files.addFile(out, "old");
  const ToolOutcome kept = tool.run({"tune.txt"}, files);
  EXPECT_EQ(kept.exitCode, kExitFailure);
  EXPECT_NE(kept.messages.find(std::string(tool.program) +
                               ": not replacing \"" + out +
                               "\", which exists: --force replaces it, or "
                               "give OUT\n"),
            std::string::npos)
      << kept.messages;
  EXPECT_EQ(files.files.at(out), "old");
  EXPECT_TRUE(files.replaced.empty());
  for (const char* force : {"--force", "-f"}) {
    files.files[out] = "old";
    EXPECT_EQ(tool.run({force, "tune.txt"}, files).exitCode, kExitSuccess)
        << force;
    EXPECT_NE(files.files.at(out), "old") << force;
  }
  files.files[out] = "old";
  EXPECT_EQ(tool.run({"tune.txt", out}, files).exitCode, kExitSuccess);
  EXPECT_NE(files.files.at(out), "old");
}

// One IN's failure is told and the others still run; the exit code says
// that one failed.
TEST_P(ToolCommandLineTest, SeveralTunesRunOnEvenWhenOneFails) {
  const Tool& tool = GetParam();
  const std::string ext = tool.outExtension;
  FakeFileSystem files;
  files.addFile("a.txt", kTune);
  files.addFile("c.txt", kTune);
  files.addFile("b" + ext, "taken");
  files.addFile("b.txt", kTune);
  const ToolOutcome run =
      tool.run({"a.txt", "missing.txt", "b.txt", "c.txt"}, files);
  EXPECT_EQ(run.exitCode, kExitFailure);
  std::vector<std::string> replaced = files.replaced;
  std::sort(replaced.begin(), replaced.end());
  EXPECT_EQ(replaced, (std::vector<std::string>{"a" + ext, "c" + ext}));
  EXPECT_NE(run.messages.find("cannot read \"missing.txt\""), std::string::npos)
      << run.messages;
  EXPECT_NE(run.messages.find("not replacing \"b" + ext + "\""),
            std::string::npos)
      << run.messages;
  EXPECT_EQ(files.files.at("b" + ext), "taken");
  // All of them read: exit 0.
  FakeFileSystem good;
  good.addFile("a.txt", kTune);
  good.addFile("b.txt", kTune);
  good.addFile("c.txt", kTune);
  EXPECT_EQ(tool.run({"-d", "x", "a.txt", "b.txt"}, good).exitCode,
            kExitSuccess);
  EXPECT_EQ(tool.run({"a.txt", "b.txt", "c.txt"}, good).exitCode, kExitSuccess);
  EXPECT_EQ(good.replaced.size(), 5u);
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

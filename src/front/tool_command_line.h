// The command line that warblet-wav and warblet-convert share, every option
// parsed here, their exit codes, and the body of their mains (runToolMain).
// Options go anywhere, "--" ends them, "-" alone is a standard stream;
// --help and --version answer on standard output; a wrong command line is
// one error line, a hint and kExitUsage. Operands are IN OUT, or INs with
// implied OUTs (docs/command-line.md), each run on its own. Arguments
// arrive as NativePath so that an operand reaches the file system
// unchanged; options are matched on their UTF-8 text. Messages go through
// the tool's reporter, each with its severity.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/random_source.h"
#include "status/reporter.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"

namespace warblet {

// The tools' exit codes: every OUT written (or, for --check, no error); a
// tune that could not be read, converted or written; a wrong command line
// (or output that must not go to a terminal).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What a tool runs on: its message console (standard error), the file
// system and the random source.
struct ToolDevices {
  StatusConsole& messages;
  FileSystem& files;
  RandomSource& random;
};

// A tool's run on its arguments (the program's name not included),
// returning the exit code.
using ToolRun =
    std::function<int(const std::vector<NativePath>&, ToolDevices&)>;

// The body of a tool's main: `run`, and for a run that runs out of memory
// one line "PROGRAM: not enough memory for this tune" and kExitFailure.
// Nothing has been written then: OUT is only replaced once it is complete.
int runToolMain(std::string_view program,
                const std::vector<NativePath>& arguments, ToolDevices devices,
                const ToolRun& run);

// What sets one tool's command line apart from the other's.
struct ToolDescription {
  std::string_view program;   // "warblet-wav": the start of every error line
  std::string_view help;      // --help's text
  std::string_view version;   // --version's text
  std::string_view operands;  // the usage error for fewer than two operands
  std::string_view inNoun;    // IN in "it is the tune "t.txt" itself"
  int32_t errorColour;        // the colour of error lines
  bool takesStrict;           // whether --strict is an option
  bool takesTarget;           // whether --to and --pitch-bend are options
  bool takesCheck = false;    // whether --check is an option
  bool takesSound = false;    // whether the options of SoundRequest are
};

// How warblet-wav is asked to change the sound from the player's: its level
// (a factor of the player's; clipped at full scale, never wrapped), how many
// times the tune is played in a row (seamlessly), the bits per sample and
// the sample rate. The default is the player's sound, byte for byte.
struct SoundRequest {
  double volumeFactor = 1.0;
  int32_t repeat = 1;
  int32_t bitsPerSample = 8;
  int32_t sampleRate = 44100;
  bool isDefault() const {
    return volumeFactor == 1.0 && repeat == 1 && bitsPerSample == 8 &&
           sampleRate == 44100;
  }
};

// The widest a sound option goes: repeats, and the sample rates.
inline constexpr int32_t kMostRepeats = 100000;
inline constexpr int32_t kLowestSampleRate = 1000;
inline constexpr int32_t kHighestSampleRate = 384000;

// The factor of a --volume value: decibels ("-6dB", "+3.5db", "0dB") or a
// percentage ("50%", "200%"), both of the player's level; nothing for any
// other text, a factor of 0 or less being none (use a rest for silence) and
// one beyond 1000 times none either.
std::optional<double> parseVolume(const std::string& text);

enum class ToolRequest { kRun, kHelp, kVersion, kUsageError };

struct ToolCommandLine {
  ToolRequest request = ToolRequest::kRun;
  std::vector<NativePath> inPaths;  // every IN, in the order given
  // This run's IN and OUT (see commandForInput()); with one IN and an OUT
  // given, those two.
  NativePath inPath;
  NativePath outPath;
  bool outImplied = false;  // OUT is made from IN's name (see impliedOut())
  std::optional<NativePath> outFolder;  // -d DIR
  bool force = false;                   // -f, --force
  bool check = false;                   // --check: report, write nothing
  SoundRequest sound;
  TuneReading reading;
  bool strict = false;
  TuneNotation to = TuneNotation::kByForm;  // --to; by form: not IN's
  bool toByExtension = false;  // `to` is what OUT's extension names
  bool list = false;  // --list: name the tunes of a collection, write none
  bool pitchBend = false;
  bool quiet = false;   // -q, --quiet: only errors among the messages
  std::string problem;  // for kUsageError
};

ToolCommandLine parseToolArguments(const ToolDescription& tool,
                                   const std::vector<NativePath>& arguments);

// The command for the IN at `index` of command.inPaths: its inPath set,
// and for an implied OUT of standard input, outPath "-".
ToolCommandLine commandForInput(const ToolCommandLine& command, size_t index);

// Runs `run` on the command of every IN in turn; kExitFailure when any
// run failed, else kExitSuccess.
int runEveryInput(const ToolCommandLine& command,
                  const std::function<int(const ToolCommandLine&)>& run);

// The implied OUT of command.inPath: "-" for standard input, else IN's path
// (or, with -d, DIR and IN's file name) with its extension replaced by
// `extension` (".wav"), or given it where it has none.
NativePath impliedOut(const ToolCommandLine& command,
                      const NativePath& extension);

// True, after saying so, when `outPath` is an implied OUT that exists and
// --force was not given: it is not replaced.
bool impliedOutIsTaken(const ToolDescription& tool,
                       const ToolCommandLine& command,
                       const NativePath& outPath, Reporter& reporter,
                       FileSystem& files);

// Whether OUT is to be written as a new file, never replacing one (an
// implied OUT without --force; see FileSystem::beginNewFile()).
inline bool writesNewFile(const ToolCommandLine& command) {
  return command.outImplied && !command.force;
}

// Answers --help, --version and a wrong command line and returns the exit
// code; nothing for a command line to run.
std::optional<int> answerWithoutRunning(const ToolDescription& tool,
                                        const ToolCommandLine& command,
                                        Reporter& reporter, FileSystem& files);

// True for "-", a standard stream.
bool isStandardStream(const NativePath& path);

// The path as messages show it, in UTF-8.
std::string pathUtf8(const NativePath& path);

// The path in double quotes, in UTF-8.
std::string quoted(const NativePath& path);

// "standard output" for "-", else the quoted path.
std::string outName(const NativePath& outPath);

// One error line: "PROGRAM: " and `utf8`, in the tool's error colour.
void printToolError(const ToolDescription& tool, Reporter& reporter,
                    const std::string& utf8);

// Where the reading of IN drops much of its text (tune/tune_text.h), one
// warning "PROGRAM: warning: NAME: ..." in dark red, NAME being the quoted
// path or "standard input".
void warnOfDroppedText(const ToolDescription& tool, const NativePath& inPath,
                       const TuneTextReading& reading, Reporter& reporter);

// True when OUT is IN by whatever name (the same path, a link, a hard link,
// /dev/fd/N, or standard output redirected into it): writing it would
// destroy IN. Says so. `inIdentity` is IN's open file's, or for IN "-" that
// of the file standard input is redirected from; without it (or without
// OUT's) nothing is refused.
bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const std::optional<FileIdentity>& inIdentity,
                   Reporter& reporter, FileSystem& files);

// The same for OUT `outPath` in place of command.outPath.
bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const NativePath& outPath,
                   const std::optional<FileIdentity>& inIdentity,
                   Reporter& reporter, FileSystem& files);

}  // namespace warblet

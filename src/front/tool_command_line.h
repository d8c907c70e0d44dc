// The command line that warblet-wav and warblet-convert share, and the body
// of their mains (runToolMain): options
// first or anywhere, "--" ends them, "-" alone is an operand and names a
// standard stream; --help and --version answer on standard output; a wrong
// command line is one error line, a hint to try --help and exit code 2.
// Exactly two operands: IN (the tune) and OUT. -q or --quiet keeps every
// message but the errors back (see QuietConsole, status/tool_consoles.h).
//
// Arguments arrive as NativePath, the system's own form of what the user
// typed (the bytes of argv on POSIX, UTF-16 from the system's command line
// on Windows), so that an operand reaches the file system unchanged. Options
// are matched on the argument's text (UTF-8), and every message shows a path
// by displayTextOfPath().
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
#include "tune/tune_reading.h"
#include "tune/tune_text.h"

namespace warblet {

inline constexpr int kToolExitSuccess = 0;
inline constexpr int kToolExitFailure = 1;
inline constexpr int kToolExitUsage = 2;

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
// one line "PROGRAM: not enough memory for this tune" and kToolExitFailure.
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
};

enum class ToolRequest { kRun, kHelp, kVersion, kUsageError };

struct ToolCommandLine {
  ToolRequest request = ToolRequest::kRun;
  NativePath inPath;
  NativePath outPath;
  TuneReading reading;
  bool strict = false;
  TuneNotation to = TuneNotation::kByForm;  // --to; by form: not IN's
  bool pitchBend = false;
  bool quiet = false;   // -q, --quiet: only errors among the messages
  std::string problem;  // for kUsageError
};

ToolCommandLine parseToolArguments(const ToolDescription& tool,
                                   const std::vector<NativePath>& arguments);

// Answers --help, --version and a wrong command line and returns the exit
// code; nothing for a command line to run.
std::optional<int> answerWithoutRunning(const ToolDescription& tool,
                                        const ToolCommandLine& command,
                                        StatusConsole& messages,
                                        FileSystem& files);

// True for "-", a standard stream.
bool isStandardStream(const NativePath& path);

// The path as messages show it, in UTF-8.
std::string pathUtf8(const NativePath& path);

// The path in double quotes, in UTF-8.
std::string quoted(const NativePath& path);

// "standard output" for "-", else the quoted path.
std::string outName(const NativePath& outPath);

// One error line: "PROGRAM: " and `utf8`, in the tool's error colour.
void printToolError(const ToolDescription& tool, StatusConsole& messages,
                    const std::string& utf8);

// Where the reading of IN drops much of its text (tune/tune_text.h), one
// line "PROGRAM: warning: NAME: ..." in dark red, NAME being the quoted path
// or "standard input".
void warnOfDroppedText(const ToolDescription& tool, const NativePath& inPath,
                       const TuneTextReading& reading, StatusConsole& messages);

// True when OUT is IN by whatever name (the same path, a link, a hard link,
// /dev/fd/N, or standard output redirected into it): writing it would
// destroy IN. Says so. `inIdentity` is IN's open file's, or for IN "-" that
// of the file standard input is redirected from; without it (or without
// OUT's) nothing is refused.
bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const std::optional<FileIdentity>& inIdentity,
                   StatusConsole& messages, FileSystem& files);

}  // namespace warblet

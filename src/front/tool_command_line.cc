/*
 * Turns a tool's arguments into a ToolCommandLine and carries out what needs no tune: help,
 * version and usage errors. parseToolArguments() prints nothing; it records the request or the
 * problem, and answerWithoutRunning() then prints the answer and picks the exit code, or returns
 * nothing so that the tool goes on to run. Other functions serve that run: they word its messages,
 * with paths shown as UTF-8, and refuse an OUT that is also IN. What differs between the tools
 * comes in through ToolDescription.
 */
#include "front/tool_command_line.h"

#include <new>

#include "status/status.h"

namespace warblet {
namespace {

constexpr char kStandardStreamName[] = "-";

// Starts from a fresh command, so options and operands read before the mistake are dropped.
ToolCommandLine usageError(std::string problem) {
  ToolCommandLine command;
  command.request = ToolRequest::kUsageError;
  command.problem = std::move(problem);
  return command;
}

ToolCommandLine answer(ToolRequest request) {
  ToolCommandLine command;
  command.request = request;
  return command;
}

void printLine(StatusConsole& console, const std::string& utf8,
               int32_t colour) {
  printStatus(console, textFromUtf8(utf8), 1, colour);
}

// Takes "--to NOTATION" and "--to=NOTATION"; false when the argument is
// neither, true with `problem` set when its value is missing or wrong.
bool takeTargetOption(const std::vector<std::string>& arguments, size_t& index,
                      TuneNotation& to, std::string& problem) {
  const std::string& argument = arguments[index];
  std::string value;
  if (argument == "--to") {
    // The name came last, so there is no value to take. Returning true still claims the argument,
    // which keeps the caller from reporting it as an unknown option.
    if (index + 1 == arguments.size()) {
      problem = "option '--to' needs a value";
      return true;
    }
    // Moves the caller's index onto the value, so that its loop steps past both: for "--to midi IN
    // OUT" the index goes from 0 to 1 and the next argument looked at is IN.
    value = arguments[++index];
  } else if (argument.rfind("--to=", 0) == 0) {
    value = argument.substr(5);
  } else {
    return false;
  }
  if (!parseTuneNotation(value, to)) {
    problem = "--to takes warblet, rtttl or midi, not '" + value + "'";
  }
  return true;
}

bool writeText(FileSystem& files, std::string_view text) {
  return files
      .writeStandardOutput(reinterpret_cast<const uint8_t*>(text.data()),
                           text.size())
      .ok();
}

}  // namespace

ToolCommandLine parseToolArguments(const ToolDescription& tool,
                                   const std::vector<NativePath>& arguments) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size());
  for (const NativePath& argument : arguments) {
    texts.push_back(pathUtf8(argument));
  }
  ToolCommandLine command;
  // Positions rather than texts, so that one index reaches both the UTF-8 form for messages and
  // the untouched NativePath for the file system.
  std::vector<size_t> operands;
  bool optionsEnded = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // Comes before the option tests, so that after "--" even "--help" is an operand.
    if (optionsEnded || text == kStandardStreamName || text.empty() ||
        text[0] != '-') {
      operands.push_back(i);
    } else if (text == "--") {
      optionsEnded = true;
    } else if (text == "-h" || text == "--help") {
      // Answers at once and leaves later arguments unread: "--help --bogus" shows the help, while
      // "--bogus --help" is a usage error.
      return answer(ToolRequest::kHelp);
    } else if (text == "--version") {
      return answer(ToolRequest::kVersion);
    } else if (text == "-q" || text == "--quiet") {
      command.quiet = true;
    } else if (tool.takesStrict && text == "--strict") {
      command.strict = true;
    } else if (tool.takesTarget && text == "--pitch-bend") {
      command.pitchBend = true;
    } else if (std::string problem;
               tool.takesTarget &&
               takeTargetOption(texts, i, command.to, problem)) {
      if (!problem.empty()) return usageError(problem);
    } else if (std::string problem;
               takeTuneReadingOption(texts, i, command.reading, problem)) {
      if (!problem.empty()) return usageError(problem);
    } else {
      return usageError("unknown option '" + text + "'");
    }
  }
  // Waits for the end of the loop because --to may follow --pitch-bend. Without --to the target is
  // still kByForm, so --pitch-bend alone is refused too.
  if (command.pitchBend && command.to != TuneNotation::kMidi) {
    return usageError("--pitch-bend bends the notes of --to midi only");
  }
  if (operands.size() < 2) return usageError(std::string(tool.operands));
  if (operands.size() > 2) {
    return usageError("unexpected argument '" + texts[operands[2]] + "'");
  }
  command.inPath = arguments[operands[0]];
  command.outPath = arguments[operands[1]];
  return command;
}

std::optional<int> answerWithoutRunning(const ToolDescription& tool,
                                        const ToolCommandLine& command,
                                        StatusConsole& messages,
                                        FileSystem& files) {
  switch (command.request) {
    case ToolRequest::kHelp:
      // Help is the output asked for, not a message, so a failed write of it has to show in the
      // exit code.
      return writeText(files, tool.help) ? kToolExitSuccess : kToolExitFailure;
    case ToolRequest::kVersion:
      return writeText(files, tool.version) ? kToolExitSuccess
                                            : kToolExitFailure;
    case ToolRequest::kUsageError:
      printToolError(tool, messages, command.problem);
      printLine(messages,
                "Try '" + std::string(tool.program) +
                    " --help' for more information.",
                kColourDefault);
      return kToolExitUsage;
    case ToolRequest::kRun:
      break;
  }
  return std::nullopt;
}

bool isStandardStream(const NativePath& path) {
  // Compares the native form, whose characters are wide on Windows, hence the cast. "./-" has
  // three characters and so stays a file name.
  return path.native().size() == 1 &&
         path.native()[0] ==
             static_cast<NativePath::value_type>(kStandardStreamName[0]);
}

std::string pathUtf8(const NativePath& path) {
  return utf8FromText(displayTextOfPath(path));
}

std::string quoted(const NativePath& path) {
  // Appended, not concatenated: GCC 12 warns falsely (-Wrestrict) on
  // a literal + std::string when optimising.
  std::string text(1, '"');
  text += pathUtf8(path);
  text += '"';
  return text;
}

std::string outName(const NativePath& outPath) {
  return isStandardStream(outPath) ? std::string("standard output")
                                   : quoted(outPath);
}

void printToolError(const ToolDescription& tool, StatusConsole& messages,
                    const std::string& utf8) {
  printLine(messages, std::string(tool.program) + ": " + utf8,
            tool.errorColour);
}

void warnOfDroppedText(const ToolDescription& tool, const NativePath& inPath,
                       const TuneTextReading& reading,
                       StatusConsole& messages) {
  const std::optional<std::string> dropped = describeDroppedText(reading);
  if (!dropped) return;
  const std::string in =
      isStandardStream(inPath) ? std::string("standard input") : quoted(inPath);
  printLine(messages,
            std::string(tool.program) + ": warning: " + in + ": " + *dropped,
            kColourDarkRed);
}

bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const std::optional<FileIdentity>& inIdentity,
                   StatusConsole& messages, FileSystem& files) {
  if (!inIdentity) return false;
  // Standard output has no path to look up, so its identity comes from whatever it is already
  // directed to.
  const std::optional<FileIdentity> outIdentity =
      isStandardStream(command.outPath) ? files.standardOutputIdentity()
                                        : files.identityOf(command.outPath);
  if (!outIdentity || !mayBeTheSameFile(*outIdentity, *inIdentity)) {
    return false;
  }
  // Only a path is quoted. For IN tune.txt and OUT link.txt, a link to it, the line reads:
  // warblet-wav: cannot write "link.txt": it is the tune "tune.txt" itself.
  const std::string in = isStandardStream(command.inPath)
                             ? std::string("on standard input")
                             : quoted(command.inPath);
  printToolError(tool, messages,
                 "cannot write " + outName(command.outPath) + ": it is " +
                     std::string(tool.inNoun) + " " + in + " itself");
  return true;
}

int runToolMain(std::string_view program,
                const std::vector<NativePath>& arguments, ToolDevices devices,
                const ToolRun& run) {
  // Handles only running out of memory; other exceptions from `run` pass on to the caller.
  try {
    return run(arguments, devices);
  } catch (const std::bad_alloc&) {
    devices.messages.emitLine(textFromUtf8(
        std::string(program) + ": not enough memory for this tune"));
    return kToolExitFailure;
  }
}

}  // namespace warblet

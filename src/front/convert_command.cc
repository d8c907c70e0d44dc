#include "front/convert_command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "status/status.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_writer.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

constexpr char kProgram[] = "warblet-convert";
constexpr char kStandardStream[] = "-";

constexpr std::string_view kHelp =
    "Usage: warblet-convert [OPTION]... IN OUT\n"
    "Converts a ringtone between RTTTL (name:d=4,o=6,b=63:8e,8e,p,...) and\n"
    "Warblet's notation (TEMPO=120 4C2 8D2 ...): IN is read in the one its\n"
    "form shows and OUT is written in the other. IN \"-\" is standard input,\n"
    "OUT \"-\" standard output. Every place where the output cannot say\n"
    "exactly what IN says is reported on standard error as\n"
    "IN:LINE:COLUMN: 'TOKEN': wrote '...' instead (why).\n"
    "\n"
    "      --from NOTATION    read IN as rtttl or as warblet, whatever its\n"
    "                         form\n"
    "      --strict           treat every approximation as an error\n"
    "      --octave-offset N  add N (-4 to 4) to every RTTTL octave read and\n"
    "                         take it from every octave written; RTTTL\n"
    "                         octave 4 + N holds A = 440 Hz (-1 for texts\n"
    "                         that put it in octave 5)\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when OUT was written, 1 when IN could not be read or\n"
    "converted (or, with --strict, only approximately) or OUT could not be\n"
    "written, 2 when the command line was wrong. OUT is replaced whole or\n"
    "not at all, and never when it is IN itself.\n";

constexpr std::string_view kVersion = "warblet-convert " WARBLET_VERSION "\n";

enum class Request { kRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Request request = Request::kRun;
  std::string inPath;
  std::string outPath;
  TuneReading reading;
  bool strict = false;
  std::string problem;  // for kUsageError
};

CommandLine usageError(std::string problem) {
  CommandLine command;
  command.request = Request::kUsageError;
  command.problem = std::move(problem);
  return command;
}

CommandLine parseArguments(const std::vector<std::string>& arguments) {
  CommandLine command;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == kStandardStream || argument.empty() ||
        argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      command.request = Request::kHelp;
      return command;
    } else if (argument == "--version") {
      command.request = Request::kVersion;
      return command;
    } else if (argument == "--strict") {
      command.strict = true;
    } else if (std::string problem;
               takeTuneReadingOption(arguments, i, command.reading, problem)) {
      if (!problem.empty()) return usageError(problem);
    } else {
      return usageError("unknown option '" + argument + "'");
    }
  }
  if (operands.size() < 2) return usageError("an IN and an OUT are needed");
  if (operands.size() > 2) {
    return usageError("unexpected argument '" + operands[2] + "'");
  }
  command.inPath = operands[0];
  command.outPath = operands[1];
  return command;
}

void printLine(StatusConsole& console, TextView text) {
  printStatus(console, text, 1, kColourDefault);
}

void printError(StatusConsole& console, const std::string& utf8) {
  printLine(console, textFromUtf8(std::string(kProgram) + ": " + utf8));
}

bool writeText(FileSystem& files, std::string_view text) {
  return files.writeStandardOutput(
      reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string displayName(const std::string& path) {
  return path == kStandardStream ? "standard input" : path;
}

// The whole of IN, and what it is where the system can tell.
struct Input {
  std::string bytes;
  std::optional<FileIdentity> identity;
};

// The whole of IN: standard input, or the regular file it names.
std::optional<Input> readInput(ConvertCommandDevices& devices,
                               const std::string& path) {
  std::string bytes;
  if (path == kStandardStream) {
    if (devices.files.readStandardInput(bytes)) {
      return Input{std::move(bytes), std::nullopt};
    }
    printError(devices.messages,
               "cannot read standard input: " + devices.files.failureReason());
    return std::nullopt;
  }
  if (!devices.files.fileSize(path)) {
    printError(devices.messages,
               "cannot read " + quoted(path) + ": not a regular file");
    return std::nullopt;
  }
  std::unique_ptr<TuneFile> file = devices.files.openForReading(path);
  if (!file) {
    printError(devices.messages, "cannot open " + quoted(path) + ": " +
                                     devices.files.failureReason());
    return std::nullopt;
  }
  uint8_t chunk[65536];
  while (true) {
    const std::optional<size_t> got = file->read(chunk, sizeof chunk);
    if (!got) {
      printError(devices.messages,
                 "cannot read " + quoted(path) + ": " + file->failureReason());
      return std::nullopt;
    }
    if (*got == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), *got);
  }
  Input input{std::move(bytes), file->identity()};
  file->close();
  return input;
}

// True when OUT is IN itself by whatever name (the same path, a link, a hard
// link, /dev/fd/N, or standard output redirected into it): the conversion
// would take the place of its own source. Says so.
bool outIsTheInput(ConvertCommandDevices& devices, const CommandLine& command,
                   const Input& input) {
  if (!input.identity) return false;
  const std::optional<FileIdentity> outIdentity =
      command.outPath == kStandardStream
          ? devices.files.standardOutputIdentity()
          : devices.files.identityOf(command.outPath);
  if (!outIdentity || *outIdentity != *input.identity) return false;
  printError(
      devices.messages,
      "cannot write " +
          (command.outPath == kStandardStream ? std::string("standard output")
                                              : quoted(command.outPath)) +
          ": it is IN " + quoted(command.inPath) + " itself");
  return true;
}

// A path's last component without its extension, for the RTTTL name.
std::string stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string tuneName(const CommandLine& command) {
  if (command.inPath != kStandardStream) return rtttlName(stem(command.inPath));
  if (command.outPath != kStandardStream) {
    return rtttlName(stem(command.outPath));
  }
  return rtttlName("");
}

bool writeOutput(ConvertCommandDevices& devices, const std::string& path,
                 const std::string& text) {
  const bool toStandardOutput = path == kStandardStream;
  std::unique_ptr<ReplacementFile> out =
      toStandardOutput ? devices.files.beginStandardOutput()
                       : devices.files.beginReplacement(path);
  const bool written =
      out != nullptr &&
      out->write(reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
      out->commit();
  if (!written) {
    printError(
        devices.messages,
        "cannot write " +
            (toStandardOutput ? std::string("standard output") : quoted(path)) +
            ": " +
            (out != nullptr ? out->failureReason()
                            : devices.files.failureReason()));
  }
  return written;
}

int convert(ConvertCommandDevices& devices, const CommandLine& command) {
  const std::optional<Input> input = readInput(devices, command.inPath);
  if (!input) return kConvertExitFailure;
  if (outIsTheInput(devices, command, *input)) return kConvertExitFailure;
  const Text source =
      decodeTuneBytes(reinterpret_cast<const uint8_t*>(input->bytes.data()),
                      input->bytes.size());
  const Text prefix = textFromUtf8(displayName(command.inPath) + ":");
  StatusConsole& messages = devices.messages;
  const ApproximationSink report = [&](const Approximation& approximation) {
    printLine(messages, prefix + describeApproximation(approximation));
  };
  const bool fromRtttl =
      command.reading.from == TuneNotation::kRtttl ||
      (command.reading.from == TuneNotation::kByForm && looksLikeRtttl(source));
  const ConvertedTune converted =
      fromRtttl
          ? convertRtttlToWarblet(source, command.reading.octaveOffset, report)
          : convertWarbletToRtttl(source, tuneName(command),
                                  command.reading.octaveOffset, devices.random,
                                  report);
  if (!converted.converted) {
    printLine(messages, prefix + describeProblem(converted.problem));
    printError(messages, "nothing written");
    return kConvertExitFailure;
  }
  if (command.strict && converted.approximations > 0) {
    printError(messages,
               std::to_string(converted.approximations) +
                   (converted.approximations == 1 ? " approximation"
                                                  : " approximations") +
                   " and --strict: nothing written");
    return kConvertExitFailure;
  }
  return writeOutput(devices, command.outPath, converted.text)
             ? kConvertExitSuccess
             : kConvertExitFailure;
}

}  // namespace

int runConvertCommand(const std::vector<std::string>& arguments,
                      ConvertCommandDevices& devices) {
  const CommandLine command = parseArguments(arguments);
  switch (command.request) {
    case Request::kHelp:
      return writeText(devices.files, kHelp) ? kConvertExitSuccess
                                             : kConvertExitFailure;
    case Request::kVersion:
      return writeText(devices.files, kVersion) ? kConvertExitSuccess
                                                : kConvertExitFailure;
    case Request::kUsageError:
      printError(devices.messages, command.problem);
      printLine(devices.messages,
                textFromUtf8(std::string("Try '") + kProgram +
                             " --help' for more information."));
      return kConvertExitUsage;
    case Request::kRun:
      break;
  }
  return convert(devices, command);
}

}  // namespace warblet

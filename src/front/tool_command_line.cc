/*
 * Turns a tool's arguments into a ToolCommandLine and supplies the checks and messages that
 * surround its run. The parsing loop offers each argument to option takers that share one index,
 * which they move on when the value is a separate argument, and one `problem` text, which is empty
 * as long as all is well. Operands are sorted into INs and OUT only after the loop, since -d and
 * --check change their meaning. A parsed command is either answered at once or run for each IN
 * through commandForInput, whose inPath the later steps rely on.
 */
#include "front/tool_command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "status/status.h"
#include "tune/rtttl_reader.h"

namespace warblet {
namespace {

// Must stay one character long: isStandardStream compares a path of length one with its first
// character only.
constexpr char kStandardStreamName[] = "-";

// Starts from a fresh command, so whatever options were read before the mistake are dropped.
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

void printLine(Reporter& reporter, Severity severity, const std::string& utf8,
               ConsoleColour colour) {
  reporter.print(severity, colour, textFromUtf8(utf8));
}

// "rtttl", "warblet" or "midi", in any letter case.
bool parseTuneNotation(const std::string& text, TuneNotation& notation) {
  // Folds only A to Z, by hand, so the result does not depend on the locale: "MIDI" becomes
  // "midi".
  std::string lower;
  for (const char c : text) {
    lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower == "rtttl") {
    notation = TuneNotation::kRtttl;
  } else if (lower == "warblet") {
    notation = TuneNotation::kWarblet;
  } else if (lower == "midi") {
    notation = TuneNotation::kMidi;
  } else {
    // `notation` keeps its earlier value here; the callers make the error text.
    return false;
  }
  return true;
}

// Takes "--to NOTATION" and "--to=NOTATION"; false when the argument is
// neither, true with `problem` set when its value is missing or wrong.
bool takeTargetOption(const std::vector<std::string>& arguments, size_t& index,
                      TuneNotation& to, std::string& problem) {
  const std::string& argument = arguments[index];
  std::string value;
  if (argument == "--to") {
    if (index + 1 == arguments.size()) {
      // Still returns true, since the option was recognised; false would send the caller on to
      // report it as unknown.
      problem = "option '--to' needs a value";
      return true;
    }
    // Moves the caller's index onto the value, so that the loop does not read it again as an
    // operand. The value is taken even when it starts with '-'.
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

// Takes "NAME VALUE" and "NAME=VALUE" (for a short NAME "-d" only the
// first); false when the argument is neither, true with `problem` set when
// the value is missing.
bool takeValue(const std::vector<std::string>& arguments, size_t& index,
               std::string_view name, std::string& value,
               std::string& problem) {
  const std::string& argument = arguments[index];
  if (argument == name) {
    if (index + 1 == arguments.size()) {
      problem = "option '" + argument + "' needs a value";
      return true;
    }
    value = arguments[++index];
    return true;
  }
  // The length test on `name` keeps "-d=x" out of this form. The argument must be longer than the
  // name before the character behind it is read, and that character must be '=', so "--tracks"
  // does not pass for "--track". With "--track=3" the '=' is at index 7 and the value is "3".
  if (name.size() > 2 && argument.size() > name.size() &&
      argument.compare(0, name.size(), name) == 0 &&
      argument[name.size()] == '=') {
    value = argument.substr(name.size() + 1);
    return true;
  }
  return false;
}

// A whole number from `lowest` to `highest`, digits only.
bool parseWhole(const std::string& text, int32_t lowest, int32_t highest,
                int32_t& number) {
  // Nine digits reach 999999999 at most, which fits int32_t, so the sum below cannot overflow.
  // Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return false;
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return false;
  // Written only once every check has passed, so callers can hand in a field that holds a default.
  number = value;
  return true;
}

// A whole number from kLowestOctaveOffset to kHighestOctaveOffset, with an
// optional sign.
bool parseOctaveOffset(const std::string& text, int32_t& offset) {
  size_t position = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    ++position;
  }
  // Exactly one digit must follow the sign. The length test comes first because it also turns away
  // "" and "-", where text[position] would not be a character of the value. "-3" gives -3, while
  // "10" is refused.
  if (position + 1 != text.size() || text[position] < '0' ||
      text[position] > '9') {
    return false;
  }
  const int32_t value = (text[position] - '0') * (negative ? -1 : 1);
  if (value < kLowestOctaveOffset || value > kHighestOctaveOffset) {
    return false;
  }
  offset = value;
  return true;
}

// A MIDI track or channel: a whole number from 1 to `highest`, in at most
// five decimal digits.
bool parseCount(const std::string& text, int32_t highest, int32_t& count) {
  // Counts characters, not value: "00016" is 16, but "000016" is refused.
  if (text.size() > 5) return false;
  return parseWhole(text, 1, highest, count);
}

// Takes the options of the tune's reading ("--from NOTATION",
// "--octave-offset N", "--track N", "--channel N" and "--tune N|NAME"); false
// when the argument is none of them, true with `problem` set when its value
// is missing or wrong.
bool takeReadingOption(const std::vector<std::string>& arguments, size_t& index,
                       TuneReading& reading, std::string& problem) {
  std::string value;
  if (takeValue(arguments, index, "--from", value, problem)) {
    // takeValue also returns true when the value is missing, so `problem` is looked at first;
    // parsing the empty value would replace that message with a misleading one. The options below
    // follow the same pattern.
    if (problem.empty() && !parseTuneNotation(value, reading.from)) {
      problem = "--from takes rtttl, warblet or midi, not '" + value + "'";
    }
    return true;
  }
  if (takeValue(arguments, index, "--octave-offset", value, problem)) {
    if (problem.empty() && !parseOctaveOffset(value, reading.octaveOffset)) {
      problem = "--octave-offset takes a whole number from -4 to 4, not '" +
                value + "'";
    }
    return true;
  }
  // Each entry holds an option, its highest value and a pointer to the field it fills, so one body
  // serves both.
  for (const auto& [name, highest, count] :
       {std::tuple{"--track", 65535, &reading.midiTrack},
        {"--channel", 16, &reading.midiChannel}}) {
    if (takeValue(arguments, index, name, value, problem)) {
      if (problem.empty() && !parseCount(value, highest, *count)) {
        problem = std::string(name) + " takes a whole number from 1 to " +
                  std::to_string(highest) + ", not '" + value + "'";
      }
      return true;
    }
  }
  if (takeValue(arguments, index, "--tune", value, problem)) {
    if (!problem.empty()) return true;
    if (value.empty()) problem = "--tune takes a number or a name";
    // Kept as text; whether it is a number or a name is not decided here. An empty value is stored
    // too, but its problem makes the parser discard the command.
    reading.tune = value;
    return true;
  }
  return false;
}

// Takes warblet-wav's sound options; false when the argument is none of
// them, true with `problem` set when its value is missing or wrong.
bool takeSoundOption(const std::vector<std::string>& arguments, size_t& index,
                     SoundRequest& sound, std::string& problem) {
  std::string value;
  if (takeValue(arguments, index, "--volume", value, problem)) {
    if (!problem.empty()) return true;
    const std::optional<double> factor = parseVolume(value);
    // An empty result stands for every refused form, and volumeFactor then keeps its value.
    if (!factor) {
      problem =
          "--volume takes decibels (-6dB, +3dB) or a percentage "
          "(50%, 200%) of the usual level, not '" +
          value + "'";
    } else {
      sound.volumeFactor = *factor;
    }
    return true;
  }
  if (takeValue(arguments, index, "--repeat", value, problem)) {
    if (problem.empty() && !parseWhole(value, 1, kMostRepeats, sound.repeat)) {
      problem = "--repeat takes a whole number from 1 to " +
                std::to_string(kMostRepeats) + ", not '" + value + "'";
    }
    return true;
  }
  if (takeValue(arguments, index, "--bits", value, problem)) {
    if (problem.empty() && value != "8" && value != "16") {
      problem = "--bits takes 8 or 16, not '" + value + "'";
    } else if (problem.empty()) {
      // The second look at `problem` matters: with a missing value the first condition is false
      // too, and without it the sample size would be set to 16.
      sound.bitsPerSample = value == "8" ? 8 : 16;
    }
    return true;
  }
  if (takeValue(arguments, index, "--rate", value, problem)) {
    if (problem.empty() && !parseWhole(value, kLowestSampleRate,
                                       kHighestSampleRate, sound.sampleRate)) {
      problem = "--rate takes samples per second from " +
                std::to_string(kLowestSampleRate) + " to " +
                std::to_string(kHighestSampleRate) + ", not '" + value + "'";
    }
    return true;
  }
  return false;
}

// Sorts the operands into INs and an OUT by the rules atop the header; a
// problem for the usage error, else empty.
std::string placeOperands(const ToolDescription& tool,
                          const std::vector<NativePath>& operands,
                          ToolCommandLine& command) {
  // The tool's own text serves as the problem, so it must not be empty: the parser would take that
  // for success and go on without an IN.
  if (operands.empty()) return std::string(tool.operands);
  // Only two operands without --check and -d mean IN OUT. "a.txt b.txt" reads the first and writes
  // the second, whereas "-d out a.txt b.txt" reads both, as do three or more operands.
  const bool allIn = command.check || command.outFolder || operands.size() != 2;
  if (allIn) {
    command.inPaths = operands;
    command.outImplied = !command.check;
  } else {
    command.inPaths = {operands[0]};
    command.outPath = operands[1];
  }
  size_t standardInputs = 0;
  // Counts the INs alone, so "- -" is accepted: it reads standard input and writes standard
  // output.
  for (const NativePath& in : command.inPaths) {
    if (isStandardStream(in)) ++standardInputs;
  }
  if (standardInputs > 1) return "standard input (\"-\") can be read once only";
  if (standardInputs > 0 && command.outFolder) {
    return "-d names a folder for OUTs named after their TUNE; standard "
           "input (\"-\") has no name";
  }
  if (command.check && (command.outFolder || command.force)) {
    return "--check writes nothing: -d and --force do not go with it";
  }
  // There is at least one IN here, as an empty operand list returned above. commandForInput sets
  // inPath anew for each run.
  command.inPath = command.inPaths[0];
  return "";
}

bool writeText(FileSystem& files, std::string_view text) {
  return files
      .writeStandardOutput(reinterpret_cast<const uint8_t*>(text.data()),
                           text.size())
      .ok();
}

}  // namespace

// The first --help, --version or mistake ends the parsing, so "--help --bogus" gives the help and
// "--bogus --help" an error. Checks that involve several options wait until the loop is done,
// because options may come in any order.
ToolCommandLine parseToolArguments(const ToolDescription& tool,
                                   const std::vector<NativePath>& arguments) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size());
  for (const NativePath& argument : arguments) {
    // texts[i] and arguments[i] stay the same argument in two forms: the first is matched, the
    // second is kept for the file system.
    texts.push_back(pathUtf8(argument));
  }
  ToolCommandLine command;
  std::vector<NativePath> operands;
  bool optionsEnded = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // Fresh for each argument, so a taker finds `problem` empty and anything in it afterwards is
    // its own.
    std::string problem;
    std::string folder;
    if (optionsEnded || text == kStandardStreamName || text.empty() ||
        text[0] != '-') {
      // "-" and an empty argument are operands as well, and the empty test guards text[0]. After
      // "--" everything lands here, so "-- -q" names a file "-q".
      operands.push_back(arguments[i]);
    } else if (text == "--") {
      optionsEnded = true;
    } else if (text == "-h" || text == "--help") {
      return answer(ToolRequest::kHelp);
    } else if (text == "--version") {
      return answer(ToolRequest::kVersion);
    } else if (text == "-q" || text == "--quiet") {
      command.quiet = true;
    } else if (text == "-f" || text == "--force") {
      command.force = true;
    } else if (tool.takesCheck && text == "--check") {
      // For a tool without this option the condition fails and the argument falls through to the
      // unknown option error, as with the other options tied to the description.
      command.check = true;
    } else if (tool.takesStrict && text == "--strict") {
      command.strict = true;
    } else if (tool.takesTarget && text == "--pitch-bend") {
      command.pitchBend = true;
    } else if (tool.takesTarget && text == "--list") {
      command.list = true;
    } else if (takeValue(texts, i, "-d", folder, problem) ||
               takeValue(texts, i, "--directory", folder, problem)) {
      if (!problem.empty()) return usageError(problem);
      if (folder.empty()) return usageError("-d needs a folder");
      // The folder's own form: the whole argument, or what follows '='.
      const NativePath::string_type& native = arguments[i].native();
      // After "-d out" the index has moved to "out", which equals `folder`, and the whole argument
      // is taken. After "--directory=a=b" it still stands on the option, and cutting behind the
      // first '=' leaves "a=b".
      command.outFolder = texts[i] == folder
                              ? arguments[i]
                              : NativePath(native.substr(native.find('=') + 1));
    } else if ((tool.takesSound &&
                takeSoundOption(texts, i, command.sound, problem)) ||
               (tool.takesTarget &&
                takeTargetOption(texts, i, command.to, problem)) ||
               takeReadingOption(texts, i, command.reading, problem)) {
      // The takers are tried in turn and the first to return true ends the chain, so an option's
      // value is consumed once only.
      if (!problem.empty()) return usageError(problem);
    } else {
      return usageError("unknown option '" + text + "'");
    }
  }
  // Checked after the loop, since --to may follow --pitch-bend.
  if (command.pitchBend && command.to != TuneNotation::kMidi) {
    return usageError("--pitch-bend bends the notes of --to midi only");
  }
  const std::string problem = placeOperands(tool, operands, command);
  if (!problem.empty()) return usageError(problem);
  return command;
}

// Strips the unit, checks the characters that are left and only then converts. "-6dB" gives
// 10^(-6/20), about 0.501, and "50%" gives 0.5.
std::optional<double> parseVolume(const std::string& text) {
  constexpr double kMostFactor = 1000.0;
  std::string number = text;
  bool decibels = false;
  // A bare "dB" is too short for this branch and does not end in '%', so it is refused below.
  if (number.size() > 2 && (number.compare(number.size() - 2, 2, "dB") == 0 ||
                            number.compare(number.size() - 2, 2, "db") == 0)) {
    decibels = true;
    number.resize(number.size() - 2);
  } else if (!number.empty() && number.back() == '%') {
    number.pop_back();
  } else {
    return std::nullopt;
  }
  // Digits, one point at most, and a sign for decibels only.
  size_t start = 0;
  if (decibels && !number.empty() && (number[0] == '-' || number[0] == '+')) {
    start = 1;
  }
  bool digit = false;
  bool point = false;
  // This check is stricter than strtod, which would also accept exponents, hexadecimal, "inf" and
  // leading spaces, or stop quietly at the first odd character.
  for (size_t i = start; i < number.size(); ++i) {
    if (number[i] >= '0' && number[i] <= '9') {
      digit = true;
    } else if (number[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Turns away values without a digit, such as "%", "." or "-dB", and more than 12 characters
  // after the sign.
  if (!digit || number.size() - start > 12) return std::nullopt;
  const double value = std::strtod(number.c_str(), nullptr);
  const double factor = decibels ? std::pow(10.0, value / 20.0) : value / 100.0;
  // Needed for decibels too: "-9999dB" underflows to 0, and a huge gain becomes infinity, which
  // exceeds the limit. The negated comparison would refuse a NaN as well.
  if (!(factor > 0.0) || factor > kMostFactor) return std::nullopt;
  return factor;
}

// Works on a copy, so the runs do not affect one another; an index outside inPaths throws from
// at().
ToolCommandLine commandForInput(const ToolCommandLine& command, size_t index) {
  ToolCommandLine one = command;
  one.inPath = command.inPaths.at(index);
  // For a named IN with an implied OUT, outPath stays empty, as the extension is not known here;
  // impliedOut makes that path.
  if (command.outImplied && isStandardStream(one.inPath)) {
    one.outPath = NativePath(kStandardStreamName);
  }
  return one;
}

int runEveryInput(const ToolCommandLine& command,
                  const std::function<int(const ToolCommandLine&)>& run) {
  bool failed = false;
  for (size_t i = 0; i < command.inPaths.size(); ++i) {
    // Goes on after a failure, and any code other than kExitSuccess, kExitUsage included, ends up
    // as kExitFailure.
    if (run(commandForInput(command, i)) != kExitSuccess) failed = true;
  }
  return failed ? kExitFailure : kExitSuccess;
}

NativePath impliedOut(const ToolCommandLine& command,
                      const NativePath& extension) {
  // Returned before the extension is replaced, which would turn "-" into the name of a file.
  if (isStandardStream(command.inPath)) return command.inPath;
  NativePath out = command.inPath;
  // Replaces the last extension only: "sub/v1.2.txt" becomes "sub/v1.2.wav", and with "-d out"
  // just its file name is kept, giving "out/v1.2.wav".
  out.replace_extension(extension);
  if (command.outFolder) return *command.outFolder / out.filename();
  return out;
}

bool impliedOutIsTaken(const ToolDescription& tool,
                       const ToolCommandLine& command,
                       const NativePath& outPath, Reporter& reporter,
                       FileSystem& files) {
  // The file system is asked last, and only for an implied OUT that may not be replaced; no
  // identity means that no file was found there.
  if (!command.outImplied || command.force || isStandardStream(outPath) ||
      !files.identityOf(outPath)) {
    return false;
  }
  printToolError(tool, reporter,
                 "not replacing " + quoted(outPath) +
                     ", which exists: --force replaces it, or give OUT");
  return true;
}

std::optional<int> answerWithoutRunning(const ToolDescription& tool,
                                        const ToolCommandLine& command,
                                        Reporter& reporter, FileSystem& files) {
  switch (command.request) {
    case ToolRequest::kHelp:
      // Goes to standard output, not through the reporter, and a failed write shows in the exit
      // code.
      return writeText(files, tool.help) ? kExitSuccess : kExitFailure;
    case ToolRequest::kVersion:
      return writeText(files, tool.version) ? kExitSuccess : kExitFailure;
    case ToolRequest::kUsageError:
      printToolError(tool, reporter, command.problem);
      printLine(reporter, Severity::kError,
                "Try '" + std::string(tool.program) +
                    " --help' for more information.",
                kColourDefault);
      return kExitUsage;
    case ToolRequest::kRun:
      break;
  }
  // Reached for kRun alone; the empty result tells the caller to carry on with the tune.
  return std::nullopt;
}

bool isStandardStream(const NativePath& path) {
  // Compares the native form, whose character type differs between platforms, hence the cast.
  // "./-" is longer than one character and so names an ordinary file.
  return path.native().size() == 1 &&
         path.native()[0] ==
             static_cast<NativePath::value_type>(kStandardStreamName[0]);
}

// The parser matches options on this text too, so a change to how paths are displayed also reaches
// option parsing.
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

void printToolError(const ToolDescription& tool, Reporter& reporter,
                    const std::string& utf8) {
  printLine(reporter, Severity::kError, std::string(tool.program) + ": " + utf8,
            static_cast<ConsoleColour>(tool.errorColour));
}

void warnOfDroppedText(const ToolDescription& tool, const NativePath& inPath,
                       const TuneTextReading& reading, Reporter& reporter) {
  const std::optional<std::string> dropped = describeDroppedText(reading);
  // Nothing to describe means no line; the warning itself leaves the exit code alone.
  if (!dropped) return;
  const std::string in =
      isStandardStream(inPath) ? std::string("standard input") : quoted(inPath);
  printLine(reporter, Severity::kWarning,
            std::string(tool.program) + ": warning: " + in + ": " + *dropped,
            kColourDarkRed);
}

bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const std::optional<FileIdentity>& inIdentity,
                   Reporter& reporter, FileSystem& files) {
  // For a named IN with an implied OUT, command.outPath is empty and this form finds nothing to
  // refuse; such callers must pass the path from impliedOut to the other one.
  return outIsTheInput(tool, command, command.outPath, inIdentity, reporter,
                       files);
}

bool outIsTheInput(const ToolDescription& tool, const ToolCommandLine& command,
                   const NativePath& outPath,
                   const std::optional<FileIdentity>& inIdentity,
                   Reporter& reporter, FileSystem& files) {
  if (!inIdentity || outPath.empty()) return false;
  // Compares the files' identities, not their names, so a link to IN is caught. An OUT without an
  // identity, such as a file yet to be created, is let through.
  const std::optional<FileIdentity> outIdentity =
      isStandardStream(outPath) ? files.standardOutputIdentity()
                                : files.identityOf(outPath);
  if (!outIdentity || !mayBeTheSameFile(*outIdentity, *inIdentity)) {
    return false;
  }
  // command.inPath must be the IN of this run, or the message names another file.
  const std::string in = isStandardStream(command.inPath)
                             ? std::string("on standard input")
                             : quoted(command.inPath);
  printToolError(tool, reporter,
                 "cannot write " + outName(outPath) + ": it is " +
                     std::string(tool.inNoun) + " " + in + " itself");
  return true;
}

int runToolMain(std::string_view program,
                const std::vector<NativePath>& arguments, ToolDevices devices,
                const ToolRun& run) {
  // Only running out of memory is handled; other exceptions pass through. `devices` is a copy, but
  // its members are references, so the run and the message below use the caller's console.
  try {
    return run(arguments, devices);
  } catch (const std::bad_alloc&) {
    devices.messages.emitLine(textFromUtf8(
        std::string(program) + ": not enough memory for this tune"));
    return kExitFailure;
  }
}

}  // namespace warblet

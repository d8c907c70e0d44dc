#include "tune/tune_reading.h"

#include <string_view>

#include "status/status.h"
#include "tune/rtttl_reader.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

bool parseTuneNotation(const std::string& text, TuneNotation& notation) {
  std::string lower;
  for (const char c : text) {
    lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower == "rtttl") {
    notation = TuneNotation::kRtttl;
  } else if (lower == "warblet") {
    notation = TuneNotation::kWarblet;
  } else {
    return false;
  }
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

// The value of "--name VALUE" or "--name=VALUE"; nothing when the argument
// is not that option, or (with `missing` set) when its value is missing.
std::optional<std::string> optionValue(
    const std::vector<std::string>& arguments, size_t& index,
    std::string_view name, bool& missing) {
  const std::string& argument = arguments[index];
  if (argument == name) {
    if (index + 1 == arguments.size()) {
      missing = true;
      return std::nullopt;
    }
    return arguments[++index];
  }
  if (argument.size() > name.size() &&
      argument.compare(0, name.size(), name) == 0 &&
      argument[name.size()] == '=') {
    return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

bool takeTuneReadingOption(const std::vector<std::string>& arguments,
                           size_t& index, TuneReading& reading,
                           std::string& problem) {
  bool missing = false;
  if (std::optional<std::string> from =
          optionValue(arguments, index, "--from", missing)) {
    if (!parseTuneNotation(*from, reading.from)) {
      problem = "--from takes rtttl or warblet, not '" + *from + "'";
    }
    return true;
  }
  if (!missing) {
    if (std::optional<std::string> offset =
            optionValue(arguments, index, "--octave-offset", missing)) {
      if (!parseOctaveOffset(*offset, reading.octaveOffset)) {
        problem = "--octave-offset takes a whole number from -4 to 4, not '" +
                  *offset + "'";
      }
      return true;
    }
  }
  if (missing) {
    problem = "option '" + arguments[index] + "' needs a value";
    return true;
  }
  return false;
}

std::optional<size_t> RecordingTuneFile::read(uint8_t* buffer, size_t size) {
  const std::optional<size_t> got = file_.read(buffer, size);
  if (record_ && got) {
    bytes_.append(reinterpret_cast<const char*>(buffer), *got);
  }
  return got;
}

std::optional<Text> tuneTextToPlay(const std::string& bytes, Text loadedText,
                                   const TuneReading& reading,
                                   const std::string& program,
                                   const std::string& sourceName,
                                   StatusConsole& console) {
  if (reading.from == TuneNotation::kWarblet ||
      (reading.from == TuneNotation::kByForm &&
       loadedText.find(u':') == Text::npos)) {
    return loadedText;
  }
  const Text source = decodeTuneBytes(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (reading.from == TuneNotation::kByForm && !looksLikeRtttl(source)) {
    return loadedText;
  }
  printStatus(console, u"  RTTTL, read as Warblet's notation", 1,
              kColourDarkGrey);
  const Text prefix = textFromUtf8(sourceName + ":");
  const ApproximationSink report = [&](const Approximation& approximation) {
    printStatus(console, u"  " + prefix + describeApproximation(approximation),
                1, kColourDarkGrey);
  };
  const ConvertedTune converted =
      convertRtttlToWarblet(source, reading.octaveOffset, report);
  if (!converted.converted) {
    printStatus(console,
                textFromUtf8(program + ": ") + prefix +
                    describeProblem(converted.problem),
                1, kColourLightRed);
    return std::nullopt;
  }
  return normaliseTuneText(
      decodeTuneBytes(reinterpret_cast<const uint8_t*>(converted.text.data()),
                      converted.text.size()));
}

}  // namespace warblet

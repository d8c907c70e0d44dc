/*
 * Turns one token into a length, an octave and a name. parseNoteToken() upper-cases the token,
 * findRuns() collects its digit and name runs in two separate scans, and the numbers are then
 * worked out from those runs. The runs are views into the upper-cased copy, so that copy has to
 * outlive them.
 */
#include "tune/note_token.h"

#include <cmath>

#include "platform/upper_case.h"

namespace warblet {
namespace {

constexpr int32_t kWholeNoteUnits = 32;
constexpr double kDotDivisor = 1.5;

// The runs of a token that take part in the parse.
struct TokenRuns {
  TextView firstNumber;
  TextView secondNumber;
  size_t numberCount = 0;
  TextView firstName;
  bool hasName = false;
};

TokenRuns findRuns(TextView upper) {
  TokenRuns runs;
  // Runs past the second are still counted, because the octave is taken only when the count is
  // exactly two.
  forEachRun(upper, isDigitUnit, [&runs](TextView run) {
    if (runs.numberCount == 0) runs.firstNumber = run;
    if (runs.numberCount == 1) runs.secondNumber = run;
    ++runs.numberCount;
  });
  forEachRun(upper, isNameUnit, [&runs](TextView run) {
    if (!runs.hasName) runs.firstName = run;
    runs.hasName = true;
  });
  return runs;
}

// n / 1.5 rounded to the nearest integer (a tie cannot occur). For n >= 1 the
// result lies in [1, n], so it converts back safely.
int32_t dottedDenominator(int32_t denominator) {
  return static_cast<int32_t>(
      std::nearbyint(static_cast<double>(denominator) / kDotDivisor));
}

}  // namespace

bool isDigitUnit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

bool isNameUnit(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || unit == u'#' || unit == u',' ||
         unit == u'-';
}

int32_t wrappedDecimalValue(TextView digits) {
  // Unsigned arithmetic makes the overflow a defined wrap: 4294967297 comes out as 1.
  uint32_t value = 0;
  for (char16_t digit : digits) {
    value = value * 10U + static_cast<uint32_t>(digit - u'0');
  }
  return static_cast<int32_t>(value);
}

std::optional<NoteSpec> parseNoteToken(TextView token) {
  const Text upper = upperCased(token);
  const TokenRuns runs = findRuns(upper);
  if (runs.numberCount == 0) return std::nullopt;
  int32_t denominator = wrappedDecimalValue(runs.firstNumber);
  // Also keeps zero away from the division below.
  if (denominator <= 0) return std::nullopt;
  if (upper.find(u'.') != Text::npos) {
    denominator = dottedDenominator(denominator);
  }
  NoteSpec note;
  // Integer division drops the remainder: "4." has denominator 3 and gives 10 units, and a
  // denominator above 32 gives 0.
  note.durationUnits = kWholeNoteUnits / denominator;
  note.octave =
      runs.numberCount == 2 ? wrappedDecimalValue(runs.secondNumber) : 1;
  // A token with no name run takes its first digits as the name, so "4+" is named "4".
  note.noteName = Text(runs.hasName ? runs.firstName : runs.firstNumber);
  return note;
}

}  // namespace warblet

// What converting a tune between Warblet's notation and RTTTL tells its
// user: the places where the target cannot say exactly what the source says
// (approximations, which the conversion still writes), and the one problem
// that stops a conversion. Both name the source token by its line and column
// (from 1; columns count UTF-16 code units, a tab one), so that a tune of
// any size can be mended by hand. A source that is not text (a MIDI file)
// names its places in words instead ("track 2:3.1.240").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace warblet {

struct SourcePosition {
  int64_t line = 1;
  int64_t column = 1;
  std::string place;  // when not empty, stands for the line and column
  bool operator==(const SourcePosition& other) const = default;
};

// One place the target says differently: `token` as the source has it, what
// was `written` instead (empty for nothing at all) and `why`.
struct Approximation {
  SourcePosition position;
  Text token;
  std::string written;
  std::string why;
};

// Why a conversion could not be made, at the token that stopped it.
struct ConversionProblem {
  SourcePosition position;
  Text token;
  std::string message;
};

// Receives every approximation as it is found, in source order.
using ApproximationSink = std::function<void(const Approximation&)>;

// "LINE:COLUMN: 'TOKEN': wrote 'WRITTEN' instead (WHY)", or "wrote nothing
// instead" when nothing was written; the token is quoted in its first 40
// code units, an ellipsis standing for the rest.
Text describeApproximation(const Approximation& approximation);

// "LINE:COLUMN: 'TOKEN': MESSAGE", or "LINE:COLUMN: MESSAGE" without a
// token.
Text describeProblem(const ConversionProblem& problem);

// "LINE:COLUMN", or the place that stands for them.
Text describePosition(const SourcePosition& position);

// A report of approximations that does not repeat itself: of those with the
// same reason (`why`), the first kFullReports are told in full and the rest
// counted on one line with their positions. It keeps what it tells: the
// first few of each reason in full, in the order they came (the order of
// their places in the source), and of the rest only their count and their
// positions, packed (a few bytes each: the change of line, the column and
// what a place shares with the one before are stored, not the whole).
class ApproximationDigest {
 public:
  static constexpr size_t kFullReports = 3;

  void add(const Approximation& approximation);

  // Receives a report's text: a piece of a line, and whether it ends the
  // line. A line may come in several pieces (a long one always does, so
  // that it is never held whole).
  using LineWriter = std::function<void(TextView piece, bool endsLine)>;

  // Writes every line of the report: the approximations told in full, in
  // the order they came, as describeApproximation() tells them after
  // `prefix` ("song.rtttl:"); then, for each reason that came more often, in
  // the order the reasons first came, "PREFIX and N more like the one at
  // LINE:COLUMN: LINE:COLUMN, LINE:COLUMN, ...", the one being the last of
  // them told in full.
  void report(TextView prefix, const LineWriter& write) const;

  // The approximations added.
  int64_t count() const { return count_; }

 private:
  struct Reason {
    size_t told = 0;
    SourcePosition last;  // of the last told
    int64_t counted = 0;
    std::string positions;  // the counted ones, packed
    SourcePosition packed;  // the last one packed, which the next refers to
  };
  int64_t count_ = 0;
  std::vector<Approximation> told_;  // in the order they came
  std::vector<Reason> reasons_;      // in the order they first came
  std::unordered_map<std::string, size_t> index_;  // by `why`
};

// Turns offsets into a source text into lines and columns in one pass:
// offsets must be asked in non-decreasing order, and it keeps nothing but
// its place, so a conversion's memory stays that of its input and output.
// Line ends are LF, CR LF and a lone CR.
class SourceCursor {
 public:
  explicit SourceCursor(TextView source) : source_(source) {}

  // The position of the unit at `offset` (offset == size is the end).
  SourcePosition at(size_t offset);

  // The position of the `count`-th unit (from 0) that is not a space, tab,
  // CR or LF: the unit that normalising the text puts after `count` other
  // such units. Counts must not decrease between calls.
  SourcePosition atNonBlank(size_t count);

 private:
  void step();  // moves past the unit at offset_

  TextView source_;
  size_t offset_ = 0;
  size_t nonBlanksPassed_ = 0;
  SourcePosition position_;
};

// The four units that normalising a tune folds into spaces.
inline bool isTuneBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

}  // namespace warblet

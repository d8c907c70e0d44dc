// What the two RTTTL fuzz targets check alike: that a report's line and
// column name the unit where its token begins, and what the player does with
// a Warblet tune, tone by tone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "tests/fakes/fakes.h"
#include "tests/support/tune_sound.h"
#include "tune/conversion_report.h"
#include "tune/tune_text.h"

namespace warblet {

// The offset of a line and column in `source`, counted afresh unit by unit
// (LF, CR LF and a lone CR end a line); nothing past the end.
inline std::optional<size_t> offsetOf(TextView source,
                                      SourcePosition position) {
  int64_t line = 1;
  int64_t column = 1;
  for (size_t i = 0; i < source.size(); ++i) {
    if (line == position.line && column == position.column) return i;
    if (source[i] == u'\n' ||
        (source[i] == u'\r' &&
         (i + 1 == source.size() || source[i + 1] != u'\n'))) {
      ++line;
      column = 1;
    } else if (source[i] != u'\r') {
      ++column;
    }
  }
  return std::nullopt;
}

// Every report must point at its token's first unit, in source order.
class ReportCheck {
 public:
  explicit ReportCheck(TextView source) : source_(source) {}
  void operator()(const Approximation& approximation) {
    check(approximation.position, approximation.token);
    ++count;
  }
  void check(SourcePosition position, TextView token) {
    const std::optional<size_t> offset = offsetOf(source_, position);
    require(offset.has_value());
    require(!token.empty() && source_[*offset] == token[0]);
    require(!last_ || *offset >= *last_);
    last_ = offset;
  }
  int64_t count = 0;

 private:
  TextView source_;
  std::optional<size_t> last_;
};

}  // namespace warblet

#include "tune/conversion_report.h"

#include <string>

namespace warblet {
namespace {

constexpr size_t kQuotedUnits = 40;

Text quotedToken(TextView token) {
  Text quoted = u"'";
  quoted.append(token.substr(0, kQuotedUnits));
  if (token.size() > kQuotedUnits) quoted.append(u"\u2026");
  quoted.append(u"'");
  return quoted;
}

Text positionPrefix(const SourcePosition& position) {
  return describePosition(position) + u": ";
}

}  // namespace

Text describePosition(const SourcePosition& position) {
  if (!position.place.empty()) return textFromUtf8(position.place);
  return textFromAscii(std::to_string(position.line) + ":" +
                       std::to_string(position.column));
}

void ApproximationDigest::add(const Approximation& approximation) {
  const auto [entry, isNew] =
      index_.try_emplace(approximation.why, reasons_.size());
  if (isNew) reasons_.emplace_back();
  Reason& reason = reasons_[entry->second];
  if (reason.told < kFullReports) {
    // Only the quoted part of the token is told.
    ++reason.told;
    reason.last = approximation.position;
    told_.push_back(approximation);
    Text& token = told_.back().token;
    if (token.size() > kQuotedUnits + 1) token.resize(kQuotedUnits + 1);
  } else {
    reason.counted.push_back(approximation.position);
  }
}

void ApproximationDigest::report(
    TextView prefix, const std::function<void(TextView line)>& line) const {
  for (const Approximation& approximation : told_) {
    line(Text(prefix) + describeApproximation(approximation));
  }
  for (const Reason& reason : reasons_) {
    if (reason.counted.empty()) continue;
    Text more(prefix);
    if (!more.empty()) more += u' ';
    more += textFromAscii("and " + std::to_string(reason.counted.size()) +
                          " more like the one at ");
    more += describePosition(reason.last);
    more += u": ";
    for (size_t i = 0; i < reason.counted.size(); ++i) {
      if (i > 0) more += u", ";
      more += describePosition(reason.counted[i]);
    }
    line(more);
  }
}

Text describeApproximation(const Approximation& approximation) {
  Text line = positionPrefix(approximation.position);
  line += quotedToken(approximation.token);
  line +=
      approximation.written.empty()
          ? u": wrote nothing instead ("
          : u": wrote '" + textFromUtf8(approximation.written) + u"' instead (";
  line += textFromUtf8(approximation.why);
  line += u")";
  return line;
}

Text describeProblem(const ConversionProblem& problem) {
  Text line = positionPrefix(problem.position);
  if (!problem.token.empty()) line += quotedToken(problem.token) + u": ";
  line += textFromUtf8(problem.message);
  return line;
}

void SourceCursor::step() {
  const char16_t unit = source_[offset_];
  if (!isTuneBlank(unit)) ++nonBlanksPassed_;
  ++offset_;
  const bool lineEnd =
      unit == u'\n' || (unit == u'\r' && (offset_ == source_.size() ||
                                          source_[offset_] != u'\n'));
  if (lineEnd) {
    ++position_.line;
    position_.column = 1;
  } else if (unit != u'\r') {
    ++position_.column;
  }
}

SourcePosition SourceCursor::at(size_t offset) {
  while (offset_ < offset && offset_ < source_.size()) step();
  return position_;
}

SourcePosition SourceCursor::atNonBlank(size_t count) {
  while (offset_ < source_.size() &&
         (nonBlanksPassed_ < count || isTuneBlank(source_[offset_]))) {
    step();
  }
  return position_;
}

}  // namespace warblet

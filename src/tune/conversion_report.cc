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
  if (!position.place.empty()) return textFromUtf8(position.place + ": ");
  return textFromAscii(std::to_string(position.line) + ":" +
                       std::to_string(position.column) + ": ");
}

}  // namespace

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

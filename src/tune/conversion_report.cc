/*
 * Words what a conversion tells its user and keeps long reports small. The digest holds the first
 * few approximations of each reason in full and packs the later positions as changes from the one
 * before, so report() has to unpack them in order, from the same starting position add() used. The
 * describe functions give the digest's lines and single messages the same form of position and
 * token. SourceCursor stands apart: it only moves forward through a text, and both its lookups
 * advance the same place.
 */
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

namespace {

// A summary line is written in pieces of about this many units.
constexpr size_t kPieceUnits = 4096;

// Seven bits a byte, lowest first, with the high bit set while more bytes follow: 300 becomes 0xAC
// 0x02, and 0 still takes one byte.
void packNumber(std::string& packed, uint64_t number) {
  while (number >= 0x80) {
    packed.push_back(static_cast<char>((number & 0x7F) | 0x80));
    number >>= 7;
  }
  packed.push_back(static_cast<char>(number));
}

// Leaves `at` just past the number, so fields must be read in the order they were packed.
uint64_t unpackNumber(const std::string& packed, size_t& at) {
  uint64_t number = 0;
  for (int shift = 0; at < packed.size(); shift += 7) {
    const auto byte = static_cast<uint8_t>(packed[at++]);
    number |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return number;
}

// A position after `last`: the change of line (zigzag, with a bit for
// whether a place follows), the column, and a place as the length it shares
// with the last one's and the rest.
void packPosition(std::string& packed, const SourcePosition& last,
                  const SourcePosition& position) {
  const auto lineChange = static_cast<uint64_t>(position.line - last.line);
  // Folds the sign into the lowest bit so that small changes either way stay short: +2 becomes 4
  // and -1 becomes 1, where a plain -1 would take ten bytes.
  const uint64_t zigzag =
      (lineChange << 1) ^
      (position.line < last.line ? ~uint64_t{0} : uint64_t{0});
  const bool placed = !position.place.empty();
  packNumber(packed, (zigzag << 1) | (placed ? 1 : 0));
  packNumber(packed, static_cast<uint64_t>(position.column));
  // The next position then shares nothing with this empty place; unpackPosition() leaves the place
  // empty too, so both sides keep the same base.
  if (!placed) return;
  size_t shared = 0;
  while (shared < last.place.size() && shared < position.place.size() &&
         last.place[shared] == position.place[shared]) {
    ++shared;
  }
  packNumber(packed, shared);
  packNumber(packed, position.place.size() - shared);
  packed.append(position.place, shared);
}

SourcePosition unpackPosition(const std::string& packed, size_t& at,
                              const SourcePosition& last) {
  SourcePosition position;
  const uint64_t head = unpackNumber(packed, at);
  const uint64_t zigzag = head >> 1;
  // Undoes the folding: 4 gives 2, and 1 gives 0 with every bit flipped, which is -1.
  const uint64_t lineChange = (zigzag >> 1) ^ (~(zigzag & 1) + 1);
  position.line = last.line + static_cast<int64_t>(lineChange);
  position.column = static_cast<int64_t>(unpackNumber(packed, at));
  if ((head & 1) != 0) {
    const auto shared = static_cast<size_t>(unpackNumber(packed, at));
    const auto rest = static_cast<size_t>(unpackNumber(packed, at));
    position.place = last.place.substr(0, shared);
    position.place.append(packed, at, rest);
    at += rest;
  }
  return position;
}

}  // namespace

void ApproximationDigest::add(const Approximation& approximation) {
  ++count_;
  // A new reason gets the index its entry is about to take, so that entry must be appended before
  // the lookup below.
  const auto [entry, isNew] =
      index_.try_emplace(approximation.why, reasons_.size());
  if (isNew) reasons_.emplace_back();
  Reason& reason = reasons_[entry->second];
  if (reason.told < kFullReports) {
    // Only the quoted part of the token is told.
    ++reason.told;
    reason.last = approximation.position;
    // The first counted position is packed against the last one told, which is where report()
    // starts unpacking.
    reason.packed = approximation.position;
    told_.push_back(approximation);
    Text& token = told_.back().token;
    // One unit beyond the quoted part stays, because quotedToken() adds its ellipsis only when the
    // token is longer than kQuotedUnits: 100 units are kept as 41.
    if (token.size() > kQuotedUnits + 1) token.resize(kQuotedUnits + 1);
  } else {
    ++reason.counted;
    packPosition(reason.positions, reason.packed, approximation.position);
    reason.packed = approximation.position;
  }
}

void ApproximationDigest::report(TextView prefix,
                                 const LineWriter& write) const {
  for (const Approximation& approximation : told_) {
    write(Text(prefix) + describeApproximation(approximation), true);
  }
  for (const Reason& reason : reasons_) {
    if (reason.counted == 0) continue;
    Text piece(prefix);
    if (!piece.empty()) piece += u' ';
    piece += textFromAscii("and " + std::to_string(reason.counted) +
                           " more like the one at ");
    piece += describePosition(reason.last);
    piece += u": ";
    SourcePosition position = reason.last;
    size_t at = 0;
    for (int64_t i = 0; i < reason.counted; ++i) {
      if (i > 0) piece += u", ";
      position = unpackPosition(reason.positions, at, position);
      piece += describePosition(position);
      // The last position is held back for the write after the loop, which ends the line. A
      // separator opens the next piece rather than closing this one.
      if (piece.size() >= kPieceUnits && i + 1 < reason.counted) {
        write(piece, false);
        piece.clear();
      }
    }
    write(piece, true);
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
  // offset_ is already past `unit`, so this looks at what follows a CR. In CR LF the CR neither
  // ends the line nor takes a column; the LF ends it.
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
  // Blanks before the wanted unit are passed too: in " A B", count 1 steps over the A and the
  // space after it, and stops at the B, column 4.
  while (offset_ < source_.size() &&
         (nonBlanksPassed_ < count || isTuneBlank(source_[offset_]))) {
    step();
  }
  return position_;
}

}  // namespace warblet

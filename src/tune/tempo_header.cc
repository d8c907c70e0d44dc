#include "tune/tempo_header.h"

#include <string>

#include "platform/upper_case.h"

namespace warblet {
namespace {

constexpr TextView kHeaderPrefix = u"TEMPO=";

// The value of `unit` as a digit of `base`, or -1 when it is none.
int digitValue(char16_t unit, uint32_t base) {
  int value = -1;
  if (unit >= u'0' && unit <= u'9') value = unit - u'0';
  if (unit >= u'A' && unit <= u'F') value = unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') value = unit - u'a' + 10;
  return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

// Every occurrence removed, left to right; what a removal brings together is
// not looked at again.
Text withoutEvery(TextView text, TextView part) {
  Text out;
  size_t position = 0;
  for (size_t found = text.find(part); found != TextView::npos;
       found = text.find(part, position)) {
    out.append(text.substr(position, found - position));
    position = found + part.size();
  }
  out.append(text.substr(position));
  return out;
}

TextView trimmedOfSpaces(TextView text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == TextView::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

// Reads the value of a recognised header into `header`, replacing a
// negative value by a random tempo.
void tempoFromHeader(TextView firstField, RandomSource& random,
                     TempoHeader& header) {
  const Text valueText = withoutEvery(firstField, kHeaderPrefix);
  const int32_t value = parseLeadingInteger(trimmedOfSpaces(valueText));
  if (value < 0) {
    header.found = TempoFound::kNegative;
    header.tempo = random.uniformInt(kRandomTempoLow, kRandomTempoHigh);
    return;
  }
  header.found = TempoFound::kValue;
  header.tempo = value;
}

}  // namespace

int32_t parseLeadingInteger(TextView valueText) {
  size_t position = 0;
  const auto at = [&](char16_t unit) {
    return position < valueText.size() && valueText[position] == unit;
  };
  while (at(u' ') || at(u'\t')) ++position;
  const bool negative = at(u'-');
  if (negative || at(u'+')) ++position;
  uint32_t base = 10;
  if (at(u'$')) {
    base = 16;
    ++position;
  } else if (at(u'%')) {
    base = 2;
    ++position;
  }
  uint32_t value = 0;  // unsigned: wraps modulo 2^32 however long the number
  for (; position < valueText.size(); ++position) {
    const int digit = digitValue(valueText[position], base);
    if (digit < 0) break;
    value = value * base + static_cast<uint32_t>(digit);
  }
  if (negative) value = 0U - value;
  return static_cast<int32_t>(value);
}

namespace {

// The first field, upper-cased: the text up to and including its first
// space; nothing when it has no space.
Text upperCasedFirstField(TextView text) {
  const size_t firstSpace = text.find(u' ');
  return upperCased(firstSpace == TextView::npos
                        ? TextView()
                        : text.substr(0, firstSpace + 1));
}

}  // namespace

TempoHeaderSplit splitTempoHeader(TextView text) {
  // Only the first six units decide, so only they are upper-cased.
  const size_t firstSpace = text.find(u' ');
  if (firstSpace == TextView::npos || firstSpace + 1 < kHeaderPrefix.size() ||
      upperCased(text.substr(0, kHeaderPrefix.size())) != kHeaderPrefix) {
    return {false, text};
  }
  size_t noteStart = firstSpace;
  while (noteStart < text.size() && text[noteStart] == u' ') ++noteStart;
  return {true, text.substr(noteStart)};
}

TempoHeader parseTempoHeader(TextView text, RandomSource& random) {
  const TempoHeaderSplit split = splitTempoHeader(text);
  if (!split.hasHeader) {
    return TempoHeader{kDefaultTempo, Text(text), TempoFound::kNoHeader};
  }
  TempoHeader header;
  header.noteText = Text(split.noteText);
  tempoFromHeader(upperCasedFirstField(text), random, header);
  return header;
}

TempoHeader parseTempoHeader(Text&& text, RandomSource& random) {
  const TempoHeaderSplit split = splitTempoHeader(text);
  if (!split.hasHeader) {
    return TempoHeader{kDefaultTempo, std::move(text), TempoFound::kNoHeader};
  }
  TempoHeader header;
  tempoFromHeader(upperCasedFirstField(text), random, header);
  text.erase(0, text.size() - split.noteText.size());
  header.noteText = std::move(text);
  return header;
}

}  // namespace warblet

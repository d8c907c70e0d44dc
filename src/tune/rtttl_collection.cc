/*
 * Splits a text into its non-blank lines and takes it as a collection only if there are two or
 * more and each reads as a named-form RTTTL tune; one failing line rejects them all. The order of
 * the resulting vector ties the rest together: the listing prints index + 1, and the picker turns
 * that number back into an index. The offsets in a result count only for the same source text.
 */
#include "tune/rtttl_collection.h"

#include "tune/conversion_report.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_recognition.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

bool isBlankLine(TextView line) {
  for (const char16_t unit : line) {
    if (!isTuneBlank(unit)) return false;
  }
  return true;
}

// The lines of `source` that are not blank, each without its line end (LF,
// CR LF or a lone CR).
std::vector<CollectionTune> nonBlankLines(TextView source) {
  std::vector<CollectionTune> lines;
  int64_t number = 1;
  size_t begin = 0;
  while (begin <= source.size()) {
    size_t end = begin;
    while (end < source.size() && source[end] != u'\n' && source[end] != u'\r')
      ++end;
    // A blank line is dropped but still counted, so `line` stays the position in the file.
    if (!isBlankLine(source.substr(begin, end - begin))) {
      lines.push_back({number, begin, end, Text()});
    }
    // Text that ends in a line end leaves one last empty line, dropped as blank above. Past this
    // check source[end] is in range.
    if (end == source.size()) break;
    begin = end + (source[end] == u'\r' && end + 1 < source.size() &&
                           source[end + 1] == u'\n'
                       ? 2
                       : 1);
    ++number;
  }
  return lines;
}

// Folds ASCII letters only; other letters must match exactly.
char16_t lowerCase(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit;
}

bool sameInAnyCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<CollectionTune> findRtttlCollection(TextView source,
                                                int32_t octaveOffset) {
  std::vector<CollectionTune> tunes = nonBlankLines(source);
  if (tunes.size() < 2) return {};
  // The form first, a cheap look at every line, before any is read.
  for (const CollectionTune& tune : tunes) {
    const std::optional<RtttlLayout> layout =
        findRtttlLayout(source.substr(tune.begin, tune.end - tune.begin));
    // Controls at offset 0 mean that the line has no name section, as in "d=4:e".
    if (!layout || layout->controlsBegin == 0) return {};
  }
  for (CollectionTune& tune : tunes) {
    const TextView line = source.substr(tune.begin, tune.end - tune.begin);
    const RtttlRecognition recognition =
        recogniseRtttl(line, normaliseTuneText(Text(line)), octaveOffset);
    if (!recognition.rtttl || !recognition.reading.converted) return {};
    tune.name = rtttlTuneName(line);
  }
  return tunes;
}

std::optional<size_t> pickCollectionTune(
    const std::vector<CollectionTune>& tunes, const std::string& selector) {
  // Nine digits cannot overflow std::stoul. Such a selector is only ever a number: with three
  // tunes "4" picks nothing, even if one is named "4". Longer runs of digits are looked up as
  // names.
  if (!selector.empty() && selector.size() <= 9 &&
      selector.find_first_not_of("0123456789") == std::string::npos) {
    const size_t number = std::stoul(selector);
    if (number >= 1 && number <= tunes.size()) return number - 1;
    return std::nullopt;
  }
  const Text wanted = textFromUtf8(selector);
  for (size_t i = 0; i < tunes.size(); ++i) {
    if (tunes[i].name == wanted) return i;
  }
  // Runs only once no name matches exactly, so "beep" picks the second of "Beep" and "beep", not
  // the first.
  for (size_t i = 0; i < tunes.size(); ++i) {
    if (sameInAnyCase(tunes[i].name, wanted)) return i;
  }
  return std::nullopt;
}

std::string collectionListing(const std::vector<CollectionTune>& tunes) {
  std::string listing;
  for (size_t i = 0; i < tunes.size(); ++i) {
    listing += std::to_string(i + 1) + " (line " +
               std::to_string(tunes[i].line) + "): " +
               (tunes[i].name.empty() ? std::string("(no name)")
                                      : utf8FromText(tunes[i].name)) +
               "\n";
  }
  return listing;
}

std::string collectionRefusal(const std::string& sourceName, size_t count) {
  const std::string tunes = std::to_string(count);
  return sourceName + " holds " + tunes +
         " tunes, one a line: --tune N (1 to " + tunes +
         ") or --tune NAME picks one, warblet-convert --list names them";
}

}  // namespace warblet

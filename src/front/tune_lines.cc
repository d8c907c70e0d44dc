/*
 * Turns a finished TuneFound into lines on a Reporter and changes nothing in it. Both entry points
 * choose by notation, build the text with the helpers above them and print it at once. The
 * player's function prints one line or none, so a refusal replaces the notation line. The tool's
 * function may print several in a fixed order: notation, approximations, then the problem. Two of
 * its cases return before the digest is reached.
 */
#include "front/tune_lines.h"

#include "tune/rtttl_collection.h"

namespace warblet {
namespace {

// Counted in char16_t units, not characters: a name of 40 units is shown whole, one of 41 as its
// first 40 and an ellipsis.
constexpr size_t kShownNameUnits = 40;

// Begins with a comma because it is appended to a line already begun; callers leave it out for a
// count of 0.
std::string approximationCount(int64_t approximations) {
  return ", " + std::to_string(approximations) +
         (approximations == 1 ? " approximation" : " approximations") +
         " (warblet-convert lists them)";
}

// '  Read as RTTTL: "NAME"' and `which`, which of a collection it is; the
// player's adds the count of the approximations.
Text rtttlLine(TextView name, const std::string& which,
               int64_t approximations = 0) {
  Text line = u"  Read as RTTTL";
  if (name.empty()) {
    line += u", without a name";
  } else {
    line += u": \"" + Text(name.substr(0, kShownNameUnits));
    if (name.size() > kShownNameUnits) line += u"\u2026";
    line += u"\"";
  }
  line += textFromUtf8(which);
  // The tool's calls leave the count at its default of 0, since its digest tells the
  // approximations themselves.
  if (approximations > 0)
    line += textFromAscii(approximationCount(approximations));
  return line;
}

// The player's one line on a MIDI file, in the style of its RTTTL line.
Text midiLine(const std::string& melody, int64_t approximations) {
  std::string line = "  Read as MIDI: " + melody;
  if (approximations > 0) line += approximationCount(approximations);
  return textFromUtf8(line);
}

void tellGrey(Reporter& reporter, TextView line) {
  reporter.print(Severity::kInfo, kColourDarkGrey, line);
}

}  // namespace

void reportPlayerReading(Reporter& reporter, const TuneFound& found,
                         int64_t midiApproximations) {
  switch (found.notation) {
    case TuneNotation::kMidi:
      if (found.problem) {
        reporter.print(Severity::kError, kColourDarkRed,
                       u"  !Read as MIDI, but refused: " +
                           describeProblem(*found.problem));
      } else {
        tellGrey(reporter, midiLine(found.melody, midiApproximations));
      }
      return;
    case TuneNotation::kRtttl:
      // Tested before the problem, so a collection gets its own line whatever else was found;
      // three tunes give ", the first of 3 tunes".
      if (!found.collection.empty()) {
        tellGrey(
            reporter,
            rtttlLine(found.rtttlName,
                      ", the first of " +
                          std::to_string(found.collection.size()) + " tunes",
                      found.converted.approximations));
      } else if (found.problem) {
        reporter.print(Severity::kError, kColourDarkRed,
                       u"  !Read as RTTTL, but refused: " +
                           describeProblem(*found.problem));
      } else {
        tellGrey(reporter, rtttlLine(found.rtttlName, "",
                                     found.converted.approximations));
      }
      return;
    default:
      return;
  }
}

void reportToolReading(Reporter& reporter, const TuneFound& found,
                       const TuneReading& reading,
                       const ApproximationDigest& digest,
                       const std::string& program,
                       const std::string& sourceName) {
  const Text prefix = textFromUtf8(sourceName + ":");
  const Text error = textFromUtf8(program + ": ");
  // Returns even when there is no reason to tell, so neither the digest nor a problem is printed
  // for this notation.
  if (found.notation == TuneNotation::kWarblet) {
    if (found.whyWarblet) {
      tellGrey(reporter, u"  read as Warblet's notation: " + prefix +
                             describeProblem(*found.whyWarblet));
    }
    return;
  }
  const size_t count = found.collection.size();
  // This return also guards the code below, which dereferences `chosen` whenever the collection
  // has tunes.
  if (count > 0 && !found.chosen) {
    // An empty `reading.tune` means none was asked for; otherwise the line first names the tune
    // that was not found.
    const std::string refusal =
        reading.tune.empty() ? collectionRefusal(sourceName, count)
                             : sourceName + " has no tune '" + reading.tune +
                                   "': " + collectionRefusal("it", count);
    reporter.print(Severity::kError, kColourLightRed,
                   error + textFromUtf8(refusal));
    return;
  }
  // A MIDI reading without a melody prints no notation line, but its approximations and problem
  // still follow.
  if (found.notation == TuneNotation::kMidi && !found.melody.empty()) {
    tellGrey(reporter, u"  Read as MIDI: " + prefix + u" melody from " +
                           textFromUtf8(found.melody));
  } else if (count > 0) {
    // `chosen` counts from 0 and the line from 1: index 2 of 5 reads "tune 3 of 5".
    const CollectionTune& tune = found.collection[*found.chosen];
    tellGrey(reporter,
             rtttlLine(found.rtttlName,
                       ", tune " + std::to_string(*found.chosen + 1) + " of " +
                           std::to_string(count) + " (line " +
                           std::to_string(tune.line) + ")"));
  } else if (found.notation == TuneNotation::kRtttl) {
    tellGrey(reporter, rtttlLine(found.rtttlName, ""));
  }
  digest.report(u"  " + prefix, [&](TextView piece, bool endsLine) {
    reporter.print(Severity::kWarning, kColourDarkGrey, piece, endsLine);
  });
  // Not an alternative to the lines above: a refused tune still shows its notation and
  // approximations first.
  if (found.problem) {
    reporter.print(Severity::kError, kColourLightRed,
                   error + prefix + describeProblem(*found.problem));
  }
}

}  // namespace warblet

#include "tune/rtttl_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "synth/tone.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_as_played.h"

namespace warblet {
namespace {

constexpr int kPause = -1;
constexpr int kLowestWrittenOctave = 0;
constexpr int kHighestWrittenOctave = 9;

struct PitchClass {
  const char16_t* warblet;
  const char* rtttl;
};
constexpr std::array<PitchClass, 12> kPitchClasses = {{
    {u"C", "c"},
    {u"#C", "c#"},
    {u"D", "d"},
    {u"#D", "d#"},
    {u"E", "e"},
    {u"F", "f"},
    {u"#F", "f#"},
    {u"G", "g"},
    {u"#G", "g#"},
    {u"A", "a"},
    {u"#A", "a#"},
    {u"B", "b"},
}};

// One RTTTL note to be written.
struct RtttlPiece {
  int duration = 4;  // 1 to 32
  bool dotted = false;
  int pitchClass = kPause;  // index into kPitchClasses, or kPause
  int octave = 0;           // RTTTL octave, for a pitch
};

// The RTTTL lengths of a number of Warblet units.
struct Lengths {
  std::vector<std::pair<int, bool>> pieces;  // duration, dotted
  bool single = true;
};

Lengths rtttlLengths(int32_t units) {
  switch (units) {
    case 32:
      return {{{1, false}}, true};
    case 16:
      return {{{2, false}}, true};
    case 10:
      return {{{4, false}, {16, false}}, false};
    case 8:
      return {{{4, false}}, true};
    case 6:
      return {{{8, true}}, true};
    case 5:
      return {{{8, false}, {32, false}}, false};
    case 4:
      return {{{8, false}}, true};
    case 3:
      return {{{16, true}}, true};
    case 2:
      return {{{16, false}}, true};
    case 1:
      return {{{32, false}}, true};
    default:
      break;
  }
  // Not reached by any token today (32 / n for n >= 1 gives only the units
  // above); plain pieces, longest first, keep any other length.
  Lengths lengths;
  lengths.single = false;
  for (int duration = 1; duration <= 32 && units > 0; duration *= 2) {
    while (units >= 32 / duration) {
      lengths.pieces.emplace_back(duration, false);
      units -= 32 / duration;
    }
  }
  return lengths;
}

std::string hertz(double pitch) {
  return std::to_string(static_cast<int64_t>(pitch)) + " Hz";
}

// An RTTTL note that can be written, with the whole-hertz pitch it plays.
struct Candidate {
  double pitch;
  RtttlPiece piece;
};

class WarbletToRtttl {
 public:
  WarbletToRtttl(TextView source, int32_t octaveOffset,
                 const ApproximationSink& report)
      : source_(source), octaveOffset_(octaveOffset), report_(report) {
    for (int octave = kLowestWrittenOctave; octave <= kHighestWrittenOctave;
         ++octave) {
      if (octave + octaveOffset_ - 4 < 0) continue;
      for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        const double pitch = tonePitch(
            *NoteFrequencyTable::lookup(kPitchClasses[pitchClass].warblet),
            multiplier(octave));
        candidates_.push_back({pitch, {4, false, pitchClass, octave}});
      }
    }
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate& a, const Candidate& b) {
                       return a.pitch < b.pitch;
                     });
  }

  ConvertedTune convert(std::string_view name, RandomSource& random) {
    const TuneAsPlayed tune = readTuneAsPlayed(source_, random);
    SourceCursor cursor(source_);
    if (!readTempo(tune, TextView(tune.text).substr(0, tune.headerUnits),
                   cursor)) {
      return result_;
    }
    // Nothing above reads past the header, so the cursor can go on from
    // there.
    const size_t nonBlanksBefore = headerNonBlanks(tune);
    std::array<int64_t, 6> durationCounts{};
    std::array<int64_t, kHighestWrittenOctave + 1> octaveCounts{};
    forEachNoteToken(
        tune.noteText, nonBlanksBefore, [&](TextView token, size_t nonBlanks) {
          for (const RtttlPiece& piece : piecesOf(token, &cursor, nonBlanks)) {
            ++durationCounts[std::countr_zero(
                static_cast<unsigned>(piece.duration))];
            if (piece.pitchClass != kPause) {
              ++octaveCounts[piece.octave];
            }
          }
        });
    const int duration = commonest(durationCounts, 2) < 0
                             ? kRtttlDefaultDuration
                             : 1 << commonest(durationCounts, 2);
    const int octave = commonest(octaveCounts, kRtttlDefaultOctave) < 0
                           ? kRtttlDefaultOctave
                           : commonest(octaveCounts, kRtttlDefaultOctave);
    result_.text = std::string(name) + ":d=" + std::to_string(duration) +
                   ",o=" + std::to_string(octave) +
                   ",b=" + std::to_string(tempo_) + ":";
    bool first = true;
    forEachNoteToken(
        tune.noteText, nonBlanksBefore, [&](TextView token, size_t) {
          for (const RtttlPiece& piece : piecesOf(token, nullptr, 0)) {
            if (!first) result_.text += ',';
            first = false;
            appendPiece(piece, duration, octave);
          }
        });
    result_.text += '\n';
    result_.converted = true;
    return result_;
  }

 private:
  bool readTempo(const TuneAsPlayed& tune, TextView field,
                 SourceCursor& cursor) {
    tempo_ = tune.tempo;
    if (field.empty()) return true;
    const TextView token = field.substr(0, field.size() - 1);  // its space
    if (tune.tempo == 0) {
      result_.problem = {cursor.atNonBlank(0), Text(token),
                         "a tempo of 0 gives every note no time at all, "
                         "which RTTTL cannot say"};
      return false;
    }
    if (tune.tempoDrawn) {
      approximate(cursor.atNonBlank(0), token, "b=" + std::to_string(tempo_),
                  "a negative tempo plays at a random tempo from 125 to 240; "
                  "this one was drawn");
    }
    return true;
  }

  // The index of the largest count (the first of equals), or -1 when all
  // are 0; `preferred` wins a tie it takes part in.
  template <size_t N>
  static int commonest(const std::array<int64_t, N>& counts, int preferred) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(N); ++i) {
      if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
    }
    if (best >= 0 && preferred < static_cast<int>(N) &&
        counts[preferred] == counts[best]) {
      best = preferred;
    }
    return best;
  }

  void approximate(SourcePosition position, TextView token, std::string written,
                   std::string why) {
    ++result_.approximations;
    if (report_) {
      report_({std::move(position), Text(token), std::move(written),
               std::move(why)});
    }
  }

  // The RTTTL notes of one Warblet token; with a cursor, every
  // approximation in it is reported too.
  std::vector<RtttlPiece> piecesOf(TextView token, SourceCursor* cursor,
                                   size_t nonBlanks) {
    const std::optional<NoteSpec> spec = parseNoteToken(token);
    const std::optional<float> base =
        spec ? NoteFrequencyTable::lookup(spec->noteName) : std::nullopt;
    if (!base) {
      const RtttlPiece rest{32, false, kPause, 0};
      if (cursor) {
        lastSampleZero_ = true;
        approximate(cursor->atNonBlank(nonBlanks), token, describe({rest}),
                    "not a Warblet note: the player rests a quarter of a "
                    "thirty-second there, the shortest RTTTL pause is a "
                    "thirty-second");
      }
      return {rest};
    }
    std::vector<std::string> whys;
    RtttlPiece pitch;
    const double played = tonePitch(*base, spec->octave);
    if (played != 0.0) {
      const Candidate& nearest = nearestPitch(std::fabs(played));
      pitch = nearest.piece;
      const double written = nearest.pitch;
      if (played < 0) {
        whys.push_back(
            "a negative octave plays its pitch with the wave "
            "upside down");
      }
      if (written != std::fabs(played)) {
        whys.push_back("it sounds at " + hertz(std::fabs(played)) +
                       ", which no RTTTL note does; the nearest sounds at " +
                       hertz(written));
      }
    }
    const Lengths lengths = rtttlLengths(spec->durationUnits);
    std::vector<RtttlPiece> pieces;
    for (const auto& [duration, dotted] : lengths.pieces) {
      RtttlPiece piece = pitch;
      piece.duration = duration;
      piece.dotted = dotted;
      pieces.push_back(piece);
    }
    if (!pieces.empty() && noteLengthMs(spec->durationUnits, tempo_) == 0) {
      whys.push_back("at tempo " + std::to_string(tempo_) +
                     " the player gives it 0 ms (it counts whole "
                     "milliseconds), while RTTTL's note lasts a fraction of "
                     "one");
    }
    // A note of no length only sets the last sample to 0; where it is 0
    // already, leaving the note out changes nothing.
    const bool leftOutExactly = pieces.empty() && lastSampleZero_;
    if (cursor) {
      lastSampleZero_ =
          played == 0.0 || noteLengthMs(spec->durationUnits, tempo_) == 0;
    }
    if (leftOutExactly) {
      whys.clear();
    } else if (pieces.empty()) {
      whys.emplace_back("its length number is above 32, so it lasts no time");
    } else if (!lengths.single && pitch.pitchClass != kPause) {
      whys.push_back("no RTTTL note lasts " +
                     std::to_string(spec->durationUnits) +
                     " thirty-seconds: two notes keep the length, and the "
                     "second starts anew");
    } else if (!lengths.single) {
      // Read back, each of the two pauses is cut to whole milliseconds on
      // its own.
      whys.push_back("no RTTTL pause lasts " +
                     std::to_string(spec->durationUnits) +
                     " thirty-seconds: two pauses keep the length, which "
                     "read back can be a millisecond shorter");
    }
    if (cursor && !whys.empty()) {
      std::string why = whys[0];
      for (size_t i = 1; i < whys.size(); ++i) why += "; " + whys[i];
      approximate(cursor->atNonBlank(nonBlanks), token, describe(pieces), why);
    }
    return pieces;
  }

  int32_t multiplier(int rtttlOctave) const {
    return int32_t{1} << (rtttlOctave + octaveOffset_ - 4);
  }

  // The RTTTL note nearest to `pitch` Hz (> 0) by the ratio of the two, and
  // its own pitch; of two equally near, the lower. The candidates are sorted
  // by pitch, so the nearest is one of the two around `pitch`.
  const Candidate& nearestPitch(double pitch) const {
    const auto above =
        std::lower_bound(candidates_.begin(), candidates_.end(), pitch,
                         [](const Candidate& candidate, double p) {
                           return candidate.pitch < p;
                         });
    if (above == candidates_.begin()) return *above;
    if (above == candidates_.end()) return candidates_.back();
    const auto below = above - 1;
    return std::log(above->pitch / pitch) < std::log(pitch / below->pitch)
               ? *above
               : *below;
  }

  // The pieces in full, defaults written out, for a report.
  static std::string describe(const std::vector<RtttlPiece>& pieces) {
    std::string text;
    for (const RtttlPiece& piece : pieces) {
      if (!text.empty()) text += ',';
      text += pieceText(piece, 0, -1);
    }
    return text;
  }

  static std::string pieceText(const RtttlPiece& piece, int defaultDuration,
                               int defaultOctave) {
    std::string text;
    if (piece.duration != defaultDuration) {
      text += std::to_string(piece.duration);
    }
    text += piece.pitchClass == kPause ? "p"
                                       : kPitchClasses[piece.pitchClass].rtttl;
    if (piece.dotted) text += '.';
    if (piece.pitchClass != kPause && piece.octave != defaultOctave) {
      text += std::to_string(piece.octave);
    }
    return text;
  }

  void appendPiece(const RtttlPiece& piece, int defaultDuration,
                   int defaultOctave) {
    result_.text += pieceText(piece, defaultDuration, defaultOctave);
  }

  TextView source_;
  int32_t octaveOffset_;
  const ApproximationSink& report_;
  // Whether the player's last sample is 0 before the token that the
  // reporting pass reads: at the start, after a pause, a silent or a wrong
  // note, or a note of no time.
  bool lastSampleZero_ = true;
  std::vector<Candidate> candidates_;  // every RTTTL pitch, lowest first
  int32_t tempo_ = kDefaultTempo;
  ConvertedTune result_;
};

}  // namespace

ConvertedTune convertWarbletToRtttl(TextView source, std::string_view name,
                                    int32_t octaveOffset, RandomSource& random,
                                    const ApproximationSink& report) {
  return WarbletToRtttl(source, octaveOffset, report).convert(name, random);
}

std::string rtttlName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
                      c == '_' || c == '.' || c == '\'';
    if (kept) name += c;
  }
  return name.empty() ? "tune" : name;
}

}  // namespace warblet

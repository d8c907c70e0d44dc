/*
 * Turns one track and channel of a MIDI file, the pair with the most notes among those allowed,
 * into a single-voice Warblet tune. MelodyWalk follows the channel's events, keeps the highest
 * sounding key and hands each stretch of it to Quantiser, which finds its real time through
 * TempoMap, snaps it to thirty-seconds and appends tokens. They share a ReadingContext, which
 * counts and reports what the tune cannot keep, at places named by BarClock. Ticks must not go
 * backwards, since TempoMap only moves forward. A false result means the melody is too long, and
 * ends the conversion.
 */
#include "tune/midi_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tune/midi_keys.h"
#include "tune/render_notes.h"
#include "tune/smf_file.h"

namespace warblet {
namespace {

constexpr size_t kLineColumns = 72;
constexpr int32_t kChannels = 16;
constexpr int32_t kKeys = 128;
constexpr size_t kKeysNamed = 6;  // in a chord's report

// A length in thirty-seconds beside the text that begins its token: 6 units and "8." make "8.C"
// for a note and "8.-" for a rest.
struct Piece {
  int32_t units;
  const char* length;
};
// Warblet's one-token lengths, longest first.
constexpr std::array<Piece, 10> kPieces = {{{32, "1"},
                                            {16, "2"},
                                            {10, "4."},
                                            {8, "4"},
                                            {6, "8."},
                                            {5, "6"},
                                            {4, "8"},
                                            {3, "10"},
                                            {2, "16"},
                                            {1, "32"}}};

// Halves up, for a non-negative dividend and a positive divisor.
int64_t roundedQuotient(int64_t dividend, int64_t divisor) {
  // Doubling both numbers adds the half without leaving integers: 5 over 2 becomes 12 / 4 = 3, and
  // 7 over 3 becomes 17 / 6 = 2.
  return (2 * dividend + divisor) / (2 * divisor);
}

std::string millisecondsText(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", ms);
  return text;
}

// Bars, beats and ticks by the first track's time signatures.
class BarClock {
 public:
  // Builds spans of constant metre, beginning with 4/4 at tick 0. The meters must come in tick
  // order, since each is measured from the span before it and place() searches the spans by tick.
  explicit BarClock(const SmfFile& file) {
    const int64_t division = file.division;
    spans_.push_back({0, 0, division, 4 * division});
    for (const SmfMeter& meter : file.meters) {
      // A beat is the note the denominator names: at division 480 a denominator of 8 gives 240
      // ticks. It is held to at least 1 because place() divides by it.
      const int64_t beat =
          std::max<int64_t>(1, division * 4 / meter.denominator);
      Span& last = spans_.back();
      // A signature at the tick of the last span replaces it, so one at tick 0 takes over from the
      // assumed 4/4, and the later of two at one tick wins.
      if (meter.tick == last.tick) {
        last.beatTicks = beat;
        last.barTicks = beat * meter.numerator;
        continue;
      }
      // Rounds up, so that a bar cut short by the new signature still counts as one: with bars of
      // 1920 ticks, a change at tick 2000 has 2 bars before it and opens bar 3.
      const int64_t bars =
          (meter.tick - last.tick + last.barTicks - 1) / last.barTicks;
      spans_.push_back(
          {meter.tick, last.bar + bars, beat, beat * meter.numerator});
    }
  }

  std::string place(int32_t track, int64_t tick) const {
    // This finds the first span that starts after the tick, so the one before it holds the tick;
    // the span at tick 0 ensures there is one.
    const auto after = std::upper_bound(
        spans_.begin(), spans_.end(), tick,
        [](int64_t t, const Span& span) { return t < span.tick; });
    const Span& span = *(after - 1);
    const int64_t inSpan = tick - span.tick;
    // Bars and beats are counted from 1 but ticks from 0: in 4/4 at division 480, tick 4080 is 2
    // bars and 240 ticks in, written 3.1.240.
    const int64_t inBar = inSpan % span.barTicks;
    return "track " + std::to_string(track) + ":" +
           std::to_string(span.bar + inSpan / span.barTicks + 1) + "." +
           std::to_string(inBar / span.beatTicks + 1) + "." +
           std::to_string(inBar % span.beatTicks);
  }

 private:
  struct Span {
    int64_t tick;
    int64_t bar;  // bars before it
    int64_t beatTicks;
    int64_t barTicks;
  };
  std::vector<Span> spans_;
};

// What every step of the reading shares: the file, its places and the
// reports.
struct ReadingContext {
  // The references are to objects of the caller, which must outlive every step that holds this
  // context.
  const SmfFile& file;
  const BarClock& clock;
  int32_t track;
  const ApproximationSink& report;
  ConvertedTune& result;

  void approximate(int32_t inTrack, int64_t tick, const std::string& token,
                   std::string written, std::string why) const {
    // Counted before the sink is looked at, so the total is right even when nobody listens.
    ++result.approximations;
    if (!report) return;
    SourcePosition position;
    position.place = clock.place(inTrack, tick);
    report({std::move(position), textFromUtf8(token), std::move(written),
            std::move(why)});
  }
  void approximate(int64_t tick, const std::string& token, std::string written,
                   std::string why) const {
    approximate(track, tick, token, std::move(written), std::move(why));
  }
};

// Real time through the file's tempos, as microseconds times the division
// (exact in 64 bits: 2^31 ticks of 2^24 microseconds), asked at
// non-decreasing ticks; tempo changes after the first are reported as they
// are passed.
class TempoMap {
 public:
  explicit TempoMap(const ReadingContext& context) : context_(context) {
    const std::vector<SmfTempo>& tempos = context.file.tempos;
    // The first tempo sets the grid even if it comes after tick 0. Without one, or when it is 0
    // microseconds, the default does.
    if (!tempos.empty() && tempos[0].microseconds > 0) {
      first_ = tempos[0].microseconds;
    }
  }

  int64_t firstMicroseconds() const { return first_; }

  // Time is added up to each change before the new tempo takes hold. At division 480 and 500000
  // microseconds, tick 480 gives 240,000,000; a change there to 250000 makes tick 960 give
  // 360,000,000.
  int64_t scaledAt(int64_t tick) {
    const std::vector<SmfTempo>& tempos = context_.file.tempos;
    while (next_ < tempos.size() && tempos[next_].tick <= tick) {
      advanceTo(tempos[next_].tick);
      change(tempos[next_]);
      ++next_;
    }
    advanceTo(tick);
    return scaled_;
  }

 private:
  void advanceTo(int64_t tick) {
    scaled_ += (tick - tick_) * microseconds_;
    tick_ = tick;
  }

  void change(const SmfTempo& tempo) {
    // scaledAt() raises next_ only after this call, so 0 still means the file's first tempo.
    const bool first = next_ == 0;
    if (tempo.microseconds == 0) {
      context_.approximate(tempo.track, tempo.tick,
                           "Set Tempo of 0 microseconds", "",
                           "a quarter note of no time is no tempo; it is "
                           "skipped");
      return;
    }
    // The first tempo is what the tune is written in, and repeating the tempo in force changes
    // nothing, so neither is reported.
    if (!first && tempo.microseconds != microseconds_) {
      context_.approximate(
          tempo.track, tempo.tick,
          "Set Tempo of " + std::to_string(tempo.microseconds) +
              " microseconds",
          "",
          "Warblet's tune has one tempo, the first: the notes after this "
          "keep their real times on its grid");
    }
    microseconds_ = tempo.microseconds;
  }

  const ReadingContext& context_;
  int64_t first_ = kSmfDefaultTempo;
  int64_t microseconds_ = kSmfDefaultTempo;
  size_t next_ = 0;
  int64_t tick_ = 0;
  int64_t scaled_ = 0;
};

// The notes and gaps of the melody, snapped to thirty-seconds on the first
// tempo's grid and written as Warblet's tokens.
class Quantiser {
 public:
  // The length limit is the larger of a fixed number of units and one that grows with the file,
  // which bounds the text that a few bytes with huge tick counts can produce.
  Quantiser(const ReadingContext& context, bool forRtttl, size_t fileBytes)
      : context_(context),
        tempoMap_(context),
        forRtttl_(forRtttl),
        longestUnits_(std::max<int64_t>(
            kLongestMelodyUnits,
            static_cast<int64_t>(fileBytes) * kMelodyUnitsPerByte)) {
    first_ = tempoMap_.firstMicroseconds();
    // At division 480 and 500000 microseconds this is 240,000,000, so that a thirty-second is
    // 30,000,000.
    quarterScaled_ = int64_t{context.file.division} * first_;
    tempo_ =
        static_cast<int32_t>(roundedQuotient(kMicrosecondsPerMinute, first_));
    // Rounding back tells whether the whole tempo stands for the file's value: 461538 gives 130
    // and 130 gives 461538 again, so nothing is reported, while 450000 gives 133, which comes back
    // as 451128.
    if (roundedQuotient(kMicrosecondsPerMinute, tempo_) != first_) {
      const SmfTempo& tempo = context.file.tempos[0];
      char exact[32];
      std::snprintf(exact, sizeof exact, "%.3f",
                    static_cast<double>(kMicrosecondsPerMinute) / first_);
      context.approximate(
          tempo.track, tempo.tick,
          "Set Tempo of " + std::to_string(first_) + " microseconds",
          "TEMPO=" + std::to_string(tempo_),
          "Warblet's tempo is a whole number of quarter notes a minute, and " +
              std::string(exact) + " is not");
    }
  }

  int32_t tempo() const { return tempo_; }

  // The next note of the melody, after the last one given.
  bool note(int64_t start, int64_t end, int32_t key) {
    // A note waits until the next start is known, since only then can emit() tell whether the gap
    // after it is long enough to write as a rest.
    const bool written = !pending_ || emit(start);
    pending_ = true;
    pendingStart_ = start;
    pendingEnd_ = end;
    pendingKey_ = key;
    return written;
  }

  // The end of the melody's track.
  bool finish(int64_t endTick) {
    // The end of the track serves as the next start for the last note; what is left after that
    // note becomes a closing rest.
    if (pending_ && !emit(endTick)) return false;
    pending_ = false;
    const int64_t scaled = tempoMap_.scaledAt(endTick);
    return gap(endTick, scaled);
  }

  // A melody of which nothing is left (every note too short for a
  // thirty-second) is an empty tune: a header alone would read as a note.
  std::string text() const {
    if (notes_.empty()) return std::string(1, '\n');
    return "TEMPO=" + std::to_string(tempo_) + "\n" + notes_ + "\n";
  }
  const ConversionProblem* problem() const {
    return failed_ ? &problem_ : nullptr;
  }

 private:
  // Points in time are snapped, not lengths, so rounding does not add up. Three notes of 160 ticks
  // at division 480 end at 2.67, 5.33 and 8 units, snapped to 3, 5 and 8: lengths 3, 2 and 3,
  // where rounding each length would give 9.
  int64_t snap(int64_t scaled) const {
    return roundedQuotient(scaled * 8, quarterScaled_);
  }

  // Writes the pending note, `nextStart` being where the next one (or the
  // track's end) begins.
  bool emit(int64_t nextStart) {
    // The tempo map is asked for start, end and next start in that order, because it cannot return
    // to an earlier tick.
    const int64_t startScaled = tempoMap_.scaledAt(pendingStart_);
    if (!gap(pendingStart_, startScaled)) return false;
    int64_t endScaled = tempoMap_.scaledAt(pendingEnd_);
    const int64_t nextScaled = tempoMap_.scaledAt(nextStart);
    std::vector<std::string> whys;
    int64_t endTick = pendingEnd_;
    const int64_t gapScaled = nextScaled - endScaled;
    // A gap under one unit is given to the note, as between notes played slightly detached. Only a
    // gap over 1 ms is mentioned: at division 480 and 500000 microseconds, 10 ticks last 10.4 ms
    // and are.
    if (gapScaled > 0 && gapScaled * 8 < quarterScaled_) {
      if (gapScaled > 1000 * int64_t{context_.file.division}) {
        whys.emplace_back(
            "the gap after it, shorter than a thirty-second, joins it");
      }
      endScaled = nextScaled;
      endTick = nextStart;
    }
    // The allowed keys span five whole octaves, so moving by 12 always lands inside and keeps the
    // note's name: 59 becomes 71, and 127 becomes 115.
    int32_t key = pendingKey_;
    while (key < kLowestWarbletKey) key += 12;
    while (key > kHighestWarbletKey) key -= 12;
    if (key != pendingKey_) {
      whys.emplace_back(
          "it lies outside Warblet's notes (C4 to B8): it moves by octaves "
          "into them");
    }
    const std::string token = midiKeyName(pendingKey_) + " for " +
                              std::to_string(endTick - pendingStart_) +
                              " ticks";
    // The multiplier is left out when it is 1: key 60 gives "C" and key 73 gives "#C2".
    std::string suffix(utf8FromText(warbletNameOfKey(key)));
    if (warbletOctaveOfKey(key) > 1) {
      suffix += std::to_string(warbletOctaveOfKey(key));
    }
    return write(pendingStart_, endTick, startScaled, endScaled, suffix, token,
                 std::move(whys));
  }

  // The rest from the end of what was written to `scaled`, which starts at
  // the end of the last note.
  bool gap(int64_t tick, int64_t scaled) {
    // Nothing is written when the last note ends where this one starts. Before the first note the
    // written end is 0, so a late entry gets a leading rest.
    if (scaled <= writtenScaled_) return true;
    const std::string token =
        "a gap of " + std::to_string(tick - writtenTick_) + " ticks";
    return write(writtenTick_, tick, writtenScaled_, scaled, "-", token, {});
  }

  static double ms(int64_t scaledDifference, int64_t division) {
    // Dividing by the division leaves microseconds: 240,000,000 at division 480 is 500 ms.
    return static_cast<double>(scaledDifference) / division / 1000.0;
  }
  double ms(int64_t scaledDifference) const {
    return ms(scaledDifference, context_.file.division);
  }

  // Writes the tokens from the snapped start to the snapped end, and says
  // what changed.
  bool write(int64_t tick, int64_t endTick, int64_t startScaled,
             int64_t endScaled, const std::string& suffix,
             const std::string& token, std::vector<std::string> whys) {
    const bool rest = suffix == "-";
    const int64_t startUnits = snap(startScaled);
    const int64_t endUnits = snap(endScaled);
    // Tested before any token is made, so text() never grows past the limit. The failure is
    // recorded here, and the false result passes through the callers up to the conversion.
    if (endUnits > longestUnits_) {
      failed_ = true;
      problem_.position.place = context_.clock.place(context_.track, tick);
      problem_.message =
          "the melody lasts more than 2^22 thirty-seconds here, and more "
          "than 8 for each byte of the file: longer than Warblet reads";
      return false;
    }
    std::string written;
    int64_t writtenMs = 0;
    int64_t tokens = 0;
    // Takes the longest piece that fits until nothing is left: 7 units become 6 and 1. The piece
    // of 1 unit ensures that it ends.
    for (int64_t units = endUnits - startUnits; units > 0;) {
      const Piece& piece = largestPiece(units);
      units -= piece.units;
      const std::string text = piece.length + suffix;
      if (!written.empty()) written += ' ';
      written += text;
      appendToken(text);
      // Adds up the lengths at the rounded tempo, so the comparison below covers the error of the
      // tempo as well as that of the snapping.
      writtenMs += noteLengthMs(piece.units, tempo_);
      ++tokens;
    }
    const int64_t realScaled = endScaled - startScaled;
    const int64_t division = context_.file.division;
    const int64_t differenceScaled = realScaled - writtenMs * 1000 * division;
    // At division 480 and a steady tempo, a note from tick 0 to 29 with a long gap after it ends
    // at 0.48 units, snaps to 0 and gets no token. A rest that vanishes is mentioned only through
    // the 1 ms test.
    if (!rest && tokens == 0) {
      whys.emplace_back("it lasts less than half a thirty-second: left out");
    } else if (differenceScaled > 1000 * division ||
               differenceScaled < -1000 * division) {
      whys.emplace_back(
          "snapped to the nearest thirty-seconds, it lasts more than 1 ms "
          "longer or shorter");
    }
    // A rest split into several tokens sounds the same, so only notes are reported here.
    if (!rest && tokens > 1) {
      whys.emplace_back(
          "no single Warblet note lasts as long: a run of notes keeps the "
          "length, each starting its tone anew");
    }
    // One report carries all the reasons, so a note changed in several ways counts as one
    // approximation.
    if (!whys.empty()) {
      std::string why = whys[0];
      for (size_t i = 1; i < whys.size(); ++i) why += "; " + whys[i];
      context_.approximate(
          tick, token + ", " + millisecondsText(ms(realScaled)) + " ms",
          written, why);
    }
    // The true end is kept, not the snapped one. The next write snaps the same time to the same
    // unit, so tokens meet without hole or overlap, even after a note that was left out.
    writtenScaled_ = endScaled;
    writtenTick_ = endTick;
    return true;
  }

  // Relies on kPieces running from longest to shortest. For RTTTL the lengths of 10 and 5 units
  // are passed over and made of others: 10 becomes 8 and 2, and 5 becomes 4 and 1.
  const Piece& largestPiece(int64_t units) const {
    for (const Piece& piece : kPieces) {
      if (forRtttl_ && (piece.units == 10 || piece.units == 5)) continue;
      if (piece.units <= units) return piece;
    }
    return kPieces.back();
  }

  void appendToken(const std::string& token) {
    // The 1 is the space that would come before the token; at a break the newline separates the
    // tokens instead.
    if (lineColumns_ > 0 && lineColumns_ + 1 + token.size() > kLineColumns) {
      notes_ += '\n';
      lineColumns_ = 0;
    } else if (lineColumns_ > 0) {
      notes_ += ' ';
      ++lineColumns_;
    }
    notes_ += token;
    lineColumns_ += token.size();
  }

  const ReadingContext& context_;
  TempoMap tempoMap_;
  bool forRtttl_;
  int64_t longestUnits_;
  int64_t first_ = kSmfDefaultTempo;
  int64_t quarterScaled_ = 0;  // a quarter note's real time, scaled
  int32_t tempo_ = 120;
  bool pending_ = false;
  int64_t pendingStart_ = 0;
  int64_t pendingEnd_ = 0;
  int32_t pendingKey_ = 0;
  int64_t writtenScaled_ = 0;
  int64_t writtenTick_ = 0;
  std::string notes_;
  size_t lineColumns_ = 0;
  bool failed_ = false;
  ConversionProblem problem_;
};

// The highest note sounding at each moment of one track and channel, given
// to the quantiser note by note.
class MelodyWalk {
 public:
  MelodyWalk(const ReadingContext& context, Quantiser& quantiser,
             int32_t channel)
      : context_(context), quantiser_(quantiser), channel_(channel) {}

  // Events of one tick form a group, judged only when a later tick or the end arrives. A Note Off
  // and a Note On at the same tick thus make one change of melody, whichever comes first.
  bool event(const SmfEvent& event) {
    if ((event.status & 0x0F) != channel_ - 1) return true;
    if (event.tick != groupTick_ && !finishGroup()) return false;
    groupTick_ = event.tick;
    const int kind = event.status & 0xF0;
    // A Note On with velocity 0 is a Note Off in MIDI.
    if (kind == 0x80 || (kind == 0x90 && event.data2 == 0)) {
      noteOff(event.data1);
    } else if (kind == 0x90) {
      noteOn(event.data1);
    } else if (kind == 0xE0 && (event.data1 != 0 || event.data2 != 0x40)) {
      // The centre position, 0x40 in data2 and 0 in data1, bends nothing and is not counted. The
      // rest are gathered into one report at the first one's tick.
      if (bends_ == 0) firstBend_ = event.tick;
      ++bends_;
    }
    return true;
  }

  bool finish(int64_t endTick) {
    // The last group has no later event to close it, and must be settled before the open notes and
    // the last stretch are looked at.
    if (!finishGroup()) return false;
    for (int32_t key = 0; key < kKeys; ++key) {
      if (counts_[key] == 0) continue;
      context_.approximate(
          starts_[key], midiKeyName(key), "",
          "the note has no Note Off: it stops at the end of its track");
    }
    if (top_ >= 0 && !quantiser_.note(segmentStart_, endTick, top_)) {
      return false;
    }
    if (bends_ > 0) {
      context_.approximate(
          firstBend_, "pitch bend", "",
          "Warblet's notes keep their keys' pitches: the " +
              std::to_string(bends_) +
              (bends_ == 1 ? " pitch bend" : " pitch bends") +
              " of the melody's channel from here on are not kept");
    }
    return quantiser_.finish(endTick);
  }

 private:
  void noteOff(int32_t key) {
    if (counts_[key] == 0) {
      context_.approximate(groupTick_, midiKeyName(key) + " Note Off", "",
                           "a Note Off without its note is skipped");
      return;
    }
    // A key struck twice needs two Note Offs before it falls silent.
    if (--counts_[key] == 0) sounding_[key / 64] &= ~bit(key);
  }

  void noteOn(int32_t key) {
    if (counts_[key] > 0) {
      context_.approximate(groupTick_, midiKeyName(key), "",
                           "a Note On of a key already sounding: it starts "
                           "again here");
    } else {
      // Set only when the key was silent, so a note never released is reported where it first
      // began.
      starts_[key] = groupTick_;
    }
    ++counts_[key];
    sounding_[key / 64] |= bit(key);
    // Marks the strike even if the key already sounded, which lets finishGroup() start the
    // melody's note again.
    attacked_[key / 64] |= bit(key);
  }

  static uint64_t bit(int32_t key) { return uint64_t{1} << (key % 64); }

  int32_t highestSounding() const {
    // The upper word holds keys 64 to 127, so it is looked at first. Key 60 is bit 60 of the lower
    // word, with 3 zeros above it: 63 - 3 = 60.
    if (sounding_[1] != 0) return 127 - std::countl_zero(sounding_[1]);
    if (sounding_[0] != 0) return 63 - std::countl_zero(sounding_[0]);
    return -1;
  }

  bool finishGroup() {
    const bool attacked = (attacked_[0] | attacked_[1]) != 0;
    const int32_t top = highestSounding();
    const bool topAttacked = top >= 0 && (attacked_[top / 64] & bit(top)) != 0;
    attacked_ = {0, 0};
    // Chords are reported only where a key is struck, not when a release merely leaves several
    // sounding.
    if (attacked &&
        std::popcount(sounding_[0]) + std::popcount(sounding_[1]) > 1) {
      reportChord(top);
    }
    // The melody's note goes on while its key stays on top and is not struck again. With key 60
    // held from tick 0 to 960 and key 64 from 240 to 480, the melody is 60, then 64, then 60 again
    // from 480.
    if (top == top_ && !topAttacked) return true;
    if (top_ >= 0 && !quantiser_.note(segmentStart_, groupTick_, top_)) {
      return false;
    }
    top_ = top;
    segmentStart_ = groupTick_;
    return true;
  }

  void reportChord(int32_t top) const {
    std::string keys;
    size_t named = 0;
    for (int32_t key = top; key >= 0; --key) {
      if ((sounding_[key / 64] & bit(key)) == 0) continue;
      // The count passes 6 only once, at the seventh key, so the dots appear a single time.
      if (named++ == kKeysNamed) keys += " ...";
      if (named > kKeysNamed) continue;
      if (!keys.empty()) keys += ' ';
      keys += midiKeyName(key);
    }
    context_.approximate(groupTick_, keys, midiKeyName(top),
                         "notes sound together here: the melody takes the "
                         "highest and drops the others while it sounds");
  }

  const ReadingContext& context_;
  Quantiser& quantiser_;
  int32_t channel_;
  std::array<int64_t, kKeys> counts_{};
  std::array<int64_t, kKeys> starts_{};
  std::array<uint64_t, 2> sounding_{};
  std::array<uint64_t, 2> attacked_{};
  int64_t groupTick_ = 0;
  int32_t top_ = -1;  // the melody's key, or none
  int64_t segmentStart_ = 0;
  int64_t bends_ = 0;
  int64_t firstBend_ = 0;
};

struct Choice {
  int32_t track = 0;  // from 1; 0 when none has notes
  int32_t channel = 0;
  int64_t notes = 0;
};

// The pair with the most notes among those `reading` allows, the drum
// channel only when asked for.
Choice chooseMelody(const SmfFile& file, const MidiReading& reading) {
  Choice best;
  for (const SmfTrack& track : file.tracks) {
    if (reading.track != 0 && track.number != reading.track) continue;
    for (int32_t channel = 1; channel <= kChannels; ++channel) {
      const bool allowed = reading.channel != 0 ? channel == reading.channel
                                                : channel != kMidiDrumChannel;
      // Starting from 0 and asking for more keeps a pair without notes from being chosen, and
      // gives a tie to the earlier track, then the lower channel.
      const int64_t notes = track.notes[channel - 1];
      if (allowed && notes > best.notes) best = {track.number, channel, notes};
    }
  }
  return best;
}

std::string melodyText(const SmfFile& file, const MidiReading& reading,
                       const Choice& choice) {
  // Track numbers count from 1, so this relies on the tracks being stored in the order of their
  // numbers.
  const SmfTrack& track = file.tracks[choice.track - 1];
  std::string text = "track " + std::to_string(choice.track);
  if (!track.name.empty()) text += " (" + track.name + ")";
  text += ", channel " + std::to_string(choice.channel) + ": " +
          std::to_string(choice.notes) +
          (choice.notes == 1 ? " note" : " notes");
  // Says why this pair was taken, and only when the caller left the track or the channel open.
  if (reading.track == 0 || reading.channel == 0) {
    text += reading.channel == 0 ? ", the most outside the drum channel 10"
                                 : ", the most of the channel's";
  }
  return text;
}

ConvertedMidi refusedAt(std::string place, std::string message) {
  ConvertedMidi converted;
  converted.tune.problem.position.place = std::move(place);
  converted.tune.problem.message = std::move(message);
  return converted;
}

}  // namespace

ConvertedMidi convertMidiToWarblet(
    std::string_view bytes, const MidiReading& reading,
    const ApproximationSink& report,
    const std::function<void(const std::string&)>& announce) {
  const SmfReading smf = readSmf(bytes);
  if (!smf.read) {
    return refusedAt("byte " + std::to_string(smf.problem.offset),
                     smf.problem.message);
  }
  const SmfFile& file = smf.file;
  if (reading.track > static_cast<int32_t>(file.tracks.size())) {
    return refusedAt("track " + std::to_string(reading.track),
                     "the file has " + std::to_string(file.tracks.size()) +
                         (file.tracks.size() == 1 ? " track" : " tracks"));
  }
  const Choice choice = chooseMelody(file, reading);
  if (choice.track == 0) {
    std::string where = reading.track != 0
                            ? "track " + std::to_string(reading.track)
                            : std::string("every track");
    std::string what =
        reading.channel != 0
            ? "no notes in channel " + std::to_string(reading.channel)
            : std::string(
                  "no notes outside the drum channel 10 (--channel 10 reads "
                  "the drums)");
    return refusedAt(std::move(where), std::move(what));
  }
  ConvertedMidi converted;
  converted.melody = melodyText(file, reading, choice);
  // Called before the steps below are built, since the Quantiser's constructor may already report
  // a rounded tempo.
  if (announce) announce(converted.melody);
  const BarClock clock(file);
  // The steps write their count into converted.tune through this context, so converted must stay
  // in place until they are done.
  const ReadingContext context{file, clock, choice.track, report,
                               converted.tune};
  Quantiser quantiser(context, reading.forRtttl, bytes.size());
  MelodyWalk walk(context, quantiser, choice.channel);
  const SmfTrack& track = file.tracks[choice.track - 1];
  bool walked = true;
  // The callback has no way to stop the iteration, so after a failure walked stays false and the
  // remaining events are passed over.
  forEachChannelEvent(bytes, track, [&](const SmfEvent& event) {
    walked = walked && walk.event(event);
  });
  // finish() writes the last note and the closing rest, so the text is complete only after it. If
  // the melody proved too long, no text is set and the problem is copied out of the local
  // quantiser.
  if (walked && walk.finish(track.endTick)) {
    converted.tune.converted = true;
    converted.tune.text = quantiser.text();
  } else if (const ConversionProblem* problem = quantiser.problem()) {
    converted.tune.problem = *problem;
  }
  return converted;
}

}  // namespace warblet

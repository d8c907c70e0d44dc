#include "tune/midi_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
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
// A tempo is taken as the whole tempo next to it when the notes drift by
// less than this over the tune: far below what anyone hears.
constexpr double kInaudibleDriftMicroseconds = 500.0;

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
// reports. The steps find their reports a little out of the order of their
// places (a note is written when the next one starts, a tempo change when a
// note after it is timed), so the reports wait here until no step can find
// one at an earlier tick, and are told by tick, in the order found within
// one tick. A note that never ends holds them back to its start, so at
// most kWaitingReports wait (the earliest is told when one more comes):
// memory stays small, and only such a note's report comes out of place.
class ReadingContext {
 public:
  static constexpr size_t kWaitingReports = 256;

  ReadingContext(const SmfFile& file, const BarClock& clock, int32_t track,
                 const ApproximationSink& report, ConvertedTune& result)
      : file(file),
        clock_(clock),
        track_(track),
        report_(report),
        result_(result) {}

  void approximate(int32_t inTrack, int64_t tick, const std::string& token,
                   std::string written, std::string why) const {
    ++result_.approximations;
    if (!report_) return;
    SourcePosition position;
    position.place = clock_.place(inTrack, tick);
    waiting_.emplace(tick,
                     Approximation{std::move(position), textFromUtf8(token),
                                   std::move(written), std::move(why)});
    if (waiting_.size() > kWaitingReports) {
      report_(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
    }
  }
  void approximate(int64_t tick, const std::string& token, std::string written,
                   std::string why) const {
    approximate(track_, tick, token, std::move(written), std::move(why));
  }

  // Tells the reports placed before `tick`: no step finds one there any more.
  void tellBefore(int64_t tick) const {
    auto told = waiting_.begin();
    for (; told != waiting_.end() && told->first < tick; ++told) {
      report_(told->second);
    }
    waiting_.erase(waiting_.begin(), told);
  }
  void tellAll() const { tellBefore(kSmfLongestTicks + 1); }

  std::string place(int64_t tick) const { return clock_.place(track_, tick); }

  const SmfFile& file;

 private:
  const BarClock& clock_;
  int32_t track_;
  const ApproximationSink& report_;
  ConvertedTune& result_;
  // By tick; of one tick, in the order found.
  mutable std::multimap<int64_t, Approximation> waiting_;
};

// Quarter notes a minute, to `decimals` and without trailing zeros.
std::string tempoText(int64_t microseconds, int decimals = 3) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                static_cast<double>(kMicrosecondsPerMinute) /
                    static_cast<double>(microseconds));
  std::string trimmed = text;
  while (trimmed.back() == '0') trimmed.pop_back();
  if (trimmed.back() == '.') trimmed.pop_back();
  return trimmed;
}

// The tempo the melody is written at: of the tempos in force from its first
// note to its end, the one that holds for the most ticks (of equals, the
// earliest), and the Set Tempo that gave it (none for the default).
struct TempoPlan {
  int64_t microseconds = kSmfDefaultTempo;
  int64_t ticks = 0;  // that it holds, from the first note to the end
  const SmfTempo* event = nullptr;
};

TempoPlan planTempo(const SmfFile& file, int64_t firstTick, int64_t endTick) {
  struct Held {
    int64_t ticks = 0;
    size_t order = 0;  // when it first held
    const SmfTempo* event = nullptr;
  };
  std::unordered_map<int64_t, Held> held;
  int64_t microseconds = kSmfDefaultTempo;
  const SmfTempo* event = nullptr;
  int64_t from = firstTick;
  const auto hold = [&](int64_t until) {
    const auto [entry, isNew] = held.try_emplace(microseconds);
    if (isNew) entry->second = {0, held.size(), event};
    entry->second.ticks += std::max<int64_t>(0, until - from);
    from = std::max(from, until);
  };
  for (const SmfTempo& tempo : file.tempos) {
    if (tempo.microseconds == 0) continue;
    if (tempo.tick > firstTick) {
      if (tempo.tick >= endTick) break;
      hold(tempo.tick);
    }
    microseconds = tempo.microseconds;
    event = &tempo;
  }
  hold(endTick);
  TempoPlan plan;
  size_t order = 0;
  for (const auto& [value, entry] : held) {
    if (order == 0 || entry.ticks > plan.ticks ||
        (entry.ticks == plan.ticks && entry.order < order)) {
      plan = {value, entry.ticks, entry.event};
      order = entry.order;
    }
  }
  return plan;
}

// Real time through the file's tempos, as microseconds times the division
// (exact in 64 bits: 2^31 ticks of 2^24 microseconds), asked at
// non-decreasing ticks; the changes of tempo after the melody's first note
// are reported as they are passed.
class TempoMap {
 public:
  TempoMap(const ReadingContext& context, const TempoPlan& plan,
           int64_t firstTick)
      : context_(context), plan_(plan), firstTick_(firstTick) {}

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
    if (tempo.microseconds == 0) {
      context_.approximate(tempo.track, tempo.tick,
                           "Set Tempo of 0 microseconds", "",
                           "a quarter note of no time is no tempo; it is "
                           "skipped");
      return;
    }
    if (tempo.tick > firstTick_ && tempo.microseconds != microseconds_) {
      context_.approximate(
          tempo.track, tempo.tick,
          "Set Tempo " + tempoText(microseconds_) + " to " +
              tempoText(tempo.microseconds),
          "",
          "Warblet's tune has one tempo, the one that holds for most of it "
          "(TEMPO=" +
              std::to_string(
                  roundedQuotient(kMicrosecondsPerMinute, plan_.microseconds)) +
              "): the notes from here keep their real times on its grid");
    }
    microseconds_ = tempo.microseconds;
  }

  const ReadingContext& context_;
  const TempoPlan& plan_;
  int64_t firstTick_;
  int64_t microseconds_ = kSmfDefaultTempo;
  size_t next_ = 0;
  int64_t tick_ = 0;
  int64_t scaled_ = 0;
};

// The notes and gaps of the melody, snapped to thirty-seconds on the first
// tempo's grid and written as Warblet's tokens.
class Quantiser {
 public:
  Quantiser(const ReadingContext& context, const TempoPlan& plan,
            int64_t firstTick, bool forRtttl, size_t fileBytes)
      : context_(context),
        tempoMap_(context, plan, firstTick),
        forRtttl_(forRtttl),
        longestUnits_(std::max<int64_t>(
            kLongestMelodyUnits,
            static_cast<int64_t>(fileBytes) * kMelodyUnitsPerByte)) {
    const int64_t grid = plan.microseconds;
    quarterScaled_ = int64_t{context.file.division} * grid;
    tempo_ =
        static_cast<int32_t>(roundedQuotient(kMicrosecondsPerMinute, grid));
    // The drift of the notes at the whole tempo over the ticks the tempo
    // holds, in microseconds.
    const double whole = static_cast<double>(kMicrosecondsPerMinute) / tempo_;
    toWholeTempo_ = whole / static_cast<double>(grid);
    const double drift = static_cast<double>(plan.ticks) *
                         (whole - static_cast<double>(grid)) /
                         context.file.division;
    if (std::fabs(drift) >= kInaudibleDriftMicroseconds) {
      const int32_t track = plan.event != nullptr ? plan.event->track : 1;
      const int64_t tick = plan.event != nullptr ? plan.event->tick : 0;
      context.approximate(
          track, tick, "Set Tempo of " + std::to_string(grid) + " microseconds",
          "TEMPO=" + std::to_string(tempo_),
          "Warblet's tempo is whole quarter notes a minute, and this one is " +
              tempoText(grid, 6) + ": at " + std::to_string(tempo_) +
              " the notes come " + millisecondsText(std::fabs(drift) / 1000) +
              " ms " + (drift > 0 ? "later" : "sooner") +
              " by the end of the tune");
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

  // The earliest tick at which the quantiser can still report: where the
  // next rest or the pending note begins.
  int64_t earliestOpenTick() const { return writtenTick_; }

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
    const int64_t startScaled = tempoMap_.scaledAt(pendingStart_);
    if (!gap(pendingStart_, startScaled)) return false;
    int64_t endScaled = tempoMap_.scaledAt(pendingEnd_);
    const int64_t nextScaled = tempoMap_.scaledAt(nextStart);
    std::vector<std::string> whys;
    int64_t endTick = pendingEnd_;
    const int64_t gapScaled = nextScaled - endScaled;
    if (gapScaled > 0 && gapScaled * 8 < quarterScaled_) {
      // A gap of one tick is the file's rounding (abc2midi ends each note
      // a tick early), not a rest.
      if (gapScaled > 1000 * int64_t{context_.file.division} &&
          nextStart - pendingEnd_ > 1) {
        whys.emplace_back(
            "the gap after it, shorter than a thirty-second, joins it");
      }
      endScaled = nextScaled;
      endTick = nextStart;
    }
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
    if (endUnits > longestUnits_) {
      failed_ = true;
      problem_.position.place = context_.place(tick);
      problem_.message =
          "the melody lasts more than 2^22 thirty-seconds here, and more "
          "than 8 for each byte of the file: longer than Warblet reads";
      return false;
    }
    std::string written;
    int64_t writtenMs = 0;
    int64_t tokens = 0;
    for (int64_t units = endUnits - startUnits; units > 0;) {
      const Piece& piece = largestPiece(units);
      units -= piece.units;
      const std::string text = piece.length + suffix;
      if (!written.empty()) written += ' ';
      written += text;
      appendToken(text);
      writtenMs += noteLengthMs(piece.units, tempo_);
      ++tokens;
    }
    const int64_t realScaled = endScaled - startScaled;
    const int64_t division = context_.file.division;
    // A tick of the file on the grid: the file's own resolution, which the
    // snapping may change a length by beside the player's whole
    // milliseconds.
    const int64_t tickScaled = quarterScaled_ / division;
    // Against the real length at the whole tempo: a tempo that is not whole
    // is reported once, not at every note.
    const double differenceScaled =
        static_cast<double>(realScaled) * toWholeTempo_ -
        static_cast<double>(writtenMs * 1000 * division);
    if (!rest && tokens == 0) {
      whys.emplace_back("it lasts less than half a thirty-second: left out");
    } else if (std::fabs(differenceScaled) >
               static_cast<double>(1000 * division + tickScaled)) {
      whys.emplace_back(
          "snapped to the nearest thirty-seconds, it lasts more than 1 ms "
          "longer or shorter");
    }
    if (!rest && tokens > 1) {
      whys.emplace_back(
          "no single Warblet note lasts as long: a run of notes keeps the "
          "length, each starting its tone anew");
    }
    if (!whys.empty()) {
      std::string why = whys[0];
      for (size_t i = 1; i < whys.size(); ++i) why += "; " + whys[i];
      context_.approximate(
          tick, token + ", " + millisecondsText(ms(realScaled)) + " ms",
          written, why);
    }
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
  int64_t quarterScaled_ = 0;  // a quarter note's real time, scaled
  double toWholeTempo_ = 1.0;  // real times to times at the whole tempo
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

  bool event(const SmfEvent& event) {
    if ((event.status & 0x0F) != channel_ - 1) return true;
    if (event.tick != groupTick_) {
      if (!finishGroup()) return false;
      context_.tellBefore(std::min(event.tick, earliestOpenTick()));
    }
    groupTick_ = event.tick;
    const int kind = event.status & 0xF0;
    if (kind == 0x80 || (kind == 0x90 && event.data2 == 0)) {
      noteOff(event.data1);
    } else if (kind == 0x90) {
      noteOn(event.data1);
    } else if (kind == 0xE0 && (event.data1 != 0 || event.data2 != 0x40) &&
               !bent_) {
      bent_ = true;
      context_.approximate(
          event.tick, "pitch bend", "",
          "Warblet's notes keep their keys' pitches: the melody channel's "
          "pitch bends, from here on, are not kept");
    }
    return true;
  }

  bool finish(int64_t endTick) {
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
    return quantiser_.finish(endTick);
  }

 private:
  // The earliest tick a report can still be placed at: the quantiser's, or
  // the start of a note that sounds (which may never end).
  int64_t earliestOpenTick() const {
    int64_t earliest = quantiser_.earliestOpenTick();
    for (int word = 0; word < 2; ++word) {
      for (uint64_t keys = sounding_[word]; keys != 0; keys &= keys - 1) {
        const int32_t key = word * 64 + std::countr_zero(keys);
        earliest = std::min(earliest, starts_[key]);
      }
    }
    return earliest;
  }

  void noteOff(int32_t key) {
    if (counts_[key] == 0) {
      context_.approximate(groupTick_, midiKeyName(key) + " Note Off", "",
                           "a Note Off without its note is skipped");
      return;
    }
    // A key struck twice needs two Note Offs before it falls silent.
    if (--counts_[key] == 0) sounding_[key / 64] &= ~bit(key);
  }

  // A Note On of a key that sounds starts the note anew, and it lasts to
  // the last of the key's Note Offs, as many as its Note Ons.
  void noteOn(int32_t key) {
    if (counts_[key] > 0) {
      context_.approximate(groupTick_, midiKeyName(key) + " while it sounds",
                           midiKeyName(key) + " anew",
                           "a Note On of a key already sounding starts the "
                           "note again here; it lasts to the later Note Off");
    } else {
      starts_[key] = groupTick_;
    }
    ++counts_[key];
    sounding_[key / 64] |= bit(key);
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
  bool bent_ = false;
};

// What the choice of the melody weighs of one track and channel.
struct Candidate {
  int32_t track = 0;  // from 1; 0 for none
  int32_t channel = 0;
  int64_t notes = 0;
  int64_t onsets = 0;   // the moments notes start at: a chord is one
  int64_t singles = 0;  // onsets of a single note
  int64_t topKeys = 0;  // the sum of each onset's highest key
  int64_t firstTick = 0;
  int32_t program = -1;  // the first program change, or none
  double weight = 0.0;
};

// Whether a word of the name (a run of letters, in either case) begins
// with one of `stems`.
bool nameHasAny(const std::string& name,
                std::initializer_list<std::string_view> stems) {
  std::string word;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += static_cast<char>(c | 0x20);
      continue;
    }
    for (const std::string_view stem : stems) {
      if (word.starts_with(stem)) return true;
    }
    word.clear();
  }
  return false;
}

bool namedAsMelody(const std::string& name) {
  return nameHasAny(name, {"melod", "lead", "vocal", "voice", "tune", "solo",
                           "soprano", "singer", "theme", "canto", "vox"});
}

bool namedAsAccompaniment(const std::string& name) {
  return nameHasAny(
      name, {"bass", "chord", "accomp", "pad", "harmon", "rhythm", "drum",
             "percussion", "tenor", "alto", "baritone", "backing", "comp"});
}

// How likely a line is the one a listener hums: its onsets, to the power
// 0.75 (so that an accompaniment of many short notes does not outweigh a
// tune of longer ones); times the share of them that are single notes (a
// line of chords only counts a tenth: a tune is mostly single notes); times
// how high its tops lie on average (twice as much for every eight
// semitones, between C2 and C6); four times for a name that calls it the
// melody, half for one that calls it the accompaniment, and half for
// General MIDI's bass sounds.
double melodyWeight(const Candidate& candidate, const std::string& name) {
  const double onsets = static_cast<double>(candidate.onsets);
  const double singles = static_cast<double>(candidate.singles) / onsets;
  double weight = std::pow(onsets, 0.75) * (0.1 + 0.9 * singles);
  const double height =
      std::clamp(static_cast<double>(candidate.topKeys) / onsets, 36.0, 84.0);
  weight *= std::exp2((height - 60.0) / 8.0);
  if (namedAsMelody(name)) {
    weight *= 4.0;
  } else if (namedAsAccompaniment(name)) {
    weight /= 2.0;
  }
  if (candidate.program >= 32 && candidate.program <= 39) weight /= 2.0;
  return weight;
}

// The lines of one track, channel by channel: Note Ons that start within
// a 128th note of each other make one onset.
void weighTrack(std::string_view bytes, const SmfFile& file,
                const SmfTrack& track, std::vector<Candidate>& candidates) {
  struct Line {
    Candidate candidate;
    int64_t groupTick = -1;
    int64_t groupNotes = 0;
    int32_t groupTop = -1;
    void closeGroup() {
      if (groupNotes == 0) return;
      ++candidate.onsets;
      if (groupNotes == 1) ++candidate.singles;
      candidate.topKeys += groupTop;
      groupNotes = 0;
      groupTop = -1;
    }
  };
  std::array<Line, kChannels> lines;
  const int64_t window = file.division / 32;
  forEachChannelEvent(bytes, track, [&](const SmfEvent& event) {
    Line& line = lines[event.status & 0x0F];
    const int kind = event.status & 0xF0;
    if (kind == 0xC0 && line.candidate.program < 0) {
      line.candidate.program = event.data1;
    }
    if (kind != 0x90 || event.data2 == 0) return;
    if (line.groupNotes > 0 && event.tick - line.groupTick > window) {
      line.closeGroup();
    }
    if (line.groupNotes == 0) {
      line.groupTick = event.tick;
      if (line.candidate.onsets == 0) line.candidate.firstTick = event.tick;
    }
    ++line.groupNotes;
    ++line.candidate.notes;
    line.groupTop = std::max<int32_t>(line.groupTop, event.data1);
  });
  for (int32_t channel = 1; channel <= kChannels; ++channel) {
    Line& line = lines[channel - 1];
    line.closeGroup();
    if (line.candidate.notes == 0) continue;
    line.candidate.track = track.number;
    line.candidate.channel = channel;
    line.candidate.weight = melodyWeight(line.candidate, track.name);
    candidates.push_back(line.candidate);
  }
}

// The lines `reading` allows (the drum channel only when asked for), the
// likeliest melody first; of equal weights, the first in the file, by track
// and then channel.
std::vector<Candidate> weighLines(std::string_view bytes, const SmfFile& file,
                                  const MidiReading& reading) {
  std::vector<Candidate> candidates;
  for (const SmfTrack& track : file.tracks) {
    if (reading.track != 0 && track.number != reading.track) continue;
    bool hasNotes = false;
    for (int32_t channel = 1; channel <= kChannels; ++channel) {
      const bool allowed = reading.channel != 0 ? channel == reading.channel
                                                : channel != kMidiDrumChannel;
      hasNotes = hasNotes || (allowed && track.notes[channel - 1] > 0);
    }
    if (!hasNotes) continue;
    const size_t before = candidates.size();
    weighTrack(bytes, file, track, candidates);
    candidates.erase(
        std::remove_if(candidates.begin() + static_cast<ptrdiff_t>(before),
                       candidates.end(),
                       [&](const Candidate& candidate) {
                         return reading.channel != 0
                                    ? candidate.channel != reading.channel
                                    : candidate.channel == kMidiDrumChannel;
                       }),
        candidates.end());
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.weight > b.weight;
                   });
  return candidates;
}

std::string notesText(int64_t notes) {
  return std::to_string(notes) + (notes == 1 ? " note" : " notes");
}

// "track 2 (Tune), channel 1: 190 notes", with why it was chosen and the
// options that pick the runners-up when it was.
std::string melodyText(const SmfFile& file, const MidiReading& reading,
                       const std::vector<Candidate>& candidates) {
  constexpr size_t kRunnersUp = 3;
  const Candidate& chosen = candidates[0];
  const SmfTrack& track = file.tracks[chosen.track - 1];
  std::string text = "track " + std::to_string(chosen.track);
  if (!track.name.empty()) text += " (" + track.name + ")";
  text += ", channel " + std::to_string(chosen.channel) + ": " +
          notesText(chosen.notes);
  if (reading.track != 0 && reading.channel != 0) return text;
  text += reading.track != 0     ? ", the likeliest tune of the track's"
          : reading.channel != 0 ? ", the likeliest tune of the channel's"
                                 : ", the likeliest tune";
  text += " (its single notes weighed by their height";
  text += namedAsMelody(track.name) ? " and its name)" : ")";
  for (size_t i = 1; i < candidates.size() && i <= kRunnersUp; ++i) {
    const Candidate& other = candidates[i];
    text += i == 1 ? "; next: " : ", ";
    if (reading.track == 0) text += "--track " + std::to_string(other.track);
    if (reading.track == 0 && reading.channel == 0) text += ' ';
    if (reading.channel == 0) {
      text += "--channel " + std::to_string(other.channel);
    }
    text += " (" + notesText(other.notes) + ")";
  }
  if (candidates.size() > kRunnersUp + 1) {
    text +=
        " and " + std::to_string(candidates.size() - kRunnersUp - 1) + " more";
  }
  return text;
}

ConvertedMidi refusedAt(std::string place, std::string message) {
  ConvertedMidi converted;
  converted.tune.problem.position.place = std::move(place);
  converted.tune.problem.message = std::move(message);
  return converted;
}

// Why `reading` finds no melody: the place and what it lacks.
ConvertedMidi noMelody(const SmfFile& file, const MidiReading& reading) {
  std::string where = reading.track != 0
                          ? "track " + std::to_string(reading.track)
                          : std::string("every track");
  if (reading.channel != 0) {
    return refusedAt(std::move(where),
                     "no notes in channel " + std::to_string(reading.channel));
  }
  int64_t drums = 0;
  std::vector<int32_t> withNotes;
  for (const SmfTrack& track : file.tracks) {
    if (reading.track == 0 || track.number == reading.track) {
      drums += track.notes[kMidiDrumChannel - 1];
    }
    int64_t notes = 0;
    for (int32_t channel = 1; channel <= kChannels; ++channel) {
      if (channel != kMidiDrumChannel) notes += track.notes[channel - 1];
    }
    if (notes > 0) withNotes.push_back(track.number);
  }
  if (drums > 0) {
    return refusedAt(std::move(where),
                     "no notes outside the drum channel 10 (--channel 10 "
                     "reads the drums)");
  }
  std::string what = "no notes";
  for (size_t i = 0; i < withNotes.size(); ++i) {
    what += i == 0                      ? "; the notes are in track"
            : i + 1 == withNotes.size() ? " and"
                                        : ",";
    if (i == 0 && withNotes.size() > 1) what += 's';
    what += ' ';
    what += std::to_string(withNotes[i]);
  }
  return refusedAt(std::move(where), std::move(what));
}

// Where the file ends early, reported at the end of the last track read.
void reportShortEnd(const ReadingContext& context, const SmfFile& file) {
  const SmfShortEnd& end = file.shortEnd;
  if (!end.ended) return;
  const SmfTrack& last = file.tracks[end.track - 1];
  std::string why =
      end.missingBytes > 0
          ? "the file ends " + std::to_string(end.missingBytes) +
                (end.missingBytes == 1 ? " byte" : " bytes") +
                " before the end of track " + std::to_string(end.track) +
                ": the track is read as far as its events are whole"
          : "the header counts " + std::to_string(end.tracksCounted) +
                " tracks, and the file ends after " +
                std::to_string(file.tracks.size()) +
                ": the tracks there are are read";
  context.approximate(
      end.track, last.endTick,
      "the end of the file at byte " + std::to_string(end.offset), "",
      std::move(why));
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
  const std::vector<Candidate> candidates = weighLines(bytes, file, reading);
  if (candidates.empty()) return noMelody(file, reading);
  const Candidate& choice = candidates[0];
  ConvertedMidi converted;
  converted.melody = melodyText(file, reading, candidates);
  if (announce) announce(converted.melody);
  const BarClock clock(file);
  const ReadingContext context(file, clock, choice.track, report,
                               converted.tune);
  reportShortEnd(context, file);
  const SmfTrack& track = file.tracks[choice.track - 1];
  const TempoPlan plan = planTempo(file, choice.firstTick, track.endTick);
  Quantiser quantiser(context, plan, choice.firstTick, reading.forRtttl,
                      bytes.size());
  MelodyWalk walk(context, quantiser, choice.channel);
  bool walked = true;
  forEachChannelEvent(bytes, track, [&](const SmfEvent& event) {
    walked = walked && walk.event(event);
  });
  if (walked && walk.finish(track.endTick)) {
    converted.tune.converted = true;
    converted.tune.text = quantiser.text();
  } else if (const ConversionProblem* problem = quantiser.problem()) {
    converted.tune.problem = *problem;
  }
  context.tellAll();
  return converted;
}

}  // namespace warblet

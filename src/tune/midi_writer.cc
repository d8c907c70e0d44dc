/*
 * Turns the text of a Warblet tune into the bytes of a one-track MIDI file. The header is handled
 * first, since it fixes the tempo and the scale that the ticks of the notes are multiplied by.
 * Each note token then becomes a note, a rest or nothing, and time that has passed gathers in a
 * pending count until the next event takes it as its delta. The time signature depends on the
 * tune's total length, so it is put into the finished track afterwards. What MIDI can't say
 * exactly goes to the caller's sink as an approximation, while a tempo of 0 or too great a length
 * stops the conversion with a problem and no file text.
 */
#include "tune/midi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "synth/tone.h"
#include "tune/midi_keys.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tune_as_played.h"

namespace warblet {
namespace {

// The Set Tempo event holds three bytes, so this is the largest value it can carry.
constexpr int64_t kLongestSetTempo = 0xFFFFFF;  // microseconds a quarter
constexpr int32_t kBendCentre = 8192;
constexpr int32_t kBendHighest = 16383;
constexpr double kBendCents = 200.0;  // the range set: 2 semitones
// How near a bend must come to the pitch: a fortieth of a cent, which the
// bend's steps of 200 / 8192 cents meet everywhere but at their top.
constexpr double kBendToleranceCents = 0.025;
// A bar of 4/4, or of 3/4, in thirty-seconds.
constexpr int64_t kCommonBarUnits = 32;
constexpr int64_t kThreeFourBarUnits = 24;
// The player rests a quarter of a thirty-second for a wrong note.
constexpr int64_t kWrongNoteTicks = kMidiTicksPerUnit / 4;

// Halves up, for positive values.
int64_t roundedQuotient(int64_t dividend, int64_t divisor) {
  // Adding half the divisor before dividing, with both sides doubled to stay in integers: 5 / 2
  // gives (10 + 2) / 4 = 3. The divisor must be above 0.
  return (2 * dividend + divisor) / (2 * divisor);
}

// Writes a MIDI variable-length quantity: seven bits a byte, highest group first, with the top bit
// set on each byte but the last. The loop finds the groups lowest first, so they are written out
// backwards: 200 splits into 0x48 and 1 and is written 0x81 0x48. Zero still gives one byte. Four
// groups hold 28 bits, so the value must be below 2^28.
void appendQuantity(std::string& bytes, uint32_t value) {
  char groups[4];
  int count = 0;
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) bytes += static_cast<char>(groups[--count] | 0x80);
  bytes += groups[0];
}

// Writes the low `size` bytes, highest first, and drops what lies above them: 500000 in 3 bytes is
// 07 A1 20.
void appendBigEndian(std::string& bytes, uint32_t value, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
}

// The sign goes into the words, so the number is printed without it: -12.34 gives "12.3 cents
// below ". The space at the end lets a key's name follow directly.
std::string centsText(double cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::fabs(cents));
  return std::string(text) + (cents < 0 ? " cents below " : " cents above ");
}

// The fraction is cut off, not rounded: 27.9 is shown as 27 Hz.
std::string hertz(double pitch) {
  return std::to_string(static_cast<int64_t>(pitch)) + " Hz";
}

// The tempo as MIDI says it: microseconds a quarter note, and how many
// times as long every note is written to reach a tempo MIDI holds.
struct MidiTempo {
  int64_t microseconds = 0;
  int64_t scale = 1;
  // To be compared with tempo * scale, not with the tune's own tempo.
  int64_t readBack = 0;  // the tempo a reader takes from it
  std::vector<std::string> whys;
};

// The tempo must be above 0, as it is divided by; writeHeaderEvents turns 0 away before calling.
MidiTempo midiTempo(int32_t tempo) {
  MidiTempo midi;
  // Doubles the scale until the quarter note fits. Tempo 1 needs 60000000 microseconds, then
  // 30000000 at scale 2, and fits with 15000000 at scale 4. The notes get four times the ticks,
  // each a quarter as long, so the sound is unchanged.
  while (roundedQuotient(kMicrosecondsPerMinute, tempo * midi.scale) >
         kLongestSetTempo) {
    midi.scale *= 2;
  }
  midi.microseconds =
      roundedQuotient(kMicrosecondsPerMinute, tempo * midi.scale);
  if (midi.scale > 1) {
    midi.whys.push_back(
        "MIDI's slowest tempo is about 3.6 quarter notes a minute: the notes "
        "are written " +
        std::to_string(midi.scale) + " times as long at " +
        std::to_string(midi.scale) + " times the tempo, the same sound");
  }
  // Above tempo 120000000 the quotient rounds to 0, which would then be divided by in working out
  // readBack.
  if (midi.microseconds == 0) {
    midi.microseconds = 1;
    midi.whys.emplace_back(
        "MIDI's fastest tempo is one microsecond a quarter note, tempo "
        "60000000");
  }
  // Shows what rounding to whole microseconds cost: tempo 20001 gives 3000 microseconds, which
  // read back as 20000.
  midi.readBack = roundedQuotient(kMicrosecondsPerMinute, midi.microseconds);
  if (midi.microseconds > 1 && midi.readBack != tempo * midi.scale) {
    midi.whys.push_back("MIDI's tempo is whole microseconds a quarter note: " +
                        std::to_string(midi.microseconds) +
                        " of them read back as tempo " +
                        std::to_string(midi.readBack));
  }
  return midi;
}

class WarbletToMidi {
 public:
  // Keeps references to the writing options and the sink, and a view of the source, so the three
  // must outlive the object.
  WarbletToMidi(TextView source, const MidiWriting& writing,
                const ApproximationSink& report)
      : source_(source), cursor_(source), writing_(writing), report_(report) {}

  // To be called once for each object, since the track, the tick counts and the result build up in
  // members. The result is marked as converted only at the very end; an earlier return still
  // carries the problem and the approximations counted so far.
  ConvertedTune convert(RandomSource& random) {
    const TuneAsPlayed tune = readTuneAsPlayed(source_, random);
    if (!writeHeaderEvents(tune)) return result_;
    bool written = true;
    forEachNoteToken(tune.noteText, headerNonBlanks(tune),
                     [&](TextView token, size_t nonBlanks) {
                       // The walk over the tokens isn't cut short, but after a failure the
                       // remaining tokens are skipped, so the first problem is the one kept.
                       written = written && writeToken(token, nonBlanks);
                     });
    if (!written) return result_;
    // End of Track. Going through writeEvent gives it the ticks of any rests that close the tune,
    // which would otherwise be lost.
    writeEvent({static_cast<char>(0xFF), 0x2F, 0x00});
    // Safe for the timing of the other events: the insertion point is at tick 0 and the event
    // brings its own delta of 0. It must wait until the tokens are written, as it is chosen from
    // totalTicks_.
    track_.insert(meterOffset_, timeSignature());
    // The track chunk states its length in four bytes.
    if (track_.size() > UINT32_MAX) {
      fail(cursor_.at(source_.size()), u"",
           "the tune is too long for one MIDI track");
      return result_;
    }
    std::string& file = result_.text;
    file = "MThd";
    // The header chunk's length: the three two-byte numbers that follow.
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);  // type 0
    appendBigEndian(file, 1, 2);  // one track
    appendBigEndian(file, kMidiDivision, 2);
    file += "MTrk";
    appendBigEndian(file, static_cast<uint32_t>(track_.size()), 4);
    file += track_;
    result_.converted = true;
    return result_;
  }

 private:
  // Must run before any token is written, since it sets scale_, tempo_ and meterOffset_. Returns
  // false, with the problem recorded, for a tempo of 0.
  bool writeHeaderEvents(const TuneAsPlayed& tune) {
    // The header without its last unit, for use in reports; the test keeps a header of 0 units
    // from giving a length of minus 1.
    const TextView field = TextView(tune.text).substr(
        0, tune.headerUnits > 0 ? tune.headerUnits - 1 : 0);
    if (tune.tempo == 0) {
      fail(cursor_.atNonBlank(0), field,
           "a tempo of 0 gives every note no time at all, which MIDI cannot "
           "say");
      return false;
    }
    const MidiTempo tempo = midiTempo(tune.tempo);
    scale_ = tempo.scale;
    std::vector<std::string> whys = tempo.whys;
    if (tune.tempoDrawn) {
      // Put first so that the joined reasons start with where the tempo came from, before what
      // MIDI made of it.
      whys.insert(whys.begin(),
                  "a negative tempo plays at a random tempo from 125 to 240; "
                  "this one was drawn");
    }
    if (!whys.empty()) {
      approximate(cursor_.atNonBlank(0), field,
                  "tempo " + std::to_string(tempo.readBack) + " (" +
                      std::to_string(tempo.microseconds) +
                      " microseconds a quarter note)",
                  whys);
    }
    std::string name = writing_.trackName;
    std::string event = {static_cast<char>(0xFF), 0x03};
    // The name's length is counted in bytes, not characters.
    appendQuantity(event, static_cast<uint32_t>(name.size()));
    writeEvent(event + name);
    event = {static_cast<char>(0xFF), 0x51, 0x03};
    appendBigEndian(event, static_cast<uint32_t>(tempo.microseconds), 3);
    writeEvent(event);
    // Only events with a delta of 0 have been written so far, so this offset lies at tick 0.
    meterOffset_ = track_.size();
    // The tune's tempo without the scale, because silentLength asks how long the player itself
    // would sound a note.
    tempo_ = tune.tempo;
    writeEvent({static_cast<char>(0xC0), static_cast<char>(kMidiProgram)});
    // Without pitch bends the range is not set, and note() then leaves the bend at its centre, so
    // no bend event is written either.
    if (writing_.pitchBend) {
      // Registered parameter 0, the pitch-bend range: 2 semitones, 0 cents;
      // then no parameter, so that later data entries change nothing.
      for (const auto& [controller, value] : {std::pair{0x65, 0x00},
                                              {0x64, 0x00},
                                              {0x06, 0x02},
                                              {0x26, 0x00},
                                              {0x65, 0x7F},
                                              {0x64, 0x7F}}) {
        writeEvent({static_cast<char>(0xB0), static_cast<char>(controller),
                    static_cast<char>(value)});
      }
    }
    return true;
  }

  // A time signature at tick 0, for notation programs: 3/4 where the tune
  // is whole bars of 3/4 and not of 4/4 (two bars at least), else 4/4.
  std::string timeSignature() const {
    // Takes the scale out again and drops any part of a thirty-second left by wrong notes. 72
    // units are three bars of 3/4 and not whole bars of 4/4, so they give 3/4; 96 fit both and
    // give 4/4; 24 are a single bar and give 4/4.
    const int64_t units = totalTicks_ / (kMidiTicksPerUnit * scale_);
    const bool threeFour = units >= 2 * kThreeFourBarUnits &&
                           units % kThreeFourBarUnits == 0 &&
                           units % kCommonBarUnits != 0;
    // Numerator, the denominator's power of two, MIDI clocks a beat and
    // thirty-seconds a quarter note.
    return {0,
            static_cast<char>(0xFF),
            0x58,
            0x04,
            static_cast<char>(threeFour ? 3 : 4),
            0x02,
            0x18,
            0x08};
  }

  // A thirty-second at a tempo above 7500 lasts 0 ms in the player, but
  // its ticks in MIDI: why, or nothing.
  std::optional<std::string> silentLength(int64_t ticks) const {
    // Back to the tune's own thirty-seconds, to match the unscaled tempo_.
    const int64_t units = ticks / (kMidiTicksPerUnit * scale_);
    if (tempo_ <= 0 || noteLengthMs(static_cast<int32_t>(units), tempo_) > 0) {
      return std::nullopt;
    }
    return "at tempo " + std::to_string(tempo_) +
           " the player plays it for 0 ms, and MIDI for its " +
           std::to_string(ticks) + " ticks";
  }

  void reportSilentLength(int64_t ticks, TextView token, size_t nonBlanks) {
    if (const std::optional<std::string> why = silentLength(ticks)) {
      approximate(cursor_.atNonBlank(nonBlanks), token,
                  "a rest of " + std::to_string(ticks) + " ticks", {*why});
    }
  }

  // Returns false only when the tune has grown too long. A token that is no note is reported and
  // becomes a short rest, so the tune goes on.
  bool writeToken(TextView token, size_t nonBlanks) {
    const std::optional<NoteSpec> spec = parseNoteToken(token);
    const std::optional<float> base =
        spec ? NoteFrequencyTable::lookup(spec->noteName) : std::nullopt;
    if (!base) {
      approximate(
          cursor_.atNonBlank(nonBlanks), token,
          "a rest of " + std::to_string(kWrongNoteTicks * scale_) + " ticks",
          {"not a Warblet note: the player rests a quarter of a "
           "thirty-second there"});
      return rest(kWrongNoteTicks * scale_, token, nonBlanks);
    }
    const int64_t ticks =
        int64_t{spec->durationUnits} * kMidiTicksPerUnit * scale_;
    if (ticks == 0) {
      approximate(cursor_.atNonBlank(nonBlanks), token, "",
                  {"its length number is above 32, so it lasts no time"});
      return true;
    }
    const double played = tonePitch(*base, spec->octave);
    if (spec->noteName == u"-") {
      reportSilentLength(ticks, token, nonBlanks);
    }
    // A silent pitch has to leave here, as note() takes its logarithm.
    if (played == 0.0) {
      if (spec->noteName != u"-") {
        approximate(cursor_.atNonBlank(nonBlanks), token,
                    "a rest of " + std::to_string(ticks) + " ticks",
                    {"octave 0 is silent"});
      }
      return rest(ticks, token, nonBlanks);
    }
    return note(std::fabs(played), played < 0, ticks, token, nonBlanks);
  }

  bool rest(int64_t ticks, TextView token, size_t nonBlanks) {
    // Writes nothing yet: rests in a row add up, and the next event carries their sum as its
    // delta.
    pendingTicks_ += ticks;
    return withinLength(ticks, token, nonBlanks);
  }

  bool withinLength(int64_t ticks, TextView token, size_t nonBlanks) {
    totalTicks_ += ticks;
    if (totalTicks_ <= kMidiLongestTicks) return true;
    fail(cursor_.atNonBlank(nonBlanks), token,
         "the tune lasts more than 2^31 - 1 ticks here, longer than this "
         "MIDI file can say");
    return false;
  }

  // Key 69 is 440 Hz and an octave is 12 keys, so 880 Hz gives 81. Pitches beyond the keyboard go
  // to its nearest end, and the negated test also sends a NaN to key 0.
  static int32_t nearestKey(double pitch) {
    const double key = std::round(69.0 + 12.0 * std::log2(pitch / 440.0));
    if (!(key >= 0.0)) return 0;
    return key > kHighestMidiKey ? kHighestMidiKey : static_cast<int32_t>(key);
  }

  // The lower bound is tested first, so warbletPitchOfKey is asked only about keys from
  // kLowestWarbletKey up. The comparison is exact on purpose: a match counts as the key itself,
  // with no bend and no report, whatever its distance from equal temperament.
  bool exactKey(int32_t key, double pitch) const {
    return key >= kLowestWarbletKey && warbletPitchOfKey(key) == pitch;
  }

  bool note(double pitch, bool inverted, int64_t ticks, TextView token,
            size_t nonBlanks) {
    std::vector<std::string> whys;
    if (inverted) {
      whys.emplace_back(
          "a negative octave plays its pitch with the wave upside down");
    }
    if (const std::optional<std::string> why = silentLength(ticks)) {
      whys.push_back(*why);
    }
    const int32_t key = nearestKey(pitch);
    int32_t bend = kBendCentre;
    if (!exactKey(key, pitch)) {
      const double cents = 1200.0 * std::log2(pitch / equalTemperedPitch(key));
      // 200 cents are 8192 steps, so 25 cents above the key give 8192 + 1024 = 9216. Clamping
      // comes before the cast because a double outside int32_t's range can't be converted.
      const int32_t nearest = static_cast<int32_t>(std::clamp<double>(
          std::round(kBendCentre + cents * kBendCentre / kBendCents), 0.0,
          kBendHighest));
      const double bentCents =
          (nearest - kBendCentre) * kBendCents / kBendCentre;
      // Rounding to a step costs at most about 0.012 cents, so a bend misses the tolerance only
      // when clamped, for a pitch far beyond either end of the keyboard.
      if (writing_.pitchBend &&
          std::fabs(cents - bentCents) <= kBendToleranceCents) {
        bend = nearest;
      } else {
        whys.push_back("it sounds at " + hertz(pitch) + ", " +
                       centsText(cents) + midiKeyName(key) +
                       ", the nearest MIDI key");
      }
    }
    if (!whys.empty()) {
      approximate(cursor_.atNonBlank(nonBlanks), token,
                  midiKeyName(key) + " for " + std::to_string(ticks) + " ticks",
                  whys);
    }
    // bend_ is the last bend sent and starts at the centre, where a MIDI channel starts too, so an
    // event is needed only on a change. It goes before the Note On, so the note starts at its
    // pitch, and it takes the delta of any rest before it. The low seven bits come first: 9216 is
    // sent as 0, 72.
    if (bend != bend_) {
      bend_ = bend;
      writeEvent({static_cast<char>(0xE0), static_cast<char>(bend & 0x7F),
                  static_cast<char>(bend >> 7)});
    }
    writeEvent({static_cast<char>(0x90), static_cast<char>(key),
                static_cast<char>(kMidiVelocity)});
    if (!withinLength(ticks, token, nonBlanks)) return false;
    // The Note On has just brought the count to 0, so the note's length becomes the delta of its
    // Note Off.
    pendingTicks_ = ticks;
    writeEvent({static_cast<char>(0x80), static_cast<char>(key),
                static_cast<char>(kMidiReleaseVelocity)});
    return true;
  }

  // An event after the ticks that have passed since the last one. A rest
  // longer than a delta time can say is carried by empty Text events.
  void writeEvent(const std::string& event) {
    // What remains after the loop fits one delta time, as appendQuantity needs.
    while (pendingTicks_ > kMidiLongestDelta) {
      appendQuantity(track_, static_cast<uint32_t>(kMidiLongestDelta));
      track_ += {static_cast<char>(0xFF), 0x01, 0x00};
      pendingTicks_ -= kMidiLongestDelta;
    }
    appendQuantity(track_, static_cast<uint32_t>(pendingTicks_));
    pendingTicks_ = 0;
    track_ += event;
  }

  // Counts one approximation a call, however many reasons it has, and counts it even without a
  // sink. There must be at least one reason, since whys[0] is read unchecked.
  void approximate(SourcePosition position, TextView token, std::string written,
                   const std::vector<std::string>& whys) {
    ++result_.approximations;
    if (!report_) return;
    std::string why = whys[0];
    for (size_t i = 1; i < whys.size(); ++i) why += "; " + whys[i];
    report_(
        {std::move(position), Text(token), std::move(written), std::move(why)});
  }

  // Only records the problem; the caller has to stop the conversion itself.
  void fail(SourcePosition position, TextView token, std::string message) {
    result_.problem = {std::move(position), Text(token), std::move(message)};
  }

  TextView source_;
  SourceCursor cursor_;
  const MidiWriting& writing_;
  const ApproximationSink& report_;
  int64_t scale_ = 1;
  int32_t tempo_ = 0;         // the player's
  size_t meterOffset_ = 0;    // in track_, where the time signature goes
  int64_t pendingTicks_ = 0;  // since the last event written
  // Notes and rests together, scale included; it serves both the length limit and the choice of
  // time signature.
  int64_t totalTicks_ = 0;
  int32_t bend_ = kBendCentre;
  std::string track_;
  ConvertedTune result_;
};

}  // namespace

ConvertedTune convertWarbletToMidi(TextView source, const MidiWriting& writing,
                                   RandomSource& random,
                                   const ApproximationSink& report) {
  return WarbletToMidi(source, writing, report).convert(random);
}

}  // namespace warblet

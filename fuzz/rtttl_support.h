// What the two RTTTL fuzz targets check alike: that a report's line and
// column name the unit where its token begins, and what the player does with
// a Warblet tune, tone by tone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "synth/tone.h"
#include "tests/fakes/fakes.h"
#include "tune/conversion_report.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_text.h"

namespace warblet {

// The offset of a line and column in `source`, counted afresh unit by unit
// (LF, CR LF and a lone CR end a line); nothing past the end.
inline std::optional<size_t> offsetOf(TextView source,
                                      SourcePosition position) {
  int64_t line = 1;
  int64_t column = 1;
  for (size_t i = 0; i < source.size(); ++i) {
    if (line == position.line && column == position.column) return i;
    if (source[i] == u'\n' ||
        (source[i] == u'\r' &&
         (i + 1 == source.size() || source[i + 1] != u'\n'))) {
      ++line;
      column = 1;
    } else if (source[i] != u'\r') {
      ++column;
    }
  }
  return std::nullopt;
}

// Every report must point at its token's first unit, in source order.
class ReportCheck {
 public:
  explicit ReportCheck(TextView source) : source_(source) {}
  void operator()(const Approximation& approximation) {
    check(approximation.position, approximation.token);
    ++count;
  }
  void check(SourcePosition position, TextView token) {
    const std::optional<size_t> offset = offsetOf(source_, position);
    require(offset.has_value());
    require(!token.empty() && source_[*offset] == token[0]);
    require(!last_ || *offset >= *last_);
    last_ = offset;
  }
  int64_t count = 0;

 private:
  TextView source_;
  std::optional<size_t> last_;
};

// The tempo, then each token's length in ms and whole-hertz pitch (a wrong
// note's rest as -1 Hz): what the player renders for a normalised tune.
inline std::vector<std::pair<int32_t, double>> soundOf(TextView normalised) {
  FakeConsole console;
  FakeRandom random;
  const TempoHeader header = parseTempoHeader(normalised, console, random);
  NoteFrequencyTable frequencies;
  frequencies.fillIfEmpty();
  std::vector<std::pair<int32_t, double>> sound = {{header.tempo, 0.0}};
  TextView notes = header.noteText;
  while (!notes.empty()) {
    const size_t end = std::min(notes.find(u' '), notes.size());
    const std::optional<NoteSpec> spec = parseNoteToken(notes.substr(0, end));
    const std::optional<float> base =
        spec ? frequencies.lookup(spec->noteName) : std::nullopt;
    if (base) {
      sound.emplace_back(noteLengthMs(spec->durationUnits, header.tempo),
                         tonePitch(*base, spec->octave));
    } else {
      sound.emplace_back(wrongNoteRestMs(header.tempo), -1.0);
    }
    notes = notes.substr(std::min(end + 1, notes.size()));
  }
  return sound;
}

}  // namespace warblet

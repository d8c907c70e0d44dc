// Bytes through the MIDI file reader, as warblet-convert and warblet-wav
// read them (the melody chosen, track 1, the drum channel; RTTTL's lengths
// only too): a Warblet tune or a problem, never a crash, a hang or memory
// beyond the input's measure. A problem names a place and a message; every
// report a track, bar, beat and tick; a tune written is ASCII in lines of
// at most 72 columns, a positive tempo and only notes the player plays, in
// the melody's lengths; the structure reader takes every file read, and
// refuses the others at a byte within them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tests/support/tune_sound.h"
#include "tune/midi_reader.h"
#include "tune/smf_file.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

constexpr size_t kTunesPlayed = 64 * 1024;

void checkWarbletText(const std::string& text) {
  if (text == "\n") return;  // nothing left of the melody
  require(text.compare(0, 6, "TEMPO=") == 0 && text.back() == '\n');
  size_t column = 0;
  for (const char c : text) {
    require(static_cast<unsigned char>(c) < 0x80);
    column = c == '\n' ? 0 : column + 1;
    require(column <= 72);
  }
  // The player's reading of every token, for tunes of a size that keeps
  // the fuzzing quick (the reader writes up to megabytes for long melodies).
  if (text.size() > kTunesPlayed) return;
  const std::vector<std::pair<int32_t, double>> sound =
      soundOf(normaliseTuneText(textFromAscii(text)));
  require(!sound.empty() && sound[0].first > 0);
  for (size_t i = 1; i < sound.size(); ++i) require(sound[i].second >= 0.0);
}

void readAs(std::string_view bytes, const SmfReading& structure,
            const MidiReading& reading) {
  int64_t reports = 0;
  const ApproximationSink sink = [&](const Approximation& approximation) {
    require(approximation.position.place.compare(0, 6, "track ") == 0);
    require(!approximation.why.empty());
    ++reports;
  };
  bool announced = false;
  const ConvertedMidi midi = convertMidiToWarblet(
      bytes, reading, sink, [&](const std::string&) { announced = true; });
  require(midi.tune.approximations == reports);
  require(announced == !midi.melody.empty());
  if (!midi.tune.converted) {
    require(!midi.tune.problem.message.empty() &&
            !midi.tune.problem.position.place.empty());
    return;
  }
  require(structure.read && announced);
  checkWarbletText(midi.tune.text);
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SmfReading structure = readSmf(bytes);
  if (!structure.read) {
    require(structure.problem.offset >= 0 &&
            static_cast<size_t>(structure.problem.offset) <= size &&
            !structure.problem.message.empty());
  }
  readAs(bytes, structure, {});
  readAs(bytes, structure, {1, 10, true});
  return 0;
}

/*
 * Normalises a source text, splits off its tempo header and fills a TuneAsPlayed, passing the
 * random source through a wrapper that remembers whether it was asked.
 */
#include "tune/tune_as_played.h"

#include "platform/console.h"
#include "tune/tempo_header.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

class DrawnRandom : public RandomSource {
 public:
  explicit DrawnRandom(RandomSource& source) : source_(source) {}
  int32_t uniformInt(int32_t low, int32_t high) override {
    drawn = true;
    return source_.uniformInt(low, high);
  }
  bool drawn = false;

 private:
  RandomSource& source_;
};

}  // namespace

TuneAsPlayed readTuneAsPlayed(TextView source, RandomSource& random) {
  TuneAsPlayed tune;
  tune.text = normaliseTuneText(Text(source));
  DrawnRandom drawn(random);
  TempoHeader header = parseTempoHeader(tune.text, drawn);
  tune.tempo = header.tempo;
  tune.tempoDrawn = drawn.drawn;
  // Must come before the note text is moved out: "TEMPO=120 4C2" gives 13 - 3 = 10 units, and a
  // text without a header 0.
  tune.headerUnits = tune.text.size() - header.noteText.size();
  tune.noteText = std::move(header.noteText);
  return tune;
}

}  // namespace warblet

#include "tune/streamed_tune.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "synth/pcm8_render.h"
#include "tests/fakes/fakes.h"
#include "tests/support/wrong_token_log.h"
#include "tune/tempo_header.h"

namespace warblet {
namespace {

std::vector<uint8_t> samples(const TonePlan& plan) {
  std::vector<uint8_t> bytes(static_cast<size_t>(plan.frameCount()));
  renderPcm8(plan, bytes.data(), 1);
  return bytes;
}

// Fed in pieces cut anywhere (the header's first field among them), the
// tune reads its tempo as parseTempoHeader() does, draws it once where it
// is random, and plans the same sound and wrong notes as planNotes() on the
// whole text.
TEST(StreamedTuneTest, PiecesCutAnywherePlanWhatTheWholeTextPlans) {
  const Text texts[] = {
      u"TEMPO=120 4C2 8D2 16-",
      u"tempo=$F0 4A 8X2 4.E3 32#G4",
      u"TEMPO=-3 4C 4D",
      u"TEMPO=120",
      u"4C2",
      u"4C2 8D 16Q 1-",
      u"TEMPOS=90 4C2",
      u"TEMPO= 4C2 8D2",
      u"",
  };
  std::mt19937 engine(5);
  std::uniform_int_distribution<size_t> cut(0, 5);
  for (const Text& text : texts) {
    FakeRandom wholeRandom;
    wholeRandom.values = {170};
    const TempoHeader header = parseTempoHeader(text, wholeRandom);
    TonePlan whole(44100, 8);
    WrongTokenLog wholeWrong;
    const int32_t wrong = planNotes(whole, 0.1F, header.noteText, header.tempo,
                                    wholeWrong.sink());
    for (int round = 0; round < 20; ++round) {
      TonePlan plan(44100, 8);
      FakeRandom random;
      random.values = {170};
      WrongTokenLog told;
      StreamedTune tune(plan, 0.1F, random, told.sink(), INT64_MAX);
      for (size_t at = 0; at < text.size();) {
        const size_t size = std::min(cut(engine), text.size() - at);
        tune.take(TextView(text).substr(at, size));
        at += size;
      }
      tune.finish();
      const std::string label = utf8FromText(text);
      EXPECT_EQ(tune.tempo(), header.tempo) << label;
      EXPECT_EQ(random.requests, wholeRandom.requests) << label;
      EXPECT_EQ(tune.wrongNotes(), wrong) << label;
      EXPECT_EQ(told.notes, wholeWrong.notes) << label;
      EXPECT_EQ(plan.frameCount(), whole.frameCount()) << label;
      EXPECT_EQ(samples(plan), samples(whole)) << label;
      // The header's text gives the tempo the whole text gives, found the
      // same way (and so told in the same lines).
      FakeRandom again;
      again.values = {170};
      const TempoHeader fromHeader = parseTempoHeader(tune.headerText(), again);
      EXPECT_EQ(fromHeader.found, header.found) << label;
      EXPECT_EQ(fromHeader.tempo, header.tempo) << label;
    }
  }
}

// Past its frame limit the tune plans nothing more (nor tells a wrong
// note), but still reads on.
TEST(StreamedTuneTest, StopsPlanningPastItsFrameLimit) {
  TonePlan plan(44100, 8);
  FakeRandom random;
  WrongTokenLog told;
  StreamedTune tune(plan, 0.1F, random, told.sink(), 1 + 2 * 44100);
  tune.take(u"TEMPO=60 4A 4B");  // a second each; 4B waits for its end
  EXPECT_FALSE(tune.tooLong());
  tune.take(u" 4C 4D 8X 4E");
  tune.finish();
  EXPECT_TRUE(tune.tooLong());
  EXPECT_EQ(plan.frameCount(), 1 + 3 * 44100);
  EXPECT_EQ(tune.wrongNotes(), 0);
  EXPECT_TRUE(told.notes.empty());
}

}  // namespace
}  // namespace warblet

/*
 * Opens the processing stage and decides from a frame count alone whether the tune may go on;
 * wrong notes are reported separately, through a sink that the caller hands to whatever goes
 * through the notes.
 */
#include "front/processing_stage.h"

#include "synth/pcm_render.h"
#include "synth/wav_image.h"

namespace warblet {

std::optional<int64_t> startProcessing(const TempoHeader& header,
                                       Reporter& reporter, int32_t sampleRate,
                                       int32_t bitsPerSample, int32_t repeat) {
  reporter.stageStarted(u"Processing data ..");
  // The repeats count towards the limit, so a tune that fits when played once can still be
  // refused.
  const int64_t frames = repeatedFrameCount(
      countTuneFrames(header.noteText, header.tempo, sampleRate), repeat);
  if (!fitsOneWavImage(frames, 1, bitsPerSample)) {
    failStage(reporter, kTooLongLine);
    return std::nullopt;
  }
  return frames;
}

bool startProcessingOf(int64_t frames, Reporter& reporter,
                       int32_t bitsPerSample) {
  reporter.stageStarted(u"Processing data ..");
  if (!fitsOneWavImage(frames, 1, bitsPerSample)) {
    failStage(reporter, kTooLongLine);
    return false;
  }
  return true;
}

void reportWrongToken(Reporter& reporter, const WrongToken& wrong) {
  // Only a count of 1 finds the stage line still open; later notes already begin on a new line.
  if (wrong.count == 1) {
    reporter.print(Severity::kWarning, kColourDefault, u"");
  }
  Text line = u"  !Wrong note '";
  line += wrong.token;
  line += u"'";
  reporter.print(Severity::kWarning, kColourDarkRed, line);
}

WrongTokenSink wrongTokenLines(Reporter& reporter) {
  return [&reporter](const WrongToken& wrong) {
    reportWrongToken(reporter, wrong);
  };
}

}  // namespace warblet

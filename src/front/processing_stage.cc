#include "front/processing_stage.h"

#include "status/status.h"
#include "synth/pcm_render.h"
#include "synth/wav_image.h"
#include "tune/render_notes.h"

namespace warblet {

std::optional<int64_t> startProcessing(const NoteFrequencyTable& frequencies,
                                       const TempoHeader& header,
                                       StatusConsole& console,
                                       int32_t sampleRate,
                                       int32_t bitsPerSample, int32_t repeat) {
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  const int64_t frames = repeatedFrameCount(
      countTuneFrames(frequencies, header.noteText, header.tempo, sampleRate),
      repeat);
  if (!fitsOneWavImage(frames, 1, bitsPerSample)) {
    failProcessing(console, kTooLongLine);
    return std::nullopt;
  }
  return frames;
}

bool startProcessingOf(int64_t frames, StatusConsole& console,
                       int32_t bitsPerSample) {
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  if (!fitsOneWavImage(frames, 1, bitsPerSample)) {
    failProcessing(console, kTooLongLine);
    return false;
  }
  return true;
}

void failProcessing(StatusConsole& console, TextView reason) {
  printStatus(console, kFailureMarker, 0, kColourDefault);
  printStatus(console, reason, 1, kColourDarkRed);
}

}  // namespace warblet

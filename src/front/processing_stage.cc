#include "front/processing_stage.h"

#include "status/status.h"
#include "synth/wav_image.h"
#include "tune/render_notes.h"

namespace warblet {
namespace {

constexpr char16_t kTooLongLine[] =
    u"  !Tune too long: its sound would exceed 2 GiB";

}  // namespace

std::optional<int64_t> startProcessing(const NoteFrequencyTable& frequencies,
                                       const TempoHeader& header,
                                       StatusConsole& console) {
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  const int64_t frames = countTuneFrames(frequencies, header.noteText,
                                         header.tempo, kTuneSound.sampleRate);
  if (!fitsOneWavImage(frames, 1, kTuneSound.bitsPerSample)) {
    failProcessing(console, kTooLongLine);
    return std::nullopt;
  }
  return frames;
}

bool startProcessingOf(int64_t frames, StatusConsole& console) {
  printStatus(console, u"Processing data ..", 0, kColourDefault);
  if (!fitsOneWavImage(frames, 1, kTuneSound.bitsPerSample)) {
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

#include "tests/support/reference_synthesis.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "front/playing_stage.h"
#include "platform/wav_format.h"
#include "platform/zeroed_pages.h"
#include "playback/play_tune.h"
#include "status/reporter.h"
#include "synth/fast_sine.h"
#include "tune/note_token.h"

namespace warblet {
namespace {

// Writes round(a * sin(((pitch * 2pi) * i) / rate)) for i = 0 to k into
// `out`. Requires rate > 0 whenever k > 0; the value at i = 0 is always 0.
void writeSine(int32_t* out, int64_t k, int32_t amplitude, double pitch,
               int32_t sampleRate) {
  out[0] = 0;
  if (amplitude == 0 || pitch == 0.0) {
    std::fill(out + 1, out + k + 1, 0);
    return;
  }
  // The same values as a loop of std::sin calls, provably, but faster.
  renderSineRounded(amplitude, pitch, sampleRate, 1, k, out + 1);
}

// One token: its tone, or the wrong note told and the short rest.
void renderToken(SampleBuffer& buffer, const ToneFormat& format, TextView token,
                 int64_t number, int32_t tempo, const WrongTokenSink& sink,
                 int32_t& wrongNotes) {
  const std::optional<NoteSpec> note = parseNoteToken(token);
  if (note &&
      appendTone(buffer, format, noteLengthMs(note->durationUnits, tempo),
                 note->noteName, note->octave)) {
    return;
  }
  if (wrongNotes < INT32_MAX) ++wrongNotes;
  if (sink) sink({token, number, wrongNotes});
  const ToneFormat silent{0.0F, format.sampleRate, format.bitsPerSample};
  static_cast<void>(
      appendTone(buffer, silent, wrongNoteRestMs(tempo), u"-", 1));
}

// 8-bit PCM is unsigned: v + 128, kept to its low 8 bits (computed unsigned,
// so that no value can overflow).
uint8_t unsigned8(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) + 128U);
}

// Writes the samples behind the header, channels of a frame side by side.
void packSamples(const SampleBuffer& buffer, int32_t bitsPerSample,
                 int64_t blockAlign, uint8_t* data) {
  const size_t frames = static_cast<size_t>(buffer.frameCount());
  const size_t block = static_cast<size_t>(blockAlign);
  for (int32_t channel = 0; channel < buffer.channelCount(); ++channel) {
    const int32_t* values = buffer.channelData(channel);
    if (bitsPerSample == 8) {
      uint8_t* out = data + channel;
      for (size_t i = 0; i < frames; ++i) out[i * block] = unsigned8(values[i]);
    } else {
      uint8_t* out = data + 2 * static_cast<size_t>(channel);
      for (size_t i = 0; i < frames; ++i) {
        putLe16(out + i * block, static_cast<uint32_t>(values[i]));
      }
    }
  }
}

}  // namespace

bool appendTone(SampleBuffer& buffer, const ToneFormat& format,
                int32_t durationMs, TextView noteName, int32_t octave) {
  const int64_t start = buffer.lastFrameIndex();
  const int64_t k = toneFrameCount(format.sampleRate, durationMs);
  const std::optional<float> baseHz = NoteFrequencyTable::lookup(noteName);
  if (!baseHz) return false;
  const int32_t amplitude = toneAmplitude(format.volume, format.bitsPerSample);
  buffer.resizeFrames(start + k + 1);
  writeSine(buffer.channelData(0) + start, k, amplitude,
            tonePitch(*baseHz, octave), format.sampleRate);
  return true;
}

int32_t renderNotes(SampleBuffer& buffer, const ToneFormat& format,
                    TextView noteText, int32_t tempo,
                    const WrongTokenSink& wrongNotes) {
  int32_t found = 0;
  int64_t number = 0;
  // The fields between single spaces, up to the first empty one.
  size_t start = 0;
  while (true) {
    const size_t end = noteText.find(u' ', start);
    const TextView token = noteText.substr(
        start, end == TextView::npos ? TextView::npos : end - start);
    if (token.empty()) break;
    renderToken(buffer, format, token, ++number, tempo, wrongNotes, found);
    if (end == TextView::npos) break;
    start = end + 1;
  }
  return found;
}

bool buildWavImage(const SampleBuffer& buffer, int32_t sampleRate,
                   int32_t bitsPerSample, WavImage& image) {
  const int32_t channels = buffer.channelCount();
  const std::optional<WavHeaderBytes> header =
      wavHeader(buffer.frameCount(), channels, sampleRate, bitsPerSample);
  if (!header) return false;
  const size_t size = static_cast<size_t>(
      wavImageSize(buffer.frameCount(), channels, bitsPerSample));
  // Fresh storage, on huge pages where offered: filling a large image
  // page by page would otherwise cost a fault for every 4 KiB.
  WavImage filled;
  try {
    filled.reserve(size);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the image: refused like any other
  }
  adviseHugePages(filled.data(), filled.capacity());
  filled.resize(size);
  std::copy(header->begin(), header->end(), filled.begin());
  packSamples(buffer, bitsPerSample, int64_t{channels} * bitsPerSample / 8,
              filled.data() + kWavHeaderSize);
  image = std::move(filled);
  return true;
}

void playTune(const SampleBuffer& buffer, int32_t sampleRate,
              int32_t bitsPerSample, StatusConsole& console, AudioOutput& audio,
              Clock& clock) {
  WavImage image(1, 0);
  buildWavImage(buffer, sampleRate, bitsPerSample, image);
  ConsoleReporter reporter(console);
  runPlayingStage(reporter, audio, clock, [&] {
    return audio.loadWavSound(image.data(), image.size());
  });
}

}  // namespace warblet

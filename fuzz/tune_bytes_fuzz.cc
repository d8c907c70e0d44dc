// Tune file bytes through every stage that reads them: decoding and
// normalising (read in short pieces and all at once, which must agree, and
// against a step-by-step rendering of the normalisation), the tempo header,
// the frame count, and for tunes of a few seconds at most the rendering, the
// WAV image and the player's and warblet-wav's whole runs with fake devices.
// Longer tunes are only counted, so that no input can ask for hours of
// samples; one whose image would not fit is refused by the runs before they
// render anything, which is checked too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/player.h"
#include "front/wav_command.h"
#include "fuzz/fuzz_support.h"
#include "platform/wav_format.h"
#include "status/status.h"
#include "synth/wav_image.h"
#include "tests/fakes/fakes.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/tune_text_steps.h"
#include "tune/render_notes.h"
#include "tune/rmid_file.h"
#include "tune/rtttl_recognition.h"
#include "tune/tempo_header.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

constexpr int32_t kSampleRate = kTuneSound.sampleRate;
constexpr int32_t kBitsPerSample = kTuneSound.bitsPerSample;
constexpr int32_t kAmplitude = 26;  // round(0.1F * 255)
constexpr int64_t kRenderedFramesCap = kSampleRate / 2;

// A tune file that hands its bytes out in short reads of varying length, so
// that every way of cutting a character or a mark in two is met.
class PiecewiseTuneFile : public TuneFile {
 public:
  PiecewiseTuneFile(const uint8_t* data, size_t size)
      : data_(data), size_(size), step_(size * 2654435761U) {}
  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    if (closed_) return DeviceStatus::failure(DeviceFailure::kClosed, "closed");
    step_ = step_ * 6364136223846793005ULL + 1442695040888963407ULL;
    size_t piece = 1 + static_cast<size_t>(step_ >> 59);  // 1 to 32
    piece = std::min<size_t>({piece, size, size_ - position_});
    std::copy(data_ + position_, data_ + position_ + piece, buffer);
    position_ += piece;
    return piece;
  }
  int64_t length() override { return static_cast<int64_t>(size_); }
  void close() override { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  uint64_t step_;
  bool closed_ = false;
};

void checkNormalisedForm(const Text& text) {
  for (const char16_t unit : text) {
    require(unit != u'\r' && unit != u'\n' && unit != u'\t' && unit != 0);
  }
  require(text.find(u"  ") == Text::npos);
  require(text.empty() || (text.front() != u' ' && text.back() != u' '));
}

Text loadedText(const uint8_t* data, size_t size) {
  PiecewiseTuneFile file(data, size);
  DeviceResult<Text> loaded = loadTuneText(file);
  require(loaded.ok() && file.closed());
  return std::move(*loaded);
}

TempoHeader checkedTempoHeader(const Text& text) {
  FakeRandom random;
  random.values = {200};
  TempoHeader header = parseTempoHeader(text, random);
  require(header.tempo >= 0);
  require(header.noteText.size() <= text.size());
  require(TextView(text).ends_with(header.noteText));
  require(random.requests.empty() == (header.found != TempoFound::kNegative));
  if (!random.requests.empty()) {
    require(random.requests.size() == 1 && header.tempo == 200);
  }
  return header;
}

// Renders a short tune and checks the samples and their image.
WavImage checkedRender(const TempoHeader& header, int64_t frames) {
  SampleBuffer buffer(1, 1);
  buffer.reserveFrames(frames);
  int32_t told = 0;
  const int32_t wrongNotes =
      renderNotes(buffer, kTuneSound, header.noteText, header.tempo,
                  [&](const WrongToken& wrong) {
                    require(wrong.count == ++told && !wrong.token.empty());
                  });
  require(buffer.frameCount() == frames);
  require(wrongNotes >= 0 && told == wrongNotes);
  for (int64_t i = 0; i < frames; ++i) {
    const int32_t value = buffer.value(0, i);
    require(value >= -kAmplitude && value <= kAmplitude);
  }
  WavImage image;
  require(buildWavImage(buffer, kSampleRate, kBitsPerSample, image));
  require(static_cast<int64_t>(image.size()) ==
          wavImageSize(frames, 1, kBitsPerSample));
  const std::optional<WavLayout> layout =
      findWavChunks(image.data(), image.size());
  require(layout && layout->dataOffset == 44 &&
          static_cast<int64_t>(layout->dataSize) == frames);
  for (int64_t i = 0; i < frames; ++i) {
    require(image[44 + i] == static_cast<uint8_t>(buffer.value(0, i) + 128));
  }
  return image;
}

const char kTunePath[] = "dir/tune.txt";

// The player's whole run on fake devices; returns the image it played, or
// an empty one when it played none.
std::vector<uint8_t> playedImage(const uint8_t* data, size_t size) {
  FakeConsole console;
  FakeFileSystem files;
  files.addFile(kTunePath,
                std::string(reinterpret_cast<const char*>(data), size));
  FakeClock clock;
  FakeRandom random;
  random.values = {200};
  FakeAudioOutput audio;
  Platform platform{console, files, clock, random, audio};
  PlayerResources resources;
  runPlayer(platform, resources, kTunePath);
  releaseResources(resources);
  require(console.items.size() >= 2);
  require(console.items.back().text == u"Done");
  require(console.items[console.items.size() - 2].text.empty());
  return audio.loadedImages.empty() ? std::vector<uint8_t>()
                                    : audio.loadedImages.back();
}

// warblet-wav's whole run on fake devices; returns its exit code and what it
// wrote.
int convertedImage(const uint8_t* data, size_t size, std::string& written) {
  FakeConsole console;
  FakeFileSystem files;
  files.addFile(kTunePath,
                std::string(reinterpret_cast<const char*>(data), size));
  FakeRandom random;
  random.values = {200};
  WavCommandDevices devices{console, files, random};
  // Left to decide the notation by the rule the player takes.
  const int status = runWavCommand({kTunePath, "out.wav"}, devices);
  const auto found = files.files.find("out.wav");
  written = found == files.files.end() ? std::string() : found->second;
  return status;
}

// The player and warblet-wav make the same image of every tune: for a
// text in Warblet's notation, `expected`; for a text that the rule takes
// for RTTTL, that of its conversion.
void checkWholeRuns(const uint8_t* data, size_t size, const WavImage* expected,
                    bool rtttl) {
  const std::vector<uint8_t> played = playedImage(data, size);
  std::string written;
  const int status = convertedImage(data, size, written);
  if (rtttl) {
    require(written == std::string(played.begin(), played.end()));
    require(status == (played.empty() ? kExitFailure : kExitSuccess));
    return;
  }
  if (expected == nullptr) {  // refused as too long
    require(played.empty() && written.empty());
    require(status == kExitFailure);
    return;
  }
  require(played == *expected);
  require(status == kExitSuccess);
  require(written == std::string(expected->begin(), expected->end()));
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  const Text decoded = decodeTuneBytes(data, size);
  const Text text = normaliseTuneText(decoded);
  require(loadedText(data, size) == text);
  require(normalisedStepByStep(decoded) == text);
  checkNormalisedForm(text);

  const TempoHeader header = checkedTempoHeader(text);
  const int64_t frames =
      countTuneFrames(header.noteText, header.tempo, kSampleRate);
  require(frames >= 1);
  // A MIDI file (by its header, or RIFF MIDI's) is no text: both programs
  // read it as MIDI, which the MIDI reader's target fuzzes.
  if (looksLikeMidi(
          std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  const bool rtttl = recogniseRtttl(decoded, text, 0).rtttl;
  if (frames <= kRenderedFramesCap && size > 0) {
    const WavImage image = checkedRender(header, frames);
    checkWholeRuns(data, size, &image, rtttl);
  } else if (!fitsOneWavImage(frames, 1, kBitsPerSample)) {
    checkWholeRuns(data, size, nullptr, rtttl);
  }
  return 0;
}

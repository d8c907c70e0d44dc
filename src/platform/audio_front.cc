#include "platform/audio_front.h"

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace warblet {
namespace {

constexpr uint16_t kMaxChannels = 255;

DeviceStatus unsupported(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnsupported, std::move(reason));
}

// Why the front does not play `format`; success when it does.
DeviceStatus checkFormat(const WavFormat& format) {
  if (format.formatCode != kPcmFormatCode) {
    return unsupported("format code " + std::to_string(format.formatCode) +
                       " is not plain PCM");
  }
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return unsupported(std::to_string(format.bitsPerSample) +
                       " bits per sample (8 and 16 are played)");
  }
  if (format.channels == 0 || format.channels > kMaxChannels) {
    return unsupported(std::to_string(format.channels) +
                       " channels (1 to 255 are played)");
  }
  const uint64_t frameBytes =
      uint64_t{format.channels} * (format.bitsPerSample / 8);
  if (format.sampleRate == 0 ||
      format.sampleRate > static_cast<uint32_t>(INT_MAX) ||
      format.sampleRate * frameBytes > UINT32_MAX) {
    return unsupported("a sample rate of " + std::to_string(format.sampleRate) +
                       " Hz");
  }
  return {};
}

class AudioFront final : public AudioOutput {
 public:
  explicit AudioFront(std::unique_ptr<AudioBackend> backend)
      : backend_(std::move(backend)) {}
  ~AudioFront() override { closeAudioOutput(); }

  DeviceStatus initAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kOpen) return {};
    if (state_ == State::kClosed) return closed(state_);
    DeviceStatus opened = backend_->open();
    if (opened.ok()) state_ = State::kOpen;
    return opened;
  }

  using AudioOutput::loadWavSound;
  DeviceResult<SoundHandle> loadWavSound(
      const uint8_t* image, size_t size,
      const WrittenExtent* written) override {
    if (closing_) return closed(State::kClosed);
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kOpen) return closed(state_);
    DeviceResult<PcmSound> checked = checkPcmImage(image, size);
    if (!checked) return checked.status();
    checked->written = written;
    DeviceResult<std::unique_ptr<BackendSound>> made =
        backend_->makeSound(*checked);
    if (!made) return made.status();
    const SoundHandle handle = nextHandle_++;
    sounds_[handle] = Sound{std::move(*made), checked->durationMs};
    return handle;
  }

  void startSound(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    if (found != sounds_.end()) found->second.sound->start();
  }

  int64_t soundDurationMs(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    return found == sounds_.end() ? 0 : found->second.durationMs;
  }

  SoundProgress soundProgress(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = sounds_.find(sound);
    return found == sounds_.end() ? SoundProgress{}
                                  : found->second.sound->progress();
  }

  void releaseSound(SoundHandle sound) override {
    std::lock_guard<std::mutex> hold(lock_);
    sounds_.erase(sound);
  }

  void closeAudioOutput() override {
    // Announced before the lock is taken, and the backend's waits given up,
    // so that loads and an init cannot keep the close waiting.
    closing_ = true;
    backend_->interrupt();
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kClosed) return;
    sounds_.clear();
    backend_->close();
    state_ = State::kClosed;
  }

 private:
  enum class State { kNotOpened, kOpen, kClosed };

  struct Sound {
    std::unique_ptr<BackendSound> sound;
    int64_t durationMs = 0;
  };

  static DeviceStatus closed(State state) {
    return DeviceStatus::failure(DeviceFailure::kClosed,
                                 state == State::kNotOpened
                                     ? "the audio output is not open"
                                     : "the audio output is closed");
  }

  std::atomic<bool> closing_{false};  // a close has begun: loads fail
  std::mutex lock_;
  State state_ = State::kNotOpened;
  std::unique_ptr<AudioBackend> backend_;
  std::map<SoundHandle, Sound> sounds_;
  SoundHandle nextHandle_ = 1;
};

}  // namespace

DeviceResult<PcmSound> checkPcmImage(const uint8_t* image, size_t size) {
  const std::optional<WavLayout> layout = findWavChunks(image, size);
  if (!layout) {
    return unsupported(
        "not a RIFF/WAVE image with a format chunk and a data chunk inside "
        "it");
  }
  DeviceStatus format = checkFormat(layout->format);
  if (!format.ok()) return format;
  PcmSound sound;
  sound.format = layout->format;
  const uint16_t frameBytes = static_cast<uint16_t>(
      sound.format.channels * (sound.format.bitsPerSample / 8));
  sound.format.blockAlign = frameBytes;
  sound.format.byteRate = sound.format.sampleRate * frameBytes;
  sound.samples = image + layout->dataOffset;
  sound.bytes = layout->dataSize - layout->dataSize % frameBytes;
  sound.dataOffset = layout->dataOffset;
  sound.durationMs = wavDurationMs(*layout);
  return sound;
}

std::unique_ptr<AudioOutput> makeAudioFront(
    std::unique_ptr<AudioBackend> backend) {
  return std::make_unique<AudioFront>(std::move(backend));
}

}  // namespace warblet

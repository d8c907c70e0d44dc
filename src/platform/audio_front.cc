/*
 * Turns an ordered list of backend makers into one audio output and reads WAV images for it. Init
 * moves the output from not opened to open, a close moves it to closed for good, and loads succeed
 * only between the two. A load checks the format, trims the samples to whole frames, has the open
 * backend make the sound and files it under a new handle, by which later calls find it. A WAV
 * image is first parsed into a format and a sample range, then takes the same load path. One lock
 * covers the state and the sounds; a second lets a close reach backends while the first is held.
 */
#include "platform/audio_front.h"

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/wav_format.h"

namespace warblet {
namespace {

// With 16-bit samples this makes a frame at most 510 bytes, which fits the 16 bits of
// PcmSound::frameBytes().
constexpr uint16_t kMaxChannels = 255;

DeviceStatus unsupported(std::string reason) {
  return DeviceStatus::failure(DeviceFailure::kUnsupported, std::move(reason));
}

// Why the front does not play `format`; success when it does.
DeviceStatus checkFormat(const SoundFormat& format) {
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return unsupported(std::to_string(format.bitsPerSample) +
                       " bits per sample (8 and 16 are played)");
  }
  if (format.channels == 0 || format.channels > kMaxChannels) {
    return unsupported(std::to_string(format.channels) +
                       " channels (1 to 255 are played)");
  }
  // Held in 64 bits so that the byte rate below cannot wrap before it is compared. 16-bit stereo
  // has 4-byte frames, so 1073741823 Hz passes (4294967292 bytes a second) and 1073741824 Hz is
  // refused.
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

// floor(frames * 1000 / rate) of `bytes` in a checked format, in 64-bit
// arithmetic.
int64_t durationMsOf(const PcmSound& sound, size_t bytes) {
  const uint64_t frames = uint64_t{bytes} / sound.frameBytes();
  const uint64_t rate = sound.format.sampleRate;
  // Whole seconds and the remainder are scaled apart, so a huge frame count is never multiplied by
  // 1000 directly. 66150 frames at 44100 Hz give 1000 + 22050 * 1000 / 44100 = 1500 ms.
  return static_cast<int64_t>(frames / rate * 1000 +
                              frames % rate * 1000 / rate);
}

class AudioFront final : public AudioOutput {
 public:
  AudioFront(std::vector<AudioBackendMaker> makers, const SoundFormat& likely)
      : makers_(std::move(makers)), likely_(likely) {
    if (!makers_.empty()) backends_.push_back(makers_[0](likely_));
  }
  // Runs the full close, so that sounds are freed and backends closed before the members go. After
  // an earlier close it only repeats the interrupts.
  ~AudioFront() override { closeAudioOutput(); }

  DeviceStatus initAudioOutput() override {
    std::lock_guard<std::mutex> hold(lock_);
    // A repeated init succeeds without opening anything again. After a failed one the state is
    // still kNotOpened, so the next init tries the list from its start, reusing the backends
    // already made.
    if (state_ == State::kOpen) return {};
    if (state_ == State::kClosed) return closed(state_);
    // This answer stands only when the list of makers is empty; otherwise each failed open
    // replaces it.
    DeviceStatus failure = DeviceStatus::failure(DeviceFailure::kUnavailable,
                                                 "no audio output is built");
    std::string reasons;
    for (size_t i = 0; i < makers_.size(); ++i) {
      AudioBackend* backend = backendAt(i);
      if (backend == nullptr) return closed(state_);
      DeviceStatus opened = backend->open();
      if (opened.ok()) {
        open_ = backend;
        state_ = State::kOpen;
        return opened;
      }
      reasons += (reasons.empty() ? "" : "; ") + opened.reason();
      failure = DeviceStatus::failure(opened.kind(), reasons);
    }
    return failure;
  }

  DeviceResult<SoundHandle> loadSound(const SoundFormat& format,
                                      const uint8_t* samples, size_t bytes,
                                      const WrittenExtent* written) override {
    // Read before taking the lock, so a load that comes after a close has begun fails at once
    // instead of competing with it for the lock.
    if (closing_) return closed(State::kClosed);
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != State::kOpen) return closed(state_);
    const DeviceStatus checked = checkFormat(format);
    if (!checked.ok()) return checked;
    PcmSound sound;
    sound.format = format;
    sound.samples = samples;
    // The format check must come first, as it rules out a frame of 0 bytes. 10 bytes of 16-bit
    // stereo become 8, two whole frames.
    sound.bytes = bytes - bytes % sound.frameBytes();
    sound.written = written;
    sound.durationMs = durationMsOf(sound, bytes);
    DeviceResult<std::unique_ptr<BackendSound>> made = open_->makeSound(sound);
    if (!made) return made.status();
    // Taken only once the backend has made the sound. Numbers are not reused after a release, so
    // an old handle does not reach a newer sound.
    const SoundHandle handle = nextHandle_++;
    sounds_[handle] = Sound{std::move(*made), sound.durationMs};
    return handle;
  }

  DeviceResult<SoundHandle> loadWavSound(const uint8_t* image,
                                         size_t size) override {
    const DeviceResult<WavSound> sound = readWavSound(image, size);
    if (!sound) {
      // The output's state outranks the image's fault: a bad image given to an output that is not
      // open is answered with kClosed.
      if (closing_) return closed(State::kClosed);
      std::lock_guard<std::mutex> hold(lock_);
      if (state_ != State::kOpen) return closed(state_);
      return sound.status();
    }
    return loadSound(sound->format, sound->samples, sound->bytes, nullptr);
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
    // Erasing destroys the backend's sound, which stops it if it plays. An unknown handle changes
    // nothing.
    sounds_.erase(sound);
  }

  void closeAudioOutput() override {
    // Announced before the lock is taken, and every backend's waits given
    // up, so that loads and an init cannot keep the close waiting.
    {
      std::lock_guard<std::mutex> hold(madeLock_);
      // Set under madeLock_, so a backend being made at this moment is either in the list and
      // interrupted below, or never made because backendAt() sees the flag.
      closing_ = true;
      for (const auto& backend : backends_) backend->interrupt();
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kClosed) return;
    // Sounds go before their backends, since a backend's close() expects every sound to be freed.
    sounds_.clear();
    for (const auto& backend : backends_) backend->close();
    open_ = nullptr;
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

  // The list's backend at `index`, made now where it is not yet; nothing
  // once a close has begun. Under lock_.
  AudioBackend* backendAt(size_t index) {
    std::lock_guard<std::mutex> hold(madeLock_);
    if (closing_) return nullptr;
    while (backends_.size() <= index) {
      // The next maker is picked by the list's size, which keeps backends_[i] the product of
      // makers_[i].
      backends_.push_back(makers_[backends_.size()](likely_));
    }
    return backends_[index].get();
  }

  const std::vector<AudioBackendMaker> makers_;
  const SoundFormat likely_;
  std::atomic<bool> closing_{false};  // a close has begun: loads fail
  std::mutex lock_;
  // Guards the list of made backends against a close's interrupt; taken
  // alone, or under lock_, never the other way round.
  std::mutex madeLock_;
  std::vector<std::unique_ptr<AudioBackend>>
      backends_;  // made, kept to the end
  State state_ = State::kNotOpened;
  // Points into backends_, which never shrinks; set only while the state is kOpen.
  AudioBackend* open_ = nullptr;  // the backend that opened
  std::map<SoundHandle, Sound> sounds_;
  SoundHandle nextHandle_ = 1;
};

}  // namespace

// The result points into `image`, which must outlive its use. Bit depth, channels and rate are
// passed on as found, for loadSound() to check.
DeviceResult<WavSound> readWavSound(const uint8_t* image, size_t size) {
  const std::optional<WavLayout> layout = findWavChunks(image, size);
  if (!layout) {
    return unsupported(
        "not a RIFF/WAVE image with a format chunk and a data chunk inside "
        "it");
  }
  if (layout->format.formatCode != kPcmFormatCode) {
    return unsupported("format code " +
                       std::to_string(layout->format.formatCode) +
                       " is not plain PCM");
  }
  WavSound sound;
  sound.format.channels = layout->format.channels;
  sound.format.sampleRate = layout->format.sampleRate;
  sound.format.bitsPerSample = layout->format.bitsPerSample;
  sound.samples = image + layout->dataOffset;
  sound.bytes = layout->dataSize;
  return sound;
}

std::unique_ptr<AudioOutput> makeAudioFront(
    std::vector<AudioBackendMaker> backends, const SoundFormat& likely) {
  return std::make_unique<AudioFront>(std::move(backends), likely);
}

}  // namespace warblet

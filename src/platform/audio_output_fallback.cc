/*
 * Forwards calls to whichever of two outputs opened, through one atomic pointer that stays null
 * until an init succeeds. An init tries the first output, then makes the second if it must and
 * tries that. The lock covers only the closed flag and the making of the second output, so that an
 * init and a close on another thread agree on whether there is a second one to close. Closing
 * leaves the pointer set: later calls reach the closed output.
 */
#include "platform/audio_output_fallback.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace warblet {
namespace {

DeviceStatus closedStatus() {
  return DeviceStatus::failure(DeviceFailure::kClosed,
                               "the audio output is not open");
}

class FallbackAudioOutput final : public AudioOutput {
 public:
  FallbackAudioOutput(std::unique_ptr<AudioOutput> first,
                      std::function<std::unique_ptr<AudioOutput>()> makeSecond)
      : first_(std::move(first)), makeSecond_(std::move(makeSecond)) {}
  ~FallbackAudioOutput() override { closeAudioOutput(); }

  // Where neither opens, the second's failure, with the first's reason
  // before its own.
  DeviceStatus initAudioOutput() override {
    // After a success the same output answers again; after a failure the pointer is still null, so
    // both are tried anew.
    if (AudioOutput* open = open_.load()) return open->initAudioOutput();
    DeviceStatus first = first_->initAudioOutput();
    if (first.ok()) {
      open_ = first_.get();
      return first;
    }
    AudioOutput* second = nullptr;
    {
      // Checking the flag and making the output under one lock leaves two outcomes: a close that
      // came earlier stops the init here, and a later one finds `second_` and closes it.
      std::lock_guard<std::mutex> hold(lock_);
      if (closed_) return closedStatus();
      if (second_ == nullptr) second_ = makeSecond_();
      // The init below runs on this copy, outside the lock, so that a close need not wait for it.
      second = second_.get();
    }
    if (second == nullptr) return first;
    // A close meanwhile closes the second output too, whose init then
    // fails.
    DeviceStatus opened = second->initAudioOutput();
    if (!opened.ok()) {
      return DeviceStatus::failure(opened.kind(),
                                   first.reason() + "; " + opened.reason());
    }
    // Set only after the init succeeded, so other calls do not reach an output that is still
    // opening.
    open_ = second;
    return opened;
  }

  using AudioOutput::loadWavSound;
  DeviceResult<SoundHandle> loadWavSound(
      const uint8_t* image, size_t size,
      const WrittenExtent* written) override {
    AudioOutput* open = open_.load();
    if (open == nullptr) return closedStatus();
    return open->loadWavSound(image, size, written);
  }

  void startSound(SoundHandle sound) override {
    if (AudioOutput* open = open_.load()) open->startSound(sound);
  }

  int64_t soundDurationMs(SoundHandle sound) override {
    AudioOutput* open = open_.load();
    return open == nullptr ? 0 : open->soundDurationMs(sound);
  }

  SoundProgress soundProgress(SoundHandle sound) override {
    AudioOutput* open = open_.load();
    return open == nullptr ? SoundProgress{} : open->soundProgress(sound);
  }

  void releaseSound(SoundHandle sound) override {
    if (AudioOutput* open = open_.load()) open->releaseSound(sound);
  }

  void closeAudioOutput() override {
    AudioOutput* second = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
      second = second_.get();
    }
    // Closed even if it never opened, since its init may be waiting on another thread.
    first_->closeAudioOutput();
    if (second != nullptr) second->closeAudioOutput();
  }

 private:
  const std::unique_ptr<AudioOutput> first_;
  const std::function<std::unique_ptr<AudioOutput>()> makeSecond_;
  std::mutex lock_;
  bool closed_ = false;                  // guarded by lock_
  std::unique_ptr<AudioOutput> second_;  // made under lock_, kept to the end
  // Not owning: points into `first_` or `second_`, which both live as long as this object.
  std::atomic<AudioOutput*> open_{nullptr};
};

}  // namespace

std::unique_ptr<AudioOutput> makeFallbackAudioOutput(
    std::unique_ptr<AudioOutput> first,
    std::function<std::unique_ptr<AudioOutput>()> makeSecond) {
  return std::make_unique<FallbackAudioOutput>(std::move(first),
                                               std::move(makeSecond));
}

}  // namespace warblet

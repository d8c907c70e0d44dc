/*
 * Acts as an audio device that is never available: initialisation fails, no image yields a handle,
 * each duration is 0 and the other calls do nothing. No state is kept, so the calls may come in
 * any order.
 */
#include "platform/linux/linux_platform.h"

namespace warblet {
namespace {

// Placeholder: a machine without sound.
class SdlAudioOutput : public AudioOutput {
 public:
  bool initAudioOutput() override { return false; }
  std::optional<SoundHandle> loadWavSound(const uint8_t* /*image*/,
                                          size_t /*size*/) override {
    return std::nullopt;
  }
  void startSound(SoundHandle /*sound*/) override {}
  int64_t soundDurationMs(SoundHandle /*sound*/) override { return 0; }
  void releaseSound(SoundHandle /*sound*/) override {}
  void closeAudioOutput() override {}
};

}  // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput() {
  return std::make_unique<SdlAudioOutput>();
}

}  // namespace warblet

// The system's audio output where it plays through SDL2.
#include "platform/sdl/sdl_audio_output.h"
#include "platform/system_devices.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSystemAudioOutput() {
  return makeSdlAudioOutput();
}

}  // namespace warblet

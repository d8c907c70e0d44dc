// The system's audio output where it plays through SDL2.
#include "devices/sdl/audio_output_sdl.h"
#include "devices/system_devices.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSystemAudioOutput() {
  return makeSdlAudioOutput();
}

}  // namespace warblet

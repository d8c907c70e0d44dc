// The system's audio output of warblet-sdl: SDL2 alone, as the player played
// before it spoke to the sound server itself. bench/compare times its first
// sound beside the player's; linked ahead of the devices' library, this
// definition takes the place of the one there.
#include "devices/sdl/audio_output_sdl.h"
#include "devices/system_devices.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSystemAudioOutput(const SoundFormat& likely) {
  return makeAudioFront({makeSdlBackend}, likely);
}

}  // namespace warblet

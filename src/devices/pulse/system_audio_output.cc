// The system's audio output on Linux: the sound server spoken to directly
// (PulseAudio, or PipeWire through pipewire-pulse), and SDL2 where no
// server answers, libpulse is missing or its stream does not open. SDL also
// serves systems with ALSA alone, or JACK; its library is loaded only then.
#include "devices/pulse/audio_output_pulse.h"
#include "devices/sdl/audio_output_sdl.h"
#include "devices/system_devices.h"

namespace warblet {

std::unique_ptr<AudioOutput> makeSystemAudioOutput(const SoundFormat& likely) {
  return makeAudioFront({makePulseBackend, makeSdlBackend}, likely);
}

}  // namespace warblet

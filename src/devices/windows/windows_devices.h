// The real devices on Windows, each in a file of its own here.
#pragma once

#include <memory>

#include "platform/audio_front.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random_source.h"

namespace warblet {

std::unique_ptr<FileSystem> makeWindowsFileSystem();
std::unique_ptr<Clock> makeWindowsClock();
std::unique_ptr<RandomSource> makeWindowsRandom();
std::unique_ptr<AudioBackend> makeDirectSoundBackend(const SoundFormat& likely);

}  // namespace warblet

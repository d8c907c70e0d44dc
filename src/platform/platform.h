// The devices one run of the player uses, gathered so that the run flow can
// be driven with real devices or with fakes. The record owns nothing: every
// device outlives the run it is given to.
#pragma once

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random_source.h"

namespace warblet {

struct Platform {
  StatusConsole& console;
  FileSystem& files;
  Clock& clock;
  RandomSource& random;
  AudioOutput& audio;
};

}  // namespace warblet

// The player's sound of a planned tune: its sample bytes, made in the
// background from the plan while it plays. A long tune's bytes go through a
// ring of a few pieces (synth/pcm8_ring.h) that the output reads from as
// they are made, so that memory stays flat in the tune's length; a short
// one, or one on a system without threads, is made into one whole image.
// The plan must outlive the sound.
#pragma once

#include <memory>

#include "platform/audio_output.h"
#include "platform/device_status.h"
#include "platform/written_extent.h"
#include "synth/pcm8_render.h"
#include "synth/pcm8_ring.h"
#include "synth/tone_plan.h"
#include "synth/wav_image.h"

namespace warblet {

// Destroyed in reverse order: the making ends before its bytes go.
struct TuneSound {
  WavImageBlock image;  // a whole image, where there is no ring
  int64_t frames = 0;
  WrittenExtent written;
  std::unique_ptr<Pcm8Rendering> rendering;
  std::unique_ptr<Pcm8RingRendering> ring;
};

// Makes the plan's sound ready to play, its first bytes made. False when
// its memory cannot be had. The plan's frames fit one image.
bool prepareTuneSound(const TonePlan& plan, TuneSound& sound);

// Lets the background making go on past the first bytes.
void startMakingTuneSound(TuneSound& sound);

// Loads the sound into `audio`, in the tune's format.
DeviceResult<SoundHandle> loadTuneSound(const TuneSound& sound,
                                        AudioOutput& audio);

}  // namespace warblet

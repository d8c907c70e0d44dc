// PCM in any of the shapes warblet-wav writes, straight from a TonePlan: 8
// bits (unsigned, 128 the silence) or 16 (signed, little-endian), as the
// plan says, and the tune played `repeat` times in a row, seamlessly (each
// repetition's first value, 0, takes the place of the last value of the one
// before). Every value is that of the scalar formula (synth/fast_sine.h);
// one beyond what a sample holds is clipped, never wrapped round. For the
// player's own shape the bytes are those of pcm8_render.h. Made on the
// calling thread, a few hundred KiB at a time, whatever the tune's length.
#pragma once

#include <cstdint>

#include "synth/pcm8_render.h"
#include "synth/tone_plan.h"

namespace warblet {

// The frames of a tune of `frames` frames played `repeat` (1 or more) times:
// 1 + repeat * (frames - 1), saturating at INT64_MAX.
int64_t repeatedFrameCount(int64_t frames, int32_t repeat);

// Hands the bytes of the plan played `repeat` times to `take` in order, in
// pieces; stops at the first piece `take` refuses. True when every piece was
// taken. False at once for a plan of neither 8 nor 16 bits.
bool streamPcm(const TonePlan& plan, int32_t repeat, const Pcm8Sink& take);

}  // namespace warblet

/*
 * Renders a plan piece by piece: renderValues fills a buffer of 32-bit values, pack turns them
 * into sample bytes, and the sink gets them before the next piece is made. The same two buffers
 * serve each piece, so a sink that keeps the bytes must copy them. The last frame is left out of
 * the repetitions and handed over once at the end.
 */
#include "synth/pcm_render.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "synth/fast_sine.h"

namespace warblet {
namespace {

constexpr int64_t kPieceFrames = int64_t{1} << 15;

// The values of frames first .. first + count - 1 of the plan.
void renderValues(const TonePlan& plan, int64_t first, int64_t count,
                  int32_t* out) {
  // The reader gives only tones that sound, so rests keep these zeros.
  std::fill(out, out + count, 0);
  const int64_t end = first + count;
  TonePlan::Reader tones = plan.tonesFrom(first);
  PlannedTone tone{};
  while (tones.next(tone)) {
    if (tone.start >= end) break;
    // One past the last frame the tone decides.
    const int64_t decided = tone.start + tone.frames +
                            (tones.atLast() && plan.endsInSound() ? 1 : 0);
    // A tone of 5 frames starting at frame 10 decides frames 10 to 14; frame 15 is value 0 of what
    // follows, or the tone's own value 5 if it ends the tune.
    if (decided <= first) continue;
    // Its value 0 is the sine of 0, which the zeros hold already.
    const int64_t from = std::max(tone.start + 1, first);
    const int64_t to = std::min(end, decided);
    if (from >= to) continue;
    // The sine index counts from the tone's start, so a tone cut between two pieces goes on
    // without a jump.
    renderSineRounded(tone.amplitude, tone.pitch, plan.sampleRate(),
                      from - tone.start, to - from, out + (from - first));
  }
}

void pack(const int32_t* values, int64_t count, int32_t bitsPerSample,
          uint8_t* out) {
  for (int64_t i = 0; i < count; ++i) {
    if (bitsPerSample == 8) {
      const int32_t clipped = std::clamp(values[i], -128, 127);
      out[i] = static_cast<uint8_t>(clipped + 128);
    } else {
      const int32_t clipped = std::clamp(values[i], -32768, 32767);
      // The conversion is modulo 65536: -2 becomes 0xFFFE, written as FE FF.
      const auto bits = static_cast<uint16_t>(clipped);
      out[2 * i] = static_cast<uint8_t>(bits & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
    }
  }
}

}  // namespace

int64_t repeatedFrameCount(int64_t frames, int32_t repeat) {
  const int64_t body = std::max<int64_t>(frames - 1, 0);
  if (repeat <= 1) return body + 1;
  // Dividing first avoids the overflow the product could cause.
  if (body > (std::numeric_limits<int64_t>::max() - 1) / repeat) {
    return std::numeric_limits<int64_t>::max();
  }
  return body * repeat + 1;
}

bool streamPcm(const TonePlan& plan, int32_t repeat, const Pcm8Sink& take) {
  const int32_t bits = plan.bitsPerSample();
  if (bits != 8 && bits != 16) return false;
  const int64_t bytesPerFrame = bits / 8;
  const int64_t body = plan.frameCount() - 1;
  // A plan without tones has body 0; the lower bound 1 still leaves room for the last frame.
  const int64_t piece = std::clamp<int64_t>(body, 1, kPieceFrames);
  std::vector<int32_t> values(static_cast<size_t>(piece));
  std::vector<uint8_t> bytes(static_cast<size_t>(piece * bytesPerFrame));
  const auto hand = [&](int64_t first, int64_t count) {
    renderValues(plan, first, count, values.data());
    pack(values.data(), count, bits, bytes.data());
    return take(bytes.data(), static_cast<size_t>(count * bytesPerFrame));
  };
  for (int32_t time = 0; time < std::max(repeat, 1); ++time) {
    for (int64_t first = 0; first < body; first += piece) {
      if (!hand(first, std::min(piece, body - first))) return false;
    }
  }
  // The last frame: the last tone's value k, once.
  return hand(body, 1);
}

}  // namespace warblet

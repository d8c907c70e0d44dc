// A plan's 8-bit bytes (renderPcm8Frames()) made in the background into a
// ring of a few pieces, while a reader takes them through a WrittenExtent
// (platform/written_extent.h): memory stays at the ring whatever the
// tune's length. The ring holds the buffer's bytes from `base` on, the
// bytes before it being the caller's; `written` counts from the buffer's
// first byte. A worker makes each piece once the reader has let go of the
// piece that held its room. The plan and `written` must outlive the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/written_extent.h"
#include "synth/tone_plan.h"

namespace warblet {

// The ring's pieces; kPcm8PieceBytes each.
inline constexpr int64_t kPcm8RingPieces = 4;

class Pcm8RingRendering {
 public:
  // Raises `written` to `base` and the first piece, and starts the worker,
  // which makes the rest from startWorker() on. Throws std::bad_alloc when
  // the ring cannot be had, and std::system_error when the worker cannot be
  // started.
  Pcm8RingRendering(const TonePlan& plan, WrittenExtent& written, size_t base);
  // Ends the worker's waits and joins it.
  ~Pcm8RingRendering();
  Pcm8RingRendering(const Pcm8RingRendering&) = delete;
  Pcm8RingRendering& operator=(const Pcm8RingRendering&) = delete;

  // Lets the worker go on past the first piece; the second time nothing.
  void startWorker();
  // The ring's first byte.
  const uint8_t* start() const;

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
  std::thread worker_;
};

// The bytes a ring holds for a plan of `frames` frames: no more than the
// plan's own, in whole pieces.
size_t pcm8RingBytes(int64_t frames);

}  // namespace warblet

// 8-bit PCM straight from a TonePlan, one byte per frame: exactly the bytes
// the reference synthesis packs from its 32-bit buffer (v + 128, its low 8
// bits), without the buffer. Every value is computed from its own index, so
// any range of frames can be made on its own: at once, over threads, or
// piece by piece. The plan is only read and must outlive every call.
// Threads are started and joined inside each call; where one cannot be
// started, fewer do the work. Only streamPcm8() and Pcm8Rendering allocate,
// and throw std::bad_alloc when that cannot be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/written_extent.h"
#include "synth/tone_plan.h"

namespace warblet {

// The size of the pieces that streamPcm8() hands on.
inline constexpr int64_t kPcm8PieceBytes = int64_t{1} << 17;

// Writes frames first .. first + count - 1 of the plan's data, one byte
// each, to out[0 .. count - 1]. Requires 0 <= first, count >= 0 and
// first + count <= plan.frameCount(). Calls on disjoint ranges may run at
// the same time.
void renderPcm8Frames(const TonePlan& plan, int64_t first, int64_t count,
                      uint8_t* out);

// How many threads are worth using for `frames` frames on `cores` cores: 1
// for a short tune, where starting threads would cost more than they save,
// otherwise one per core up to the number of pieces of work. Without
// `cores`, for this machine's.
int pcm8RenderThreads(int64_t frames, int64_t cores);
int pcm8RenderThreads(int64_t frames);

// How many background workers a Pcm8Rendering of `frames` frames is worth:
// none for a short tune, which is made at once, else a few.
int pcm8BackgroundWorkers(int64_t frames);

// Writes all plan.frameCount() bytes to `out`, on up to `threads` threads,
// the calling one among them.
void renderPcm8(const TonePlan& plan, uint8_t* out, int threads);

// Hands the plan's bytes to `take` in order, in pieces of at most
// kPcm8PieceBytes, each as soon as it and all before it are ready. With
// more than one thread, `threads` workers render ahead into a fixed ring of
// 2 * threads pieces while the calling thread hands them on, so memory
// stays bounded whatever the tune's length. Stops at the first piece that
// `take` refuses; true when every piece was taken.
using Pcm8Sink = std::function<bool(const uint8_t* data, size_t size)>;
bool streamPcm8(const TonePlan& plan, int threads, const Pcm8Sink& take);

// Writes all plan.frameCount() bytes to `out` in the background, so that
// what is made can be used while the rest is still being made: pieces of
// kPcm8PieceBytes, in order, and `written` raised to `base` at once (what
// precedes out[0] counts as written) and then to `base` plus the bytes from
// out[0] on that are done, as each leading piece is. The calling
// thread makes the first piece in the constructor; with no `workers` it
// makes everything there. Otherwise `workers` threads of its own make the
// rest from startWorkers() on: the caller picks the moment, so that the
// workers' rendering does not compete with what must happen first. Where
// no thread can be started, or with no `workers`, the rest is handed to the
// waits where a system without threads serves them (platform/
// waiting_work.h: the browser's, a piece a slice), and otherwise made by
// the thread that calls startWorkers() or the constructor, there. The
// destructor starts the workers if nobody did and waits for their last
// piece; what is still left to the waits is withdrawn, unmade. The plan,
// `out` and `written` must outlive the object.
class Pcm8Rendering {
 public:
  Pcm8Rendering(const TonePlan& plan, uint8_t* out, int workers,
                WrittenExtent& written, size_t base);
  ~Pcm8Rendering();
  Pcm8Rendering(const Pcm8Rendering&) = delete;
  Pcm8Rendering& operator=(const Pcm8Rendering&) = delete;

  // Starts the workers; does nothing the second time, or without workers.
  // Not for two threads at once.
  void startWorkers();

 private:
  struct Pieces;
  class InWaits;
  void makeTheRestWithoutWorkers();

  std::unique_ptr<Pieces> pieces_;
  std::unique_ptr<InWaits> inWaits_;  // the rest as the waits' work
  int workerCount_ = 0;               // not yet started
  std::vector<std::thread> workers_;
};

}  // namespace warblet

#include "synth/pcm8_ring.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "synth/pcm8_render.h"

namespace warblet {
namespace {

// How long a worker's wait for room lasts before it looks again whether it
// was stopped (a stop ends the wait at once; this only bounds a missed
// wake-up).
constexpr std::chrono::milliseconds kRoomWait{100};

}  // namespace

size_t pcm8RingBytes(int64_t frames) {
  const int64_t pieces =
      (std::max<int64_t>(frames, 1) + kPcm8PieceBytes - 1) / kPcm8PieceBytes;
  return static_cast<size_t>(std::min(pieces, kPcm8RingPieces) *
                             kPcm8PieceBytes);
}

struct Pcm8RingRendering::Ring {
  Ring(const TonePlan& plan, WrittenExtent& written, size_t base)
      : plan(plan),
        written(written),
        base(base),
        bytes(pcm8RingBytes(plan.frameCount())),
        slots(static_cast<int64_t>(bytes) / kPcm8PieceBytes),
        pieces((plan.frameCount() + kPcm8PieceBytes - 1) / kPcm8PieceBytes),
        storage(new uint8_t[bytes]) {}

  // Makes piece `piece` into its room, which the reader has let go of.
  void make(int64_t piece) {
    const int64_t first = piece * kPcm8PieceBytes;
    const int64_t frames = std::min(kPcm8PieceBytes, plan.frameCount() - first);
    renderPcm8Frames(plan, first, frames,
                     storage.get() + (piece % slots) * kPcm8PieceBytes);
    written.publish(base + static_cast<size_t>(first + frames));
  }

  // Waits until the room of `piece` is free; false once stopped.
  bool waitForRoom(int64_t piece) {
    if (piece < slots) return true;
    const size_t needed =
        base + static_cast<size_t>((piece - slots + 1) * kPcm8PieceBytes);
    while (!written.waitForLetGo(needed, kRoomWait)) {
      if (stopped()) return false;
    }
    return true;
  }

  void work() {
    {
      std::unique_lock<std::mutex> hold(lock);
      go.wait(hold, [&] { return started || stop; });
      if (stop) return;
    }
    for (int64_t piece = 1; piece < pieces; ++piece) {
      if (!waitForRoom(piece)) return;
      make(piece);
    }
  }

  bool stopped() {
    std::lock_guard<std::mutex> hold(lock);
    return stop;
  }

  const TonePlan& plan;
  WrittenExtent& written;
  const size_t base;
  const size_t bytes;
  const int64_t slots;
  const int64_t pieces;
  // Not cleared: every byte is made before it is read.
  std::unique_ptr<uint8_t[]> storage;
  std::mutex lock;
  std::condition_variable go;
  bool started = false;  // under `lock`
  bool stop = false;     // under `lock`
};

Pcm8RingRendering::Pcm8RingRendering(const TonePlan& plan,
                                     WrittenExtent& written, size_t base)
    : ring_(std::make_unique<Ring>(plan, written, base)) {
  Ring& ring = *ring_;
  written.useRing(ring.storage.get(), ring.bytes, base);
  written.publish(base);
  // The first piece at once, for whoever waits for the first bytes.
  ring.make(0);
  if (ring.pieces > 1) worker_ = std::thread([&ring] { ring.work(); });
}

void Pcm8RingRendering::startWorker() {
  {
    std::lock_guard<std::mutex> hold(ring_->lock);
    ring_->started = true;
  }
  ring_->go.notify_all();
}

const uint8_t* Pcm8RingRendering::start() const { return ring_->storage.get(); }

Pcm8RingRendering::~Pcm8RingRendering() {
  {
    std::lock_guard<std::mutex> hold(ring_->lock);
    ring_->stop = true;
  }
  ring_->go.notify_all();
  ring_->written.endWaits();
  if (worker_.joinable()) worker_.join();
}

}  // namespace warblet

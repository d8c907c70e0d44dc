#include "synth/pcm8_render.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/waiting_work.h"
#include "synth/fast_sine.h"

namespace warblet {
namespace {

constexpr uint8_t kSilence = 0x80;  // the byte of the value 0

// The smallest piece of the tune a thread draws.
constexpr int64_t kMinPieceFrames = 1024;

// Below this many frames a thread is not worth starting (about half a
// millisecond of work on one core).
constexpr int64_t kFramesPerThread = int64_t{1} << 18;
constexpr int kMaxThreads = 64;

// The whole tune in this many pieces per thread at least, so that a thread
// that drew a silent stretch takes more of the rest.
constexpr int64_t kPiecesPerThread = 4;

// Threads that make a long tune in the background while it plays. Even one
// makes minutes of sound a second, far ahead of playback; more would only
// take the cores that the process's start and the sound server need then.
constexpr int kBackgroundWorkers = 2;

// The tone's values i = from .. from + count - 1, packed.
void writeTone(const TonePlan& plan, const PlannedTone& tone, int64_t from,
               int64_t count, uint8_t* out) {
  if (count > 0 && from == 0) {
    *out++ = kSilence;  // the sine of 0
    ++from;
    --count;
  }
  renderSinePcm8(tone.amplitude, tone.pitch, plan.sampleRate(), from, count,
                 out);
}

// Pieces of `pieceFrames` frames, drawn by any number of threads.
struct PieceQueue {
  const TonePlan& plan;
  uint8_t* out;
  int64_t pieceFrames;
  int64_t pieces;
  std::atomic<int64_t> next{0};

  void drain() {
    for (int64_t piece = next++; piece < pieces; piece = next++) {
      const int64_t first = piece * pieceFrames;
      const int64_t count = std::min(pieceFrames, plan.frameCount() - first);
      renderPcm8Frames(plan, first, count, out + first);
    }
  }
};

// Starts up to `count` threads running `work`; fewer where the system
// refuses more.
template <typename Work>
std::vector<std::thread> startThreads(int count, Work work) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return threads;
}

void joinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

// The ring of pieces behind streamPcm8: workers render piece n into slot
// n % slots once the piece that held the slot before has been handed on;
// the calling thread hands them on in order.
class PieceRing {
 public:
  PieceRing(const TonePlan& plan, int slots)
      : plan_(plan),
        slots_(slots),
        pieces_((plan.frameCount() + kPcm8PieceBytes - 1) / kPcm8PieceBytes),
        storage_(static_cast<size_t>(slots) *
                 static_cast<size_t>(kPcm8PieceBytes)),
        slotFreed_(static_cast<size_t>(slots)),
        ready_(static_cast<size_t>(slots), -1) {}

  void work() {
    while (true) {
      int64_t piece = 0;
      {
        std::unique_lock<std::mutex> hold(lock_);
        piece = next_++;
        slotFreed_[slotIndex(piece)].wait(hold, [&] {
          return stopped_ || piece >= pieces_ || piece < handedOn_ + slots_;
        });
        if (stopped_ || piece >= pieces_) return;
      }
      const int64_t first = piece * kPcm8PieceBytes;
      renderPcm8Frames(plan_, first, pieceSize(piece), slot(piece));
      {
        std::lock_guard<std::mutex> hold(lock_);
        ready_[slotIndex(piece)] = piece;
      }
      pieceReady_.notify_one();
    }
  }

  bool handOn(const Pcm8Sink& take) {
    bool taken = true;
    for (int64_t piece = 0; piece < pieces_ && taken; ++piece) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        pieceReady_.wait(hold,
                         [&] { return ready_[slotIndex(piece)] == piece; });
      }
      taken = take(slot(piece), static_cast<size_t>(pieceSize(piece)));
      {
        std::lock_guard<std::mutex> hold(lock_);
        handedOn_ = piece + 1;
      }
      // Only the worker drawn for piece + slots waits for this slot.
      slotFreed_[slotIndex(piece)].notify_all();
    }
    return taken;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;
    }
    for (std::condition_variable& freed : slotFreed_) freed.notify_all();
  }

 private:
  int64_t pieceSize(int64_t piece) const {
    return std::min(kPcm8PieceBytes,
                    plan_.frameCount() - piece * kPcm8PieceBytes);
  }
  size_t slotIndex(int64_t piece) const {
    return static_cast<size_t>(piece % slots_);
  }
  uint8_t* slot(int64_t piece) {
    return storage_.data() +
           slotIndex(piece) * static_cast<size_t>(kPcm8PieceBytes);
  }

  const TonePlan& plan_;
  const int64_t slots_;
  const int64_t pieces_;
  std::vector<uint8_t> storage_;
  std::mutex lock_;
  // Each waiter has its own: the calling thread waits for the next piece,
  // a worker for its piece's slot, so that no one is woken for nothing.
  std::condition_variable pieceReady_;
  std::vector<std::condition_variable> slotFreed_;
  std::vector<int64_t> ready_;  // the piece each slot holds, -1 for none
  int64_t next_ = 0;            // the next piece to render
  int64_t handedOn_ = 0;        // pieces handed on so far
  bool stopped_ = false;
};

bool streamSerially(const TonePlan& plan, const Pcm8Sink& take) {
  std::vector<uint8_t> piece(
      static_cast<size_t>(std::min(kPcm8PieceBytes, plan.frameCount())));
  for (int64_t first = 0; first < plan.frameCount(); first += kPcm8PieceBytes) {
    const int64_t count = std::min(kPcm8PieceBytes, plan.frameCount() - first);
    renderPcm8Frames(plan, first, count, piece.data());
    if (!take(piece.data(), static_cast<size_t>(count))) return false;
  }
  return true;
}

}  // namespace

void renderPcm8Frames(const TonePlan& plan, int64_t first, int64_t count,
                      uint8_t* out) {
  const int64_t end = first + count;
  TonePlan::Reader tones = plan.tonesFrom(first);
  PlannedTone tone{};
  int64_t at = first;
  while (at < end && tones.next(tone)) {
    if (tone.start >= end) break;
    // One past the last frame the tone decides.
    const int64_t decided = tone.start + tone.frames +
                            (tones.atLast() && plan.endsInSound() ? 1 : 0);
    if (decided <= at) continue;
    const int64_t from = std::max(tone.start, at);
    std::memset(out + (at - first), kSilence, static_cast<size_t>(from - at));
    const int64_t to = std::min(end, decided);
    writeTone(plan, tone, from - tone.start, to - from, out + (from - first));
    at = to;
  }
  std::memset(out + (at - first), kSilence, static_cast<size_t>(end - at));
}

int pcm8RenderThreads(int64_t frames, int64_t cores) {
  const int64_t worth = frames / kFramesPerThread;
  return static_cast<int>(
      std::clamp<int64_t>(std::min(worth, cores), 1, kMaxThreads));
}

int pcm8RenderThreads(int64_t frames) {
  return pcm8RenderThreads(frames, std::thread::hardware_concurrency());
}

void renderPcm8(const TonePlan& plan, uint8_t* out, int threads) {
  const int64_t frames = plan.frameCount();
  if (threads <= 1) {
    renderPcm8Frames(plan, 0, frames, out);
    return;
  }
  const int64_t wanted = int64_t{threads} * kPiecesPerThread;
  const int64_t pieceFrames =
      std::max<int64_t>((frames + wanted - 1) / wanted, kMinPieceFrames);
  PieceQueue queue{plan, out, pieceFrames,
                   (frames + pieceFrames - 1) / pieceFrames};
  std::vector<std::thread> helpers =
      startThreads(threads - 1, [&queue] { queue.drain(); });
  queue.drain();
  joinAll(helpers);
}

// The pieces behind Pcm8Rendering: drawn in order by the workers, and the
// count of leading pieces done raised as they finish, in whatever order.
struct Pcm8Rendering::Pieces {
  Pieces(const TonePlan& plan, uint8_t* out, WrittenExtent& written,
         size_t base)
      : plan(plan),
        out(out),
        written(written),
        base(base),
        count((plan.frameCount() + kPcm8PieceBytes - 1) / kPcm8PieceBytes),
        done(static_cast<size_t>(count), false) {}

  void work() {
    for (int64_t piece = next++; piece < count; piece = next++) workOn(piece);
  }

  void workOn(int64_t piece) {
    if (piece >= count) return;
    const int64_t first = piece * kPcm8PieceBytes;
    const int64_t frames = std::min(kPcm8PieceBytes, plan.frameCount() - first);
    renderPcm8Frames(plan, first, frames, out + first);
    finish(piece);
  }

  void finish(int64_t piece) {
    std::lock_guard<std::mutex> hold(lock);
    done[static_cast<size_t>(piece)] = true;
    while (leading < count && done[static_cast<size_t>(leading)]) ++leading;
    const int64_t bytes =
        std::min(leading * kPcm8PieceBytes, plan.frameCount());
    written.publish(base + static_cast<size_t>(bytes));
  }

  const TonePlan& plan;
  uint8_t* const out;
  WrittenExtent& written;
  const size_t base;
  const int64_t count;
  std::atomic<int64_t> next{0};
  std::mutex lock;
  std::vector<bool> done;  // under `lock`
  int64_t leading = 0;     // pieces done from the first on, under `lock`
};

// The rest of the pieces made in the waits of a system without threads, a
// piece a slice.
class Pcm8Rendering::InWaits : public WaitingWork {
 public:
  explicit InWaits(Pieces& pieces) : pieces_(pieces) {}
  bool runSlice() override {
    pieces_.workOn(pieces_.next++);
    return pieces_.next < pieces_.count;
  }

 private:
  Pieces& pieces_;
};

Pcm8Rendering::Pcm8Rendering(const TonePlan& plan, uint8_t* out, int workers,
                             WrittenExtent& written, size_t base)
    : pieces_(std::make_unique<Pieces>(plan, out, written, base)) {
  Pieces& pieces = *pieces_;
  written.publish(base);
  // The first piece at once, for whoever waits for the first bytes.
  pieces.workOn(pieces.next++);
  if (workers > 0) {
    workerCount_ = workers;
  } else {
    makeTheRestWithoutWorkers();
  }
}

// In the waits where they run work (the browser), else here and now.
void Pcm8Rendering::makeTheRestWithoutWorkers() {
  Pieces& pieces = *pieces_;
  if (pieces.next >= pieces.count) return;
  inWaits_ = std::make_unique<InWaits>(pieces);
  if (!handToWaits(*inWaits_)) {
    inWaits_.reset();
    pieces.work();
  }
}

void Pcm8Rendering::startWorkers() {
  if (workerCount_ == 0) return;
  Pieces& pieces = *pieces_;
  workers_ = startThreads(std::exchange(workerCount_, 0),
                          [&pieces] { pieces.work(); });
  if (workers_.empty()) {
    makeTheRestWithoutWorkers();
  }
}

int pcm8BackgroundWorkers(int64_t frames) {
  return pcm8RenderThreads(frames) > 1 ? kBackgroundWorkers : 0;
}

Pcm8Rendering::~Pcm8Rendering() {
  if (inWaits_ != nullptr) {
    // Nobody reads the image any more: what the waits have not made yet
    // is not made.
    withdrawFromWaits(*inWaits_);
    return;
  }
  startWorkers();
  if (inWaits_ != nullptr) withdrawFromWaits(*inWaits_);
  joinAll(workers_);
}

bool streamPcm8(const TonePlan& plan, int threads, const Pcm8Sink& take) {
  if (threads <= 1) return streamSerially(plan, take);
  PieceRing ring(plan, 2 * threads);
  std::vector<std::thread> workers =
      startThreads(threads, [&ring] { ring.work(); });
  if (workers.empty()) return streamSerially(plan, take);
  const bool taken = ring.handOn(take);
  ring.stop();
  joinAll(workers);
  return taken;
}

}  // namespace warblet

// A thread of its own for calls that may block for as long as something
// outside the process pleases (a sound server that has stopped answering,
// say), so that the caller waits for them only a bounded time.
//
// Calls run one at a time, in the order they were handed over; a call that
// outlasts its caller's bound keeps running, and every later call waits
// behind it. A call must own everything it touches (capture by value): it may
// outlive the caller's frame, the CallThread and the whole run. Not copyable;
// the methods may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace warblet {

class CallThread {
 public:
  // The thread is started by the first call (where it cannot be, by the
  // next: until then the calls wait, as behind a stuck one) and left
  // detached; once the CallThread is destroyed it runs the calls left and
  // then waits, idle, until the process ends: a library may keep state per
  // thread that only a live thread holds on to (SDL's error text, say).
  CallThread();
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Runs `call` on the thread; false when it had not finished within
  // `bound` (it still runs).
  bool runWithin(std::function<void()> call, std::chrono::milliseconds bound);

  // Runs `call` on the thread and returns its result, or nothing when it
  // had not finished within `bound` (the caller goes on without it).
  template <typename Result>
  std::optional<Result> callWithin(std::function<Result()> call,
                                   std::chrono::milliseconds bound);

  // Hands `call` over and returns at once.
  void post(std::function<void()> call);

  // True once every call handed over before this one has finished; false
  // when they had not within `bound`.
  bool waitIdleWithin(std::chrono::milliseconds bound);

 private:
  struct Shared;
  static void runCalls(const std::shared_ptr<Shared>& shared);
  // The number the call gets: it has finished once `finished` reaches it.
  uint64_t enqueue(std::function<void()> call);
  bool waitFor(uint64_t ticket, std::chrono::milliseconds bound);

  std::shared_ptr<Shared> shared_;
};

template <typename Result>
std::optional<Result> CallThread::callWithin(std::function<Result()> call,
                                             std::chrono::milliseconds bound) {
  // The result lives as long as whichever of the call and the caller keeps
  // it; the caller reads it only once the call has finished.
  auto result = std::make_shared<std::optional<Result>>();
  if (!runWithin([call = std::move(call), result] { *result = call(); },
                 bound)) {
    return std::nullopt;
  }
  return *result;
}

}  // namespace warblet

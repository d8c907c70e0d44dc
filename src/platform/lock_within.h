// Taking a mutex with a bound on the wait, for the paths that must not wait
// on a thread that may be stuck while it holds the mutex (a close event, the
// terminal's restore). The mutex is tried every millisecond: these paths are
// rare, and std::timed_mutex's timed wait is one that ThreadSanitizer cannot
// see, so that it would report every unlock after it as a fault.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace warblet {

// True, with `mutex` held by the caller, once it could be had within
// `bound`; false, without it, when not.
inline bool lockWithin(std::mutex& mutex, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace warblet

// Close events: the ways a run is ended from outside before it is done. A
// close event (the terminal going away, a request to terminate) puts the
// console back, releases the resources and ends the process; an interrupt key
// (Ctrl+C, Ctrl+\) puts the console back and ends the process at once,
// without releasing anything. The actions run on a thread of their own,
// never inside a signal handler, and the process ends by the event within
// kCloseEventBound whatever else is going on. Process-wide and one-shot:
// prepareCloseEvents() first, on the main thread before any other thread
// starts, then watchCloseEvents() once.
#pragma once

#include <chrono>
#include <functional>

namespace warblet {

inline constexpr std::chrono::milliseconds kCloseEventBound{2500};

struct CloseEventActions {
  // Runs on every event, first. Must stay usable until the process ends.
  // Should return within half a second.
  std::function<void()> restoreConsole;
  // Runs on a close event only, and only until stopReleasingOnClose().
  // Should return within a second and a half; past kCloseEventBound from the
  // event the process ends without waiting for it.
  std::function<void()> releaseResources;
};

// Holds the events back for the watcher in every thread started from now on,
// and keeps a write to a closed pipe or socket from ending the process (such
// a write fails instead).
void prepareCloseEvents();

// Starts the thread that waits for the events and runs the actions, which
// are kept until the process ends.
void watchCloseEvents(CloseEventActions actions);

// From now on no event runs releaseResources; waits while one runs it (at
// most until that event ends the process). An event after this still puts
// the console back and ends the process.
void stopReleasingOnClose();

}  // namespace warblet

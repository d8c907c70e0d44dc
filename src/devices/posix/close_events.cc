// Signals stand for the close events: SIGHUP (the terminal went away) and
// SIGTERM are close events; SIGINT (Ctrl+C) and SIGQUIT (Ctrl+\) are the
// interrupt keys. They stay blocked in every thread and one thread takes them
// with sigwait(), so the actions run as ordinary code; then it ends the
// process by the same signal at its default disposition, so that the parent
// sees how the process ended. A second thread, started when the event comes,
// does the same once kCloseEventBound has passed, wherever the actions stand.
#include "devices/close_events.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace warblet {
namespace {

struct CloseWatch {
  CloseEventActions actions;
  std::mutex releaseLock;
  bool releaseStopped = false;
};

// Never freed: an event may come while main() returns.
CloseWatch& closeWatch() {
  static CloseWatch* const watch = new CloseWatch;
  return *watch;
}

sigset_t closeSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGQUIT);
  return signals;
}

bool isCloseEvent(int signal) { return signal == SIGHUP || signal == SIGTERM; }

[[noreturn]] void endProcessBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the default action did not end it
}

// Ends the process by `signal` once the bound has passed, should the
// actions not have ended it by then.
void keepTheBound(int signal) {
  try {
    std::thread([signal] {
      std::this_thread::sleep_for(kCloseEventBound);
      endProcessBy(signal);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the actions alone decide when the process ends.
  }
}

void handleEvent(CloseWatch& watch, int signal) {
  keepTheBound(signal);
  if (watch.actions.restoreConsole) {
    watch.actions.restoreConsole();
  }
  if (isCloseEvent(signal)) {
    // Held until the process ends, so that stopReleasingOnClose() cannot
    // return while the resources are being released.
    watch.releaseLock.lock();
    if (!watch.releaseStopped && watch.actions.releaseResources) {
      watch.actions.releaseResources();
    }
  }
  endProcessBy(signal);
}

void waitForEvents(CloseWatch& watch) {
  const sigset_t signals = closeSignals();
  while (true) {
    int signal = 0;
    if (sigwait(&signals, &signal) == 0) {
      handleEvent(watch, signal);
    }
  }
}

}  // namespace

void prepareCloseEvents() {
  const sigset_t signals = closeSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void watchCloseEvents(CloseEventActions actions) {
  CloseWatch& watch = closeWatch();
  watch.actions = std::move(actions);
  std::thread(waitForEvents, std::ref(watch)).detach();
}

void stopReleasingOnClose() {
  CloseWatch& watch = closeWatch();
  std::lock_guard<std::mutex> hold(watch.releaseLock);
  watch.releaseStopped = true;
}

}  // namespace warblet

#include "devices/close_events.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/windows/console_control.h"

namespace warblet {
namespace {

// The system ends a process about five seconds after a close event whatever
// its handler does; the handler returns, and the process ends, within
// kCloseEventBound of the event.
constexpr std::chrono::milliseconds kEndingMargin{100};

struct CloseWatch {
  std::mutex actionsLock;  // guards `actions` while they are replaced
  CloseEventActions actions;
  std::mutex releaseLock;
  bool releaseStopped = false;
};

// Never freed: an event may come while main() returns.
CloseWatch& closeWatch() {
  static CloseWatch* const watch = new CloseWatch;
  return *watch;
}

bool isCloseEvent(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
         event == CTRL_SHUTDOWN_EVENT;
}

// Runs the release on a thread of its own and waits for it a bounded time:
// the release waits for whatever the main routine holds, and the handler
// must return before the system gives up on it. A release still waiting then
// ends with the process, having freed nothing that was in use.
void releaseUntil(CloseWatch& watch, std::function<void()> release,
                  std::chrono::steady_clock::time_point deadline) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([&watch, release = std::move(release), done] {
    {
      std::lock_guard<std::mutex> hold(watch.releaseLock);
      if (!watch.releaseStopped) release();
    }
    done->set_value();
  }).detach();
  finished.wait_until(deadline);
}

}  // namespace

BOOL WINAPI onConsoleControl(DWORD event) {
  const auto deadline =
      std::chrono::steady_clock::now() + kCloseEventBound - kEndingMargin;
  CloseWatch& watch = closeWatch();
  CloseEventActions actions;
  {
    std::lock_guard<std::mutex> hold(watch.actionsLock);
    actions = watch.actions;
  }
  if (actions.restoreConsole) actions.restoreConsole();
  if (isCloseEvent(event) && actions.releaseResources) {
    releaseUntil(watch, std::move(actions.releaseResources), deadline);
  }
  return FALSE;
}

namespace {

// What the system calls: the handler, then, for an interrupt key, the end of
// the process at once with the code the system's own handling gives it
// (STATUS_CONTROL_C_EXIT). TerminateProcess skips the libraries' teardown,
// which ExitProcess runs while other threads may still be inside a sound
// driver: under wine, the PulseAudio driver's teardown then ended the run by
// SIGSEGV (1 in 4 Ctrl+C during playback, every one where the server had
// stopped answering).
BOOL WINAPI onConsoleEvent(DWORD event) {
  const BOOL handled = onConsoleControl(event);
  if (!isCloseEvent(event)) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
  return handled;
}

}  // namespace

void prepareCloseEvents() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void watchCloseEvents(CloseEventActions actions) {
  CloseWatch& watch = closeWatch();
  std::lock_guard<std::mutex> hold(watch.actionsLock);
  watch.actions = std::move(actions);
}

void stopReleasingOnClose() {
  CloseWatch& watch = closeWatch();
  std::lock_guard<std::mutex> hold(watch.releaseLock);
  watch.releaseStopped = true;
}

}  // namespace warblet

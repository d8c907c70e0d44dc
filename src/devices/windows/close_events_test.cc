#include "devices/close_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "devices/windows/console_control.h"

namespace warblet {
namespace {

// The system never sends a close event under wine, and a real one ends the
// process; the handler is handed the events directly, with fake actions.
// One test, since the handler's state is the process's and one-way.
TEST(ConsoleControlTest, CloseEventsReleaseInterruptKeysOnlyRestore) {
  std::atomic<int> restores{0};
  std::atomic<int> releases{0};
  watchCloseEvents({.restoreConsole = [&restores] { ++restores; },
                    .releaseResources = [&releases] { ++releases; }});

  for (DWORD key : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    EXPECT_EQ(onConsoleControl(key), FALSE);
  }
  EXPECT_EQ(restores, 2);
  EXPECT_EQ(releases, 0);

  for (DWORD close : {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_LOGOFF_EVENT},
                      DWORD{CTRL_SHUTDOWN_EVENT}}) {
    EXPECT_EQ(onConsoleControl(close), FALSE);
  }
  EXPECT_EQ(restores, 5);
  // Each release runs on a thread of its own, which a busy machine may start
  // after the handler has stopped waiting for it: under wine on two loaded
  // cores, more than ten seconds later.
  for (int waited = 0; releases < 3 && waited < 60000; waited += 10) Sleep(10);
  EXPECT_EQ(releases, 3);

  // A release that cannot finish (it waits for what the main routine holds)
  // keeps the handler only a bounded time.
  std::atomic<bool> holding{true};
  watchCloseEvents({.restoreConsole = [] {},
                    .releaseResources =
                        [&holding] {
                          while (holding) Sleep(10);
                        }});
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(onConsoleControl(CTRL_CLOSE_EVENT), FALSE);
  const ULONGLONG waited = GetTickCount64() - start;
  // Within the 2.5 s the program promises (half a second more for a loaded
  // machine), and not much earlier.
  EXPECT_GE(waited, 2000U);
  EXPECT_LE(waited, 3000U);
  holding = false;

  // Once the main routine has released everything itself, no event does.
  std::atomic<int> late{0};
  watchCloseEvents(
      {.restoreConsole = [] {}, .releaseResources = [&late] { ++late; }});
  stopReleasingOnClose();
  EXPECT_EQ(onConsoleControl(CTRL_CLOSE_EVENT), FALSE);
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace warblet

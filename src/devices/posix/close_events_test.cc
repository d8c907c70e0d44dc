#include "devices/close_events.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace warblet {
namespace {

using ::testing::KilledBySignal;
using ::testing::StrEq;

void say(const char* text) {
  if (write(STDERR_FILENO, text, strlen(text)) < 0) {
    // Nothing to do about it in a dying child.
  }
}

// Runs in a death-test child: watches, sends `signal` to the whole process,
// and waits to be ended.
void watchAndSend(int signal, bool stopReleasingFirst) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prepareCloseEvents();
  watchCloseEvents({.restoreConsole = [] { say("restored\n"); },
                    .releaseResources = [] { say("released\n"); }});
  if (stopReleasingFirst) {
    stopReleasingOnClose();
  }
  kill(getpid(), signal);
  sleep(10);
  _exit(3);  // the event was lost
}

// Runs in a death-test child: an action that never returns, then the
// signal.
void sendWhileAnActionHangs(int signal, bool inRestore) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prepareCloseEvents();
  const auto hang = [] {
    say("hanging\n");
    while (true) pause();
  };
  CloseEventActions actions{.restoreConsole = [] {}, .releaseResources = [] {}};
  (inRestore ? actions.restoreConsole : actions.releaseResources) = hang;
  watchCloseEvents(std::move(actions));
  kill(getpid(), signal);
  sleep(30);
  _exit(3);  // the bound was not kept
}

class CloseEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CloseEventsTest, CloseEventsReleaseAndInterruptKeysDoNot) {
  const struct {
    int signal;
    const char* output;
  } cases[] = {
      {SIGHUP, "restored\nreleased\n"},
      {SIGTERM, "restored\nreleased\n"},
      {SIGINT, "restored\n"},
      {SIGQUIT, "restored\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(watchAndSend(c.signal, false), KilledBySignal(c.signal),
                StrEq(c.output))
        << strsignal(c.signal);
  }
}

TEST_F(CloseEventsTest, AfterTheStopACloseEventOnlyRestoresAndEnds) {
  EXPECT_EXIT(watchAndSend(SIGTERM, true), KilledBySignal(SIGTERM),
              StrEq("restored\n"));
}

// Whatever an action waits for, the process ends by the signal once the
// bound has passed, and not long after.
TEST_F(CloseEventsTest, AnActionThatNeverReturnsIsCutShortAtTheBound) {
  const struct {
    int signal;
    bool inRestore;
  } cases[] = {
      {SIGTERM, false},
      {SIGHUP, true},
      {SIGQUIT, true},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(sendWhileAnActionHangs(c.signal, c.inRestore),
                KilledBySignal(c.signal), StrEq("hanging\n"))
        << strsignal(c.signal);
    // The bound the program promises is 2.5 s; a second more allows for
    // starting the child and a loaded machine.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(2500)) << strsignal(c.signal);
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << strsignal(c.signal);
  }
}

TEST_F(CloseEventsTest, WriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
  EXPECT_EXIT(
      {
        prepareCloseEvents();
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        _exit(failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace warblet

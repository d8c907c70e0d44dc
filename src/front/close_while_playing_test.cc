// The close event while a tune plays, on the real SDL audio output (its
// "dummy" driver, which plays into nothing on a thread of SDL's own): the
// release from another thread must meet the main routine's own use of the
// output without a race, free the output once, and leave the main routine
// to end normally or the process to end by the signal. ThreadSanitizer runs
// these tests (scripts/test --tsan).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/close_events.h"
#include "devices/system_devices.h"
#include "front/player.h"
#include "tests/fakes/fakes.h"

namespace warblet {
namespace {

using ::testing::KilledBySignal;
using ::testing::StrEq;

constexpr char kTunePath[] = "tune.txt";
constexpr char kTune[] = "TEMPO=120 4C2 8D2";  // 750 ms
// 15.5 s: made in a ring as it plays, whose writer waits for the output.
constexpr char kLongTune[] = "TEMPO=60 1A 1B 2C 4- 1D 8E";

// Passes every call to the real output and counts the closes.
class CountingAudioOutput : public AudioOutput {
 public:
  explicit CountingAudioOutput(AudioOutput& real) : real_(real) {}
  DeviceStatus initAudioOutput() override { return real_.initAudioOutput(); }
  DeviceResult<SoundHandle> loadSound(const SoundFormat& format,
                                      const uint8_t* samples, size_t bytes,
                                      const WrittenExtent* written) override {
    return real_.loadSound(format, samples, bytes, written);
  }
  DeviceResult<SoundHandle> loadWavSound(const uint8_t* image,
                                         size_t size) override {
    return real_.loadWavSound(image, size);
  }
  void startSound(SoundHandle sound) override { real_.startSound(sound); }
  int64_t soundDurationMs(SoundHandle sound) override {
    return real_.soundDurationMs(sound);
  }
  SoundProgress soundProgress(SoundHandle sound) override {
    return real_.soundProgress(sound);
  }
  void releaseSound(SoundHandle sound) override { real_.releaseSound(sound); }
  void closeAudioOutput() override {
    ++closes;
    real_.closeAudioOutput();
  }

  std::atomic<int> closes{0};

 private:
  AudioOutput& real_;
};

// A clock whose first sleep (the playback wait: the run sleeps nowhere
// before it) calls `onPlaybackWait` and then returns at once; time moves
// only by the sleeps.
class PlaybackWaitClock : public Clock {
 public:
  explicit PlaybackWaitClock(std::function<void()> onPlaybackWait)
      : onPlaybackWait_(std::move(onPlaybackWait)) {}
  uint32_t readClockMs() override { return now_; }
  void sleepMs(int64_t ms) override {
    if (sleeps_++ == 0) onPlaybackWait_();
    now_ += static_cast<uint32_t>(ms);
  }

 private:
  std::function<void()> onPlaybackWait_;
  uint32_t now_ = 0;
  int sleeps_ = 0;
};

// SDL's dummy driver, and no sound server for the output to try first.
void useDummyAudioDriver() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("PULSE_SERVER", "unix:/nonexistent/warblet-no-server", 1);
}

struct PlayerUnderTest {
  explicit PlayerUnderTest(std::function<void()> onPlaybackWait,
                           const char* tune = kTune)
      : real(makeSystemAudioOutput(kTuneFormat)),
        audio(*real),
        clock(std::move(onPlaybackWait)),
        platform{console, files, clock, random, audio} {
    files.addFile(kTunePath, tune);
  }
  void run() { runPlayer(platform, resources, kTunePath); }

  FakeConsole console;
  FakeFileSystem files;
  FakeRandom random;
  std::unique_ptr<AudioOutput> real;
  CountingAudioOutput audio;
  PlaybackWaitClock clock;
  Platform platform;
  PlayerResources resources;
};

// The release runs on another thread at the moment playback has started,
// while the main routine goes straight on to release the sound and finish:
// for a tune made whole and for one made in a ring as it plays.
TEST(CloseWhilePlayingTest, ReleaseFromAnotherThreadMeetsTheMainRoutine) {
  useDummyAudioDriver();
  const struct {
    const char* tune;
    const char* timeLine;
  } tunes[] = {{kTune, "Playing.. OK\n  Time: 00:00:01"},
               {kLongTune, "Playing.. OK\n  Time: 00:00:16"}};
  for (int round = 0; round < 20; ++round) {
    const auto& tune = tunes[round % 2];
    std::mutex lock;
    std::condition_variable playing;
    bool started = false;
    std::unique_ptr<PlayerUnderTest> player;
    player = std::make_unique<PlayerUnderTest>(
        [&] {
          std::lock_guard<std::mutex> hold(lock);
          started = true;
          playing.notify_one();
        },
        tune.tune);
    std::thread closer([&] {
      std::unique_lock<std::mutex> hold(lock);
      playing.wait(hold, [&] { return started; });
      hold.unlock();
      releaseResources(player->resources);
    });
    player->run();
    closer.join();
    releaseResources(player->resources);

    ASSERT_EQ(player->audio.closes.load(), 1) << "round " << round;
    const std::string screen = player->console.screen();
    ASSERT_THAT(screen, ::testing::HasSubstr(tune.timeLine))
        << "round " << round;
    ASSERT_THAT(screen, ::testing::EndsWith("\nDone\n")) << "round " << round;
  }
}

void say(const char* text) {
  if (write(STDERR_FILENO, text, strlen(text)) < 0) {
    // Nothing to do about it in a dying child.
  }
}

// In a death-test child: the player with the real close-event watcher, and a
// close event (`signal`) sent to the process during the playback wait. The
// close path holds the resource lock once it has released, as the program's
// does, so the main routine cannot touch the output again.
[[noreturn]] void playAndSend(int signal) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  useDummyAudioDriver();
  prepareCloseEvents();
  PlayerUnderTest* player = nullptr;
  player = new PlayerUnderTest([&] {
    kill(getpid(), signal);
    sleep(10);  // ended by the watcher long before
  });
  watchCloseEvents({.restoreConsole = [] { say("restored\n"); },
                    .releaseResources =
                        [player] {
                          releaseResources(player->resources);
                          say(player->audio.closes == 1 ? "released once\n"
                                                        : "released wrongly\n");
                          player->resources.lock.lock();
                        }});
  player->run();
  say("the run was not ended\n");
  _exit(3);
}

TEST(CloseWhilePlayingTest, CloseEventReleasesOnceAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGHUP}) {
    EXPECT_EXIT(playAndSend(signal), KilledBySignal(signal),
                StrEq("restored\nreleased once\n"))
        << strsignal(signal);
  }
}

TEST(CloseWhilePlayingTest, InterruptKeyEndsTheProcessWithoutRelease) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(playAndSend(SIGINT), KilledBySignal(SIGINT), StrEq("restored\n"));
}

}  // namespace
}  // namespace warblet

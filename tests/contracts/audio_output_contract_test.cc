// What every AudioOutput promises (platform/audio_output.h), checked on the
// system's own output, on each output the system is built with, and on the
// front over a recording backend. SDL plays into nothing (its dummy
// driver); PulseAudio and DirectSound play where there is a server or a
// device, and the cases that need an open output are skipped where there is
// none (wine without a sound server has no device).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devices/system_devices.h"
#ifdef _WIN32
#include "devices/windows/windows_devices.h"
#else
#include "devices/pulse/audio_output_pulse.h"
#include "devices/sdl/audio_output_sdl.h"
#endif
#include "platform/audio_front.h"
#include "synth/tone.h"
#include "tests/fakes/fakes.h"
#include "tests/support/wav_bytes.h"

namespace warblet {
namespace {

struct AudioOutputMaker {
  const char* name;
  std::function<std::unique_ptr<AudioOutput>(AudioBackendRecord&)> make;
  // Why its cases that need an open output may be skipped, and where they
  // run all the same; null where they never are.
  const char* whenSkipped = nullptr;
  // Whether it plays in time (a device, or SDL's dummy one), so that how
  // long a sound takes to play tells its rate.
  bool playsInTime = true;
};

// The name, and when its cases may be skipped why and where they run: the
// listing of skipped cases shows it.
void PrintTo(const AudioOutputMaker& maker, std::ostream* out) {
  *out << maker.name;
  if (maker.whenSkipped != nullptr) *out << " - " << maker.whenSkipped;
}

std::unique_ptr<AudioOutput> makeSystemOutputPlayingIntoNothing(
    AudioBackendRecord& /*unused*/) {
#ifndef _WIN32
  setenv("SDL_AUDIODRIVER", "dummy", 1);
#endif
  return makeSystemAudioOutput(kTuneFormat);
}

#ifdef _WIN32
std::unique_ptr<AudioOutput> makeDirectSound(AudioBackendRecord& /*unused*/) {
  return makeAudioFront({makeDirectSoundBackend}, kTuneFormat);
}
#else
std::unique_ptr<AudioOutput> makeSdlPlayingIntoNothing(
    AudioBackendRecord& /*unused*/) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return makeAudioFront({makeSdlBackend}, kTuneFormat);
}

std::unique_ptr<AudioOutput> makePulse(AudioBackendRecord& /*unused*/) {
  return makeAudioFront({makePulseBackend}, kTuneFormat);
}
#endif

// The system's output plays into nothing on Linux (SDL's dummy driver,
// where no server answers); on Windows it needs a device.
#ifdef _WIN32
constexpr const char* kSystemWhenSkipped =
    "skipped where wine has no sound server, run against one by "
    "integration.contract_pulse";
#else
constexpr const char* kSystemWhenSkipped = nullptr;
#endif

std::unique_ptr<AudioOutput> makeFrontOverFake(AudioBackendRecord& record) {
  return makeAudioFront({fakeAudioBackend(record)}, kTuneFormat);
}

// GoogleTest sets the parameter before it builds the fixture, which is why a member initialiser
// can already call `GetParam`.
class AudioOutputContract : public testing::TestWithParam<AudioOutputMaker> {
 protected:
  // Opens the output; false (and why in `opened`) where the system has no
  // device, which skips the test.
  bool opens() {
    opened = audio->initAudioOutput();
    return opened.ok();
  }

  // Kept as a member so that the skip message can give the reason.
  DeviceStatus opened;

  // Declared before `audio` on purpose: members are destroyed in reverse order, so the output goes
  // first while the record it may refer to still exists.
  AudioBackendRecord record;
  std::unique_ptr<AudioOutput> audio = GetParam().make(record);
};

TEST_P(AudioOutputContract, AcceptsPlainPcmAndRefusesTheRest) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  const struct {
    const char* name;
    WavBytes image;
    bool accepted;
    int64_t durationMs;
  } cases[] = {
      {"8-bit mono", testWavImage({}, WavBytes(22050, 0x80)), true, 500},
      {"16-bit stereo", testWavImage({1, 2, 48000, 16}, WavBytes(192000, 0)),
       true, 1000},
      {"one sample byte", testWavImage({}, WavBytes{0x80}), true, 0},
      {"no sample bytes", testWavImage({}, WavBytes{}), true, 0},
      {"not RIFF", WavBytes{0}, false, 0},
      {"float samples", testWavImage({3, 1, 44100, 32}, WavBytes(8, 0)), false,
       0},
      {"24 bits", testWavImage({1, 1, 44100, 24}, WavBytes(9, 0)), false, 0},
      {"4 bits", testWavImage({1, 1, 44100, 4}, WavBytes(9, 0)), false, 0},
      {"no channels", testWavImage({1, 0, 44100, 8}, WavBytes(9, 0)), false, 0},
      {"300 channels", testWavImage({1, 300, 44100, 8}, WavBytes(300, 0)),
       false, 0},
      {"rate 0", testWavImage({1, 1, 0, 8}, WavBytes(9, 0)), false, 0},
      {"rate beyond int", testWavImage({1, 1, 0x80000000, 8}, WavBytes(9, 0)),
       false, 0},
  };
  for (const auto& c : cases) {
    const DeviceResult<SoundHandle> sound =
        audio->loadWavSound(c.image.data(), c.image.size());
    ASSERT_EQ(sound.ok(), c.accepted)
        << c.name << ": " << sound.status().reason();
    if (!sound) {
      EXPECT_EQ(sound.status().kind(), DeviceFailure::kUnsupported) << c.name;
      EXPECT_FALSE(sound.status().reason().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(audio->soundDurationMs(*sound), c.durationMs) << c.name;
    audio->startSound(*sound);
    audio->releaseSound(*sound);
    EXPECT_EQ(audio->soundDurationMs(*sound), 0) << c.name << " released";
  }
  // The same sounds given as their format with their samples, as the
  // player gives its own.
  for (const auto& c : cases) {
    const DeviceResult<WavSound> parts =
        readWavSound(c.image.data(), c.image.size());
    if (!parts) continue;
    const DeviceResult<SoundHandle> sound =
        audio->loadSound(parts->format, parts->samples, parts->bytes, nullptr);
    ASSERT_EQ(sound.ok(), c.accepted)
        << c.name << ": " << sound.status().reason();
    if (!sound) {
      EXPECT_EQ(sound.status().kind(), DeviceFailure::kUnsupported) << c.name;
      continue;
    }
    EXPECT_EQ(audio->soundDurationMs(*sound), c.durationMs) << c.name;
    audio->releaseSound(*sound);
  }
  audio->closeAudioOutput();
}

// Has no skip: the output is never opened, so this runs on a system without a sound device too.
TEST_P(AudioOutputContract, RefusesToLoadBeforeItIsOpened) {
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_FALSE(sound.ok());
  EXPECT_EQ(sound.status().kind(), DeviceFailure::kClosed);
}

TEST_P(AudioOutputContract, UnknownHandlesAreHarmless) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  EXPECT_EQ(audio->soundDurationMs(12345), 0);
  EXPECT_TRUE(audio->soundProgress(12345).ended);
  audio->startSound(12345);
  audio->releaseSound(12345);
  EXPECT_TRUE(audio->initAudioOutput().ok()) << "a second init";
  audio->closeAudioOutput();
}

TEST_P(AudioOutputContract, DoesNothingOnceClosed) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  const WavBytes image = testWavImage({}, WavBytes(4410, 0x80));
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.ok()) << sound.status().reason();
  // Closing is final. The handle from before is then treated like an unknown one, a second close
  // does nothing, and opening again is refused with kClosed.
  audio->closeAudioOutput();

  EXPECT_EQ(audio->soundDurationMs(*sound), 0);
  audio->startSound(*sound);
  audio->releaseSound(*sound);
  audio->closeAudioOutput();
  EXPECT_EQ(audio->loadWavSound(image.data(), image.size()).status().kind(),
            DeviceFailure::kClosed);
  EXPECT_EQ(audio->initAudioOutput().kind(), DeviceFailure::kClosed);
}

// A started sound is played to its end, and says so within a few seconds of
// its length; its position never goes back. A released sound has ended.
TEST_P(AudioOutputContract, TellsWhenASoundHasPlayedToItsEnd) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  const WavBytes image = testWavImage({}, WavBytes(4410, 0x80));  // 100 ms
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.ok()) << sound.status().reason();
  audio->startSound(*sound);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  SoundProgress progress = audio->soundProgress(*sound);
  while (!progress.ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const SoundProgress now = audio->soundProgress(*sound);
    if (!now.ended) {
      EXPECT_GE(now.position, progress.position);
    }
    progress = now;
  }
  EXPECT_TRUE(progress.ended) << "not played to its end within 10 s";
  audio->releaseSound(*sound);
  EXPECT_TRUE(audio->soundProgress(*sound).ended);
  audio->closeAudioOutput();
}

// Milliseconds from the start of `sound` until the output says it has
// played it to its end; -1 when that took more than 10 s.
int64_t msToPlay(AudioOutput& audio, SoundHandle sound) {
  const auto started = std::chrono::steady_clock::now();
  audio.startSound(sound);
  while (!audio.soundProgress(sound).ended) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - started)
      .count();
}

// Loads a sound of `ms` of silence at `rate`, plays it and releases it;
// msToPlay() of it, or -1 when it did not load.
int64_t msToPlaySilence(AudioOutput& audio, uint32_t rate, int64_t ms) {
  TestWavFormat format;
  format.rate = rate;
  const WavBytes image = testWavImage(
      format, WavBytes(static_cast<size_t>(int64_t{rate} * ms / 1000), 0x80));
  const DeviceResult<SoundHandle> sound =
      audio.loadWavSound(image.data(), image.size());
  if (!sound) return -1;
  const int64_t took = msToPlay(audio, *sound);
  audio.releaseSound(*sound);
  return took;
}

// A sound whose samples a writer makes, as the output takes them, into a
// ring of its own that holds a little more than the most an output waits
// for ahead (the player's long tunes): the output takes every byte from
// where the writer keeps it and lets go of it, so the writer goes round the
// ring to the sound's end, and the sound plays to its end.
TEST_P(AudioOutputContract, PlaysASoundFromAWritersRing) {
  if (!GetParam().playsInTime) GTEST_SKIP() << "it takes no samples in time";
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  constexpr size_t kSamples = 44100 * 7 / 2;  // 3.5 s
  constexpr size_t kRingBytes = 44100 * kMostWaitedAheadMs / 1000 + 8820;
  constexpr size_t kStep = 4410;
  std::vector<uint8_t> ring(kRingBytes);
  WrittenExtent written;
  written.useRing(ring.data(), ring.size(), 0);
  std::atomic<bool> released{false};
  std::thread writer([&] {
    for (size_t at = 0; at < kSamples; at += kStep) {
      const size_t end = std::min(kSamples, at + kStep);
      if (end > kRingBytes) {
        while (
            !written.waitForLetGo(end - kRingBytes, std::chrono::seconds(1))) {
          if (released) return;
        }
      }
      for (size_t i = at; i < end; ++i) {
        ring[i % kRingBytes] = static_cast<uint8_t>(0x70 + i % 32);
      }
      written.publish(end);
    }
  });
  const DeviceResult<SoundHandle> sound = audio->loadSound(
      SoundFormat{1, 44100, 8}, ring.data(), kSamples, &written);
  EXPECT_TRUE(sound.ok()) << sound.status().reason();
  if (sound.ok()) {
    EXPECT_GE(msToPlay(*audio, *sound), 0) << "not played to its end";
    audio->releaseSound(*sound);
  }
  released = true;
  written.endWaits();
  writer.join();
  if (!sound.ok()) return;
  EXPECT_EQ(written.written(), kSamples);
  EXPECT_EQ(written.letGoOf(), kSamples);
  audio->closeAudioOutput();
}

// A sound is played at its own rate, whatever the rate of the sound before
// it: a sound 600 ms longer than another at the same rate takes 600 ms
// longer to play, whatever the output holds ahead. (An output that kept the
// stream of the player's 44100 Hz would play the longer sound at 22050 Hz
// only 300 ms longer, and at 88200 Hz 1200 ms longer.)
TEST_P(AudioOutputContract, PlaysEachSoundAtItsOwnRate) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  for (const uint32_t rate : {44100U, 22050U, 88200U, 44100U}) {
    TestWavFormat format;
    format.rate = rate;
    const WavBytes image = testWavImage(format, WavBytes(rate / 5, 0x80));
    const DeviceResult<SoundHandle> sound =
        audio->loadWavSound(image.data(), image.size());
    ASSERT_TRUE(sound.ok()) << rate << " Hz: " << sound.status().reason();
    EXPECT_EQ(audio->soundDurationMs(*sound), 200) << rate << " Hz";
    audio->releaseSound(*sound);
    // An output that plays nothing in time tells nothing more.
    if (!GetParam().playsInTime) continue;
    const int64_t shorter = msToPlaySilence(*audio, rate, 200);
    const int64_t longer = msToPlaySilence(*audio, rate, 800);
    ASSERT_GE(shorter, 0) << rate << " Hz: not played out";
    ASSERT_GE(longer, 0) << rate << " Hz: not played out";
    EXPECT_NEAR(longer - shorter, 600, 150)
        << rate << " Hz: 200 ms played in " << shorter << " ms, 800 ms in "
        << longer << " ms";
  }
  audio->closeAudioOutput();
}

// The close event closes the output while the main thread is still using
// it: every call must stay safe, and nothing loads afterwards.
TEST_P(AudioOutputContract, CloseFromAnotherThreadWhilePlaying) {
  if (!opens()) GTEST_SKIP() << "no sound device: " << opened.reason();
  const WavBytes image = testWavImage({}, WavBytes(441, 0x80));
  // Atomic because the closing thread writes it while the main thread reads it.
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    audio->closeAudioOutput();
    // Set only after the close has returned, so the main thread keeps calling while the close is
    // under way.
    closed = true;
  });
  int loaded = 0;
  while (!closed) {
    const DeviceResult<SoundHandle> sound =
        audio->loadWavSound(image.data(), image.size());
    // A failed load is expected between the close and the flag, so it is passed over. An ASSERT in
    // this loop could return from the test with the thread unjoined, which would end the whole
    // program.
    if (!sound) continue;
    ++loaded;
    audio->startSound(*sound);
    audio->soundDurationMs(*sound);
    audio->releaseSound(*sound);
  }
  closer.join();
  // Shows that the loop really used the open output before the close; otherwise the test could
  // pass without having run the two against each other.
  EXPECT_GT(loaded, 0);
  EXPECT_FALSE(audio->loadWavSound(image.data(), image.size()).ok());
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, AudioOutputContract,
    testing::Values(
        AudioOutputMaker{"System", makeSystemOutputPlayingIntoNothing,
                         kSystemWhenSkipped},
#ifdef _WIN32
        AudioOutputMaker{"DirectSound", makeDirectSound, kSystemWhenSkipped},
#else
        AudioOutputMaker{"Sdl", makeSdlPlayingIntoNothing},
        AudioOutputMaker{"Pulse", makePulse,
                         "skipped where no sound server answers, run against "
                         "one by integration.contract_pulse"},
#endif
        AudioOutputMaker{"FrontOverFakeBackend", makeFrontOverFake, nullptr,
                         false}),
    [](const testing::TestParamInfo<AudioOutputMaker>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace warblet

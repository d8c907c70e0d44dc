// The SDL audio output driven through SDL's "dummy" driver (a device that
// plays into nothing) and its "disk" driver (a device that writes what it
// plays to a file), so that no sound card is needed.
#include "devices/sdl/audio_output_sdl.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "synth/tone.h"
#include "tests/support/wav_bytes.h"

namespace warblet {
namespace {

using Bytes = WavBytes;

class SdlAudioOutputTest : public testing::Test {
 protected:
  void useDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

  std::unique_ptr<AudioOutput> audio =
      makeAudioFront({makeSdlBackend}, kTuneFormat);
};

// The device plays from the caller's image and lets go of it on release:
// the image is freed while the device still runs (and closes later), which
// AddressSanitizer reports if anything reads it afterwards.
TEST_F(SdlAudioOutputTest, ReadsTheImageUntilTheSoundIsReleased) {
  useDriver("dummy");
  ASSERT_TRUE(audio->initAudioOutput().ok());
  for (int round = 0; round < 3; ++round) {
    auto image = std::make_unique<Bytes>(testWavImage({}, rampSamples(44100)));
    const DeviceResult<SoundHandle> sound =
        audio->loadWavSound(image->data(), image->size());
    ASSERT_TRUE(sound.ok()) << sound.status().reason();
    EXPECT_EQ(audio->soundDurationMs(*sound), 1000);
    audio->startSound(*sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    audio->releaseSound(*sound);
    image.reset();  // the caller frees the image once the sound is released
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  audio->closeAudioOutput();
}

TEST_F(SdlAudioOutputTest, FailsWhenNoDeviceCanBeOpened) {
  // An ALSA device that no machine has.
  useDriver("alsa");
  setenv("AUDIODEV", "hw:99,0", 1);
  const DeviceStatus opened = audio->initAudioOutput();
  EXPECT_EQ(opened.kind(), DeviceFailure::kUnavailable);
  EXPECT_FALSE(opened.reason().empty());
  unsetenv("AUDIODEV");
}

// Loads go on, one after another on several threads, while another thread
// closes the output. Each load opens a device and holds the output while it
// does, so a close that waited its turn would wait behind load after load:
// the close waits for the loads under way only, fails every load that
// begins after it, and returns within the second or so it promises.
TEST_F(SdlAudioOutputTest, ACloseWaitsForNoLoadBegunAfterIt) {
  using Clock = std::chrono::steady_clock;
  // A load begun this soon after the close may have passed its check of the
  // close before the close began.
  constexpr auto kGrace = std::chrono::milliseconds(100);
  useDriver("dummy");
  const Bytes image = testWavImage({}, Bytes(441, 0x80));
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<AudioOutput> output =
        makeAudioFront({makeSdlBackend}, kTuneFormat);
    ASSERT_TRUE(output->initAudioOutput().ok());
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    Clock::time_point closeBegan;  // set before `closing`
    std::atomic<int> loaded{0};
    std::atomic<int> late{0};
    const auto load = [&] {
      while (!closed) {
        const Clock::time_point begun = Clock::now();
        const DeviceResult<SoundHandle> sound =
            output->loadWavSound(image.data(), image.size());
        if (!sound) continue;
        ++loaded;
        if (closing && begun - closeBegan > kGrace) ++late;
        output->startSound(*sound);
        output->releaseSound(*sound);
      }
    };
    std::thread loaders[] = {std::thread(load), std::thread(load),
                             std::thread(load)};
    const Clock::time_point underWay = Clock::now() + std::chrono::seconds(5);
    while (loaded < 3 && Clock::now() < underWay) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closeBegan = Clock::now();
    closing = true;
    output->closeAudioOutput();
    const Clock::duration took = Clock::now() - closeBegan;
    closed = true;
    for (std::thread& loader : loaders) loader.join();
    EXPECT_GE(loaded, 3) << "round " << round;
    EXPECT_EQ(late, 0) << "round " << round;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "round " << round;
  }
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// How a sound is played through the disk driver: how long after its load
// it is started; for an image still being written, the count of its bytes
// written so far, and what writes the rest once the sound has started.
struct Playing {
  std::chrono::milliseconds startAfter{0};
  const WrittenExtent* written = nullptr;
  std::function<void(Bytes& image)> writeRest;
};

// Plays `image` through SDL's disk driver and returns what the device
// played. The image is freed right after the sound is released.
Bytes playThroughDisk(AudioOutput& audio, Bytes image,
                      const Playing& how = {}) {
  char path[] = "/tmp/warblet-disk-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  Bytes played;
  if (audio.initAudioOutput().ok()) {
    const DeviceResult<SoundHandle> sound =
        loadImageSamples(audio, image, how.written);
    if (sound) {
      std::this_thread::sleep_for(how.startAfter);
      audio.startSound(*sound);
      if (how.writeRest) how.writeRest(image);
      std::this_thread::sleep_for(
          std::chrono::milliseconds(audio.soundDurationMs(*sound) + 256));
      audio.releaseSound(*sound);
    }
    image = Bytes();
    audio.closeAudioOutput();
    played = readFile(path);
  }
  unlink(path);
  return played;
}

// `played` is silence, then `samples` exactly, then silence.
void expectPlayedExactly(const Bytes& played, const Bytes& samples,
                         uint8_t silence) {
  const auto start = std::find_if(played.begin(), played.end(),
                                  [&](uint8_t b) { return b != silence; });
  ASSERT_GE(played.end() - start, static_cast<ptrdiff_t>(samples.size()))
      << played.size() << " bytes played";
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), start));
  EXPECT_TRUE(std::all_of(start + samples.size(), played.end(),
                          [&](uint8_t b) { return b == silence; }));
}

TEST_F(SdlAudioOutputTest, PlaysTheSampleBytesExactlyInOrder) {
  const Bytes samples = rampSamples(4410);
  const Bytes played = playThroughDisk(*audio, testWavImage({}, samples));
  expectPlayedExactly(played, samples, 0x80);
}

// A device that streamed silence while it waited for its sound would put
// that silence ahead of the first bytes (here 200 ms of it, some 8800
// bytes), and the sound would start late. SDL opens a device paused and
// its thread may write one buffer (1024 frames) before the output starts
// it just after the open; nothing more may come before the sound.
TEST_F(SdlAudioOutputTest, HandsTheDeviceNothingBeforeTheSoundStarts) {
  constexpr ptrdiff_t kOneBuffer = 1024;
  const Bytes samples = rampSamples(2205);
  Playing late;
  late.startAfter = std::chrono::milliseconds(200);
  const Bytes played = playThroughDisk(*audio, testWavImage({}, samples), late);
  const auto start = std::find_if(played.begin(), played.end(),
                                  [](uint8_t b) { return b != 0x80; });
  EXPECT_LE(start - played.begin(), kOneBuffer);
  expectPlayedExactly(played, samples, 0x80);
}

// The image's samples are written in steps, more slowly than they play:
// the sound waits for each step, so nothing unwritten (0x00 here) and no
// silence in between reaches the device. The device takes buffers of 1024
// bytes; steps of 1010 end 14, 28 and 42 bytes short of a buffer's end.
TEST_F(SdlAudioOutputTest, NeverPlaysPastWhatIsWritten) {
  const Bytes samples = rampSamples(4410);
  constexpr size_t kHeader = 44;
  for (const size_t step : {size_t{4410 / 7}, size_t{1010}, size_t{1024}}) {
    WrittenExtent written;
    const auto writeInSteps = [&](Bytes& image) {
      for (size_t at = 0; at < samples.size(); at += step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const size_t end = std::min(samples.size(), at + step);
        std::copy(samples.begin() + at, samples.begin() + end,
                  image.begin() + kHeader + at);
        written.publish(end);
      }
    };
    Playing inSteps;
    inSteps.written = &written;
    inSteps.writeRest = writeInSteps;
    std::unique_ptr<AudioOutput> output =
        makeAudioFront({makeSdlBackend}, kTuneFormat);
    const Bytes played = playThroughDisk(
        *output, testWavImage({}, Bytes(samples.size(), 0x00)), inSteps);
    SCOPED_TRACE("steps of " + std::to_string(step) + " bytes");
    expectPlayedExactly(played, samples, 0x80);
  }
}

TEST_F(SdlAudioOutputTest, PlaysWholeFramesOnly) {
  // 16-bit stereo: frames of four bytes, none of them silence (0), and
  // three bytes of a frame cut short at the end.
  Bytes samples = rampSamples(size_t{4} * 2205);
  Bytes withPartialFrame = samples;
  withPartialFrame.insert(withPartialFrame.end(), {0x11, 0x22, 0x33});
  const Bytes played = playThroughDisk(
      *audio, testWavImage({1, 2, 44100, 16}, withPartialFrame));
  expectPlayedExactly(played, samples, 0x00);
}

}  // namespace
}  // namespace warblet

namespace warblet {
namespace {

// Through SDL's PulseAudio driver, on a server whose sink rewinds (as at its
// defaults): the sound is held until it says it has played to its end, and
// is released only then, so that the server has played its last sample.
// The image is written to WARBLET_SDL_PLAYED_IMAGE for
// integration.contract_pulse, which records the sink meanwhile and checks
// that every sample byte is in the recording; without it (no recorder) the
// case is skipped, saying so.
TEST(SdlOnASoundServer, PlaysASoundToItsLastSampleBeforeItIsReleased) {
  const char* target = getenv("WARBLET_SDL_PLAYED_IMAGE");
  if (target == nullptr) {
    GTEST_SKIP() << "needs a sound server and a recorder of its sink: run by "
                    "integration.contract_pulse";
  }
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  std::unique_ptr<AudioOutput> audio =
      makeAudioFront({makeSdlBackend}, kTuneFormat);
  const DeviceStatus opened = audio->initAudioOutput();
  ASSERT_TRUE(opened.ok()) << opened.reason();
  const WavBytes image = testWavImage({}, rampSamples(22050));  // 0.5 s
  {
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out.good()) << target;
  }
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.ok()) << sound.status().reason();
  audio->startSound(*sound);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!audio->soundProgress(*sound).ended &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(audio->soundProgress(*sound).ended);
  audio->releaseSound(*sound);
  audio->closeAudioOutput();
}

}  // namespace
}  // namespace warblet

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

namespace warblet {
namespace {

using Bytes = std::vector<uint8_t>;

void appendLe(Bytes& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

struct Format {
  uint16_t code = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 8;
};

// A canonical 44-byte header followed by `samples`.
Bytes wavImage(const Format& format, const Bytes& samples) {
  const uint32_t blockAlign = format.channels * format.bits / 8;
  Bytes image{'R', 'I', 'F', 'F'};
  appendLe(image, static_cast<uint32_t>(36 + samples.size()), 4);
  image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  appendLe(image, 16, 4);
  appendLe(image, format.code, 2);
  appendLe(image, format.channels, 2);
  appendLe(image, format.rate, 4);
  appendLe(image, format.rate * blockAlign, 4);
  appendLe(image, blockAlign, 2);
  appendLe(image, format.bits, 2);
  image.insert(image.end(), {'d', 'a', 't', 'a'});
  appendLe(image, static_cast<uint32_t>(samples.size()), 4);
  image.insert(image.end(), samples.begin(), samples.end());
  return image;
}

// Bytes that never equal 8-bit silence (0x80), so that the played run can
// be told from the padding around it.
Bytes rampSamples(size_t count) {
  Bytes samples;
  for (size_t i = 0; i < count; ++i) {
    samples.push_back(static_cast<uint8_t>(0x81 + i % 0x70));
  }
  return samples;
}

class SdlAudioOutputTest : public testing::Test {
 protected:
  void useDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

  std::unique_ptr<AudioOutput> audio = makeSdlAudioOutput();
};

TEST_F(SdlAudioOutputTest, AcceptsWhatItCanPlayAndRefusesTheRest) {
  useDriver("dummy");
  ASSERT_TRUE(audio->initAudioOutput());
  const struct {
    const char* name;
    Bytes image;
    bool accepted;
    int64_t durationMs;
  } cases[] = {
      {"8-bit mono", wavImage({}, Bytes(22050, 0x80)), true, 500},
      {"16-bit stereo", wavImage({1, 2, 48000, 16}, Bytes(192000, 0)), true,
       1000},
      {"one sample byte", wavImage({}, Bytes{0x80}), true, 0},
      {"no sample bytes", wavImage({}, Bytes{}), true, 0},
      {"not RIFF", Bytes{0}, false, 0},
      {"float samples", wavImage({3, 1, 44100, 32}, Bytes(8, 0)), false, 0},
      {"24 bits", wavImage({1, 1, 44100, 24}, Bytes(9, 0)), false, 0},
      {"4 bits", wavImage({1, 1, 44100, 4}, Bytes(9, 0)), false, 0},
      {"no channels", wavImage({1, 0, 44100, 8}, Bytes(9, 0)), false, 0},
      {"300 channels", wavImage({1, 300, 44100, 8}, Bytes(300, 0)), false, 0},
      {"rate 0", wavImage({1, 1, 0, 8}, Bytes(9, 0)), false, 0},
      {"rate beyond int", wavImage({1, 1, 0x80000000, 8}, Bytes(9, 0)), false,
       0},
  };
  for (const auto& c : cases) {
    const std::optional<SoundHandle> sound =
        audio->loadWavSound(c.image.data(), c.image.size());
    ASSERT_EQ(sound.has_value(), c.accepted) << c.name;
    if (!sound) continue;
    EXPECT_EQ(audio->soundDurationMs(*sound), c.durationMs) << c.name;
    audio->startSound(*sound);
    audio->releaseSound(*sound);
    EXPECT_EQ(audio->soundDurationMs(*sound), 0) << c.name << " released";
  }
  audio->closeAudioOutput();
}

// The device plays from the caller's image and lets go of it on release:
// the image is freed while the device still runs (and closes later), which
// AddressSanitizer reports if anything reads it afterwards.
TEST_F(SdlAudioOutputTest, ReadsTheImageUntilTheSoundIsReleased) {
  useDriver("dummy");
  ASSERT_TRUE(audio->initAudioOutput());
  for (int round = 0; round < 3; ++round) {
    auto image = std::make_unique<Bytes>(wavImage({}, rampSamples(44100)));
    const std::optional<SoundHandle> sound =
        audio->loadWavSound(image->data(), image->size());
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(audio->soundDurationMs(*sound), 1000);
    audio->startSound(*sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    audio->releaseSound(*sound);
    image.reset();  // the caller frees the image once the sound is released
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  audio->closeAudioOutput();
}

TEST_F(SdlAudioOutputTest, DoesNothingOnceClosed) {
  useDriver("dummy");
  ASSERT_TRUE(audio->initAudioOutput());
  const Bytes image = wavImage({}, Bytes(4410, 0x80));
  const std::optional<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.has_value());
  audio->closeAudioOutput();

  EXPECT_EQ(audio->soundDurationMs(*sound), 0);
  audio->startSound(*sound);
  audio->releaseSound(*sound);
  audio->closeAudioOutput();
  EXPECT_FALSE(audio->loadWavSound(image.data(), image.size()).has_value());
  EXPECT_FALSE(audio->initAudioOutput());
}

TEST_F(SdlAudioOutputTest, RefusesToLoadBeforeItIsOpened) {
  const Bytes image = wavImage({}, Bytes(10, 0x80));
  EXPECT_FALSE(audio->loadWavSound(image.data(), image.size()).has_value());
}

TEST_F(SdlAudioOutputTest, FailsWhenNoDeviceCanBeOpened) {
  // An ALSA device that no machine has.
  useDriver("alsa");
  setenv("AUDIODEV", "hw:99,0", 1);
  EXPECT_FALSE(audio->initAudioOutput());
  unsetenv("AUDIODEV");
}

// The close event closes the output while the main thread is still using
// it: every call must stay safe, and nothing loads afterwards.
TEST_F(SdlAudioOutputTest, CloseFromAnotherThreadWhilePlaying) {
  useDriver("dummy");
  ASSERT_TRUE(audio->initAudioOutput());
  const Bytes image = wavImage({}, Bytes(441, 0x80));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    audio->closeAudioOutput();
    closed = true;
  });
  int loaded = 0;
  while (!closed) {
    const std::optional<SoundHandle> sound =
        audio->loadWavSound(image.data(), image.size());
    if (!sound) continue;
    ++loaded;
    audio->startSound(*sound);
    audio->soundDurationMs(*sound);
    audio->releaseSound(*sound);
  }
  closer.join();
  EXPECT_GT(loaded, 0);
  EXPECT_FALSE(audio->loadWavSound(image.data(), image.size()).has_value());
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
  const Bytes image = wavImage({}, Bytes(441, 0x80));
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<AudioOutput> output = makeSdlAudioOutput();
    ASSERT_TRUE(output->initAudioOutput());
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    Clock::time_point closeBegan;  // set before `closing`
    std::atomic<int> loaded{0};
    std::atomic<int> late{0};
    const auto load = [&] {
      while (!closed) {
        const Clock::time_point begun = Clock::now();
        const std::optional<SoundHandle> sound =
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
  if (audio.initAudioOutput()) {
    const std::optional<SoundHandle> sound =
        audio.loadWavSound(image.data(), image.size(), how.written);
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
  const Bytes played = playThroughDisk(*audio, wavImage({}, samples));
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
  const Bytes played = playThroughDisk(*audio, wavImage({}, samples), late);
  const auto start = std::find_if(played.begin(), played.end(),
                                  [](uint8_t b) { return b != 0x80; });
  EXPECT_LE(start - played.begin(), kOneBuffer);
  expectPlayedExactly(played, samples, 0x80);
}

// The image's samples are written in steps, more slowly than they play:
// the sound waits for each step, so nothing unwritten (0x00 here) and no
// silence in between reaches the device. The device takes buffers of 1024
// bytes; steps of 1010 end 14, 28 and 42 bytes short of a buffer's end,
// within the header's 44 bytes, which the count of written bytes includes.
TEST_F(SdlAudioOutputTest, NeverPlaysPastWhatIsWritten) {
  const Bytes samples = rampSamples(4410);
  constexpr size_t kHeader = 44;
  for (const size_t step : {size_t{4410 / 7}, size_t{1010}, size_t{1024}}) {
    WrittenExtent written;
    written.publish(kHeader);
    const auto writeInSteps = [&](Bytes& image) {
      for (size_t at = 0; at < samples.size(); at += step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const size_t end = std::min(samples.size(), at + step);
        std::copy(samples.begin() + at, samples.begin() + end,
                  image.begin() + kHeader + at);
        written.publish(kHeader + end);
      }
    };
    Playing inSteps;
    inSteps.written = &written;
    inSteps.writeRest = writeInSteps;
    std::unique_ptr<AudioOutput> output = makeSdlAudioOutput();
    const Bytes played = playThroughDisk(
        *output, wavImage({}, Bytes(samples.size(), 0x00)), inSteps);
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
  const Bytes played =
      playThroughDisk(*audio, wavImage({1, 2, 44100, 16}, withPartialFrame));
  expectPlayedExactly(played, samples, 0x00);
}

}  // namespace
}  // namespace warblet

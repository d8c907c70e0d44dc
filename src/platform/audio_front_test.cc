// What the front does for every backend: it hands a backend only checked
// sounds of whole frames, passes a backend's failures on as they are, keeps
// the registry, and frees every sound before it closes the backend, once.
#include "platform/audio_front.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/wav_bytes.h"

namespace warblet {
namespace {

using ::testing::ElementsAre;

// The record is declared before the output, so it is destroyed after it: the close that the
// output's destructor makes can still be recorded.
class AudioFrontTest : public testing::Test {
 protected:
  AudioBackendRecord record;
  std::unique_ptr<AudioOutput> audio =
      makeAudioFront(std::make_unique<FakeAudioBackend>(record));
};

// Two channels of 2 bytes make a frame of 4, so the 11 data bytes give 8 playable ones, and 8000
// Hz times 4 gives the byte rate of 32000. The false header values must reach the backend in
// neither field.
TEST_F(AudioFrontTest, HandsTheBackendWholeFramesOfAFormatItChecked) {
  ASSERT_TRUE(audio->initAudioOutput().ok());
  // 16-bit stereo, one byte short of 3 frames, with a header whose block
  // align and byte rate lie.
  WavBytes image = testWavImage({1, 2, 8000, 16}, WavBytes(11, 1));
  image[32] = 3;  // block align
  image[28] = 7;  // byte rate, low byte
  WrittenExtent written;
  written.publish(image.size());
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size(), &written);
  ASSERT_TRUE(sound.ok());
  ASSERT_EQ(record.sounds.size(), 1U);
  const PcmSound& made = record.sounds[0];
  EXPECT_EQ(made.samples, image.data() + 44);
  EXPECT_EQ(made.dataOffset, 44U);
  EXPECT_EQ(made.bytes, 8U);
  EXPECT_EQ(made.format.blockAlign, 4);
  EXPECT_EQ(made.format.byteRate, 32000U);
  // The very same counter must arrive, not a copy, or the backend would miss what is published
  // later.
  EXPECT_EQ(made.written, &written);
  EXPECT_EQ(made.silence(), 0x00);
  // floor(11 / 2 / 2 * 1000 / 8000): the length counts the data chunk.
  EXPECT_EQ(audio->soundDurationMs(*sound), 0);
}

TEST_F(AudioFrontTest, AnEightBitSoundIsSilentAt128) {
  const DeviceResult<PcmSound> sound =
      checkPcmImage(testWavImage({}, WavBytes(4, 0)).data(), 48);
  ASSERT_TRUE(sound.ok());
  EXPECT_EQ(sound->silence(), 0x80);
  EXPECT_EQ(sound->durationMs, 0);
}

TEST_F(AudioFrontTest, PassesTheBackendsFailuresOn) {
  record.openAnswer =
      DeviceStatus::failure(DeviceFailure::kUnavailable, "no server");
  const DeviceStatus first = audio->initAudioOutput();
  EXPECT_EQ(first.kind(), DeviceFailure::kUnavailable);
  EXPECT_EQ(first.reason(), "no server");
  // A failed open is asked again.
  record.openAnswer = DeviceStatus();
  // The failed open left the output unopened, so this call reaches the backend again, which the
  // second "open" in the calls below confirms.
  EXPECT_TRUE(audio->initAudioOutput().ok());
  record.makeAnswer = DeviceStatus::failure(DeviceFailure::kUnsupported,
                                            "too long for one buffer");
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_FALSE(sound.ok());
  EXPECT_EQ(sound.status().reason(), "too long for one buffer");
  // The "make" shows that the image passed the front's own check and that the refusal came from
  // the backend.
  EXPECT_THAT(record.calls, ElementsAre("open", "open", "make"));
}

// Each case gets past the checks that come before the one it names. The format code is tested
// before the bits, so code 3 with 32 bits is reported for its code. The last rate equals INT_MAX
// and is allowed by itself; it is refused because 510 bytes a frame take the byte rate over 32
// bits.
TEST_F(AudioFrontTest, RefusalsNameWhatIsRefused) {
  const struct {
    WavBytes image;
    const char* reason;
  } cases[] = {
      {WavBytes{'R', 'I', 'F'},
       "not a RIFF/WAVE image with a format chunk and a data chunk inside it"},
      {testWavImage({3, 1, 44100, 32}, {}), "format code 3 is not plain PCM"},
      {testWavImage({1, 1, 44100, 24}, {}),
       "24 bits per sample (8 and 16 are played)"},
      {testWavImage({1, 256, 44100, 8}, {}),
       "256 channels (1 to 255 are played)"},
      {testWavImage({1, 1, 0, 8}, {}), "a sample rate of 0 Hz"},
      {testWavImage({1, 255, 0x7fffffff, 16}, {}),
       "a sample rate of 2147483647 Hz"},
  };
  for (const auto& c : cases) {
    const DeviceResult<PcmSound> sound =
        checkPcmImage(c.image.data(), c.image.size());
    ASSERT_FALSE(sound.ok()) << c.reason;
    EXPECT_EQ(sound.status().kind(), DeviceFailure::kUnsupported);
    EXPECT_EQ(sound.status().reason(), c.reason);
  }
}

TEST_F(AudioFrontTest, FreesEverySoundBeforeItClosesTheBackendOnce) {
  ASSERT_TRUE(audio->initAudioOutput().ok());
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> first =
      audio->loadWavSound(image.data(), image.size());
  const DeviceResult<SoundHandle> second =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  audio->startSound(*second);
  // Frees the first sound while the output is open, leaving only the second for the close to free;
  // hence "free 1", then "free 2", then "close".
  audio->releaseSound(*first);
  audio->closeAudioOutput();
  // This second close and the one made by the destructor in reset() must add no call to the
  // record.
  audio->closeAudioOutput();
  audio.reset();
  EXPECT_THAT(record.calls, ElementsAre("open", "make", "make", "start 2",
                                        "free 1", "free 2", "close"));
  EXPECT_EQ(record.soundsAlive, 0);
}

// Destruction alone closes the backend, without an open before it: the state is still kNotOpened,
// and only kClosed stops a close early.
TEST_F(AudioFrontTest, ClosesABackendThatWasNeverOpened) {
  audio.reset();
  EXPECT_THAT(record.calls, ElementsAre("close"));
}

}  // namespace
}  // namespace warblet

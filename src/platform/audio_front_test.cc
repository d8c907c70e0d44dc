// What the front does for every backend: it opens the first of its list
// that opens, hands that backend only checked sounds of whole frames,
// passes a backend's failures on as they are, keeps the registry, and frees
// every sound before it closes each backend it made, once.
#include "platform/audio_front.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/wav_bytes.h"

namespace warblet {
namespace {

using ::testing::ElementsAre;

// The format each backend is told to expect when it is made. It does not limit what is loaded
// later: the tests below load stereo 16-bit sounds at 8000 Hz through the same front.
constexpr SoundFormat kLikely{1, 22050, 8};

class AudioFrontTest : public testing::Test {
 protected:
  // Declared before `audio`, so destroyed after it: the front's destructor still closes the fake
  // backend, which writes that call into this record.
  AudioBackendRecord record;
  std::unique_ptr<AudioOutput> audio =
      makeAudioFront({fakeAudioBackend(record)}, kLikely);
};

TEST_F(AudioFrontTest, HandsTheBackendWholeFramesOfTheFormatItIsGiven) {
  // A load needs an open output, so the tests that load sounds init first.
  ASSERT_TRUE(audio->initAudioOutput().ok());
  // 16-bit stereo, one byte short of 3 frames, still being written.
  const WavBytes samples(11, 1);
  WrittenExtent written;
  written.publish(5);
  // A frame is 2 channels of 2 bytes, so 4 bytes. 11 bytes hold 2 whole frames, and the backend is
  // given 2 * 4 = 8 bytes; the 3 left over are dropped.
  const DeviceResult<SoundHandle> sound =
      audio->loadSound({2, 8000, 16}, samples.data(), samples.size(), &written);
  ASSERT_TRUE(sound.ok());
  ASSERT_EQ(record.sounds.size(), 1U);
  const PcmSound& made = record.sounds[0];
  EXPECT_EQ(made.samples, samples.data());
  EXPECT_EQ(made.bytes, 8U);
  EXPECT_EQ(made.frameBytes(), 4);
  EXPECT_EQ(made.byteRate(), 32000U);
  // The extent is passed on as the same pointer, not read once: `bytes` is the full 8 although
  // only 5 bytes are published so far.
  EXPECT_EQ(made.written, &written);
  EXPECT_EQ(made.silence(), 0x00);
  // 2 frames at 8000 Hz last a quarter of a millisecond, which rounds down to 0.
  EXPECT_EQ(audio->soundDurationMs(*sound), 0);
  EXPECT_EQ(record.likely.size(), 1U);
  EXPECT_EQ(record.likely[0].sampleRate, 22050U);
}

TEST_F(AudioFrontTest, AnImageGivesTheFormatOfItsFormatChunkAndItsData) {
  ASSERT_TRUE(audio->initAudioOutput().ok());
  // A header whose block align and byte rate lie: the front makes its own.
  WavBytes image = testWavImage({1, 2, 8000, 16}, WavBytes(32011, 1));
  // The true values are 4 for the block align and 32000 for the byte rate, so a front that trusted
  // the header would fail the checks on frameBytes() and byteRate() below.
  image[32] = 3;  // block align
  image[28] = 7;  // byte rate, low byte
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.ok());
  const PcmSound& made = record.sounds.at(0);
  // The samples are played in place, right behind the 44-byte header, so the image has to outlive
  // the sound.
  EXPECT_EQ(made.samples, image.data() + 44);
  // 32011 bytes hold 8002 whole frames of 4 bytes, which is 32008 bytes.
  EXPECT_EQ(made.bytes, 32008U);
  EXPECT_EQ(made.frameBytes(), 4);
  EXPECT_EQ(made.byteRate(), 32000U);
  EXPECT_EQ(made.written, nullptr);
  // floor(32011 / 2 / 2 * 1000 / 8000): the length counts the data chunk.
  EXPECT_EQ(audio->soundDurationMs(*sound), 1000);
}

TEST_F(AudioFrontTest, AnEightBitSoundIsSilentAt128) {
  PcmSound sound;
  // 8-bit samples are unsigned, so their midpoint, 128, is silence; signed 16-bit samples rest at
  // 0.
  sound.format = {1, 44100, 8};
  EXPECT_EQ(sound.silence(), 0x80);
}

TEST_F(AudioFrontTest, PassesTheBackendsFailuresOn) {
  // The fake answers from the record at the time of the call, so a test can change an answer after
  // the front was made.
  record.openAnswer =
      DeviceStatus::failure(DeviceFailure::kUnavailable, "no server");
  const DeviceStatus first = audio->initAudioOutput();
  EXPECT_EQ(first.kind(), DeviceFailure::kUnavailable);
  EXPECT_EQ(first.reason(), "no server");
  // A failed open is asked again.
  record.openAnswer = DeviceStatus();
  EXPECT_TRUE(audio->initAudioOutput().ok());
  record.makeAnswer = DeviceStatus::failure(DeviceFailure::kUnsupported,
                                            "too long for one buffer");
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_FALSE(sound.ok());
  EXPECT_EQ(sound.status().reason(), "too long for one buffer");
  // The failed load still shows as "make": the image passed the front's own checks and it was the
  // backend that refused it.
  EXPECT_THAT(record.calls, ElementsAre("open", "open", "make"));
}

TEST_F(AudioFrontTest, RefusalsNameWhatIsRefused) {
  ASSERT_TRUE(audio->initAudioOutput().ok());
  // Each image breaks one rule, and the whole reason text is compared, so rewording a message in
  // the front means changing it here too.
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
  // The last case has 510-byte frames (255 channels of 2 bytes); at 2147483647 Hz that is about
  // 1.1 * 10^12 bytes a second, more than 32 bits can count.
  for (const auto& c : cases) {
    const DeviceResult<SoundHandle> sound =
        audio->loadWavSound(c.image.data(), c.image.size());
    ASSERT_FALSE(sound.ok()) << c.reason;
    EXPECT_EQ(sound.status().kind(), DeviceFailure::kUnsupported);
    EXPECT_EQ(sound.status().reason(), c.reason);
  }
  // The front refuses these by itself: no sound has reached the backend.
  EXPECT_TRUE(record.sounds.empty());
}

TEST_F(AudioFrontTest, FreesEverySoundBeforeItClosesTheBackendOnce) {
  ASSERT_TRUE(audio->initAudioOutput().ok());
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> first =
      audio->loadWavSound(image.data(), image.size());
  const DeviceResult<SoundHandle> second =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(first.ok() && second.ok());
  // Loading the same image twice gives two separate sounds, each with its own handle.
  EXPECT_NE(*first, *second);
  audio->startSound(*second);
  // Released out of turn, while the second sound is started but not released: the close then has
  // only sound 2 left to free.
  audio->releaseSound(*first);
  audio->closeAudioOutput();
  // Neither this second close nor the destructor may add a call to the record, hence the single
  // "close" at the end of the list.
  audio->closeAudioOutput();
  audio.reset();
  EXPECT_THAT(record.calls, ElementsAre("open", "make", "make", "start 2",
                                        "free 1", "free 2", "close"));
  EXPECT_EQ(record.soundsAlive, 0);
}

TEST_F(AudioFrontTest, ClosesABackendThatWasNeverOpened) {
  // The fake backend was made together with the front, so it has to be closed even though no init
  // came.
  audio.reset();
  EXPECT_THAT(record.calls, ElementsAre("close"));
}

// A front over two backends, each recording on its own.
class AudioFrontListTest : public testing::Test {
 protected:
  AudioBackendRecord first;
  AudioBackendRecord second;
  std::unique_ptr<AudioOutput> audio = makeAudioFront(
      {fakeAudioBackend(first), fakeAudioBackend(second)}, kLikely);

  static DeviceStatus unavailable(const char* reason) {
    return DeviceStatus::failure(DeviceFailure::kUnavailable, reason);
  }
};

TEST_F(AudioFrontListTest, MakesALaterBackendOnlyOnceTheOnesBeforeItFail) {
  // The record keeps the likely format once per backend made, so its size tells how many times
  // that backend was made.
  EXPECT_EQ(first.likely.size(), 1U) << "the first is made at once";
  EXPECT_TRUE(second.likely.empty());
  ASSERT_TRUE(audio->initAudioOutput().ok());
  EXPECT_TRUE(second.likely.empty()) << "the first opened";

  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  ASSERT_TRUE(audio->loadWavSound(image.data(), image.size()).ok());
  audio->closeAudioOutput();
  EXPECT_THAT(first.calls, ElementsAre("open", "make", "free 1", "close"));
  EXPECT_TRUE(second.calls.empty());
}

TEST_F(AudioFrontListTest, PlaysThroughTheFirstThatOpens) {
  first.openAnswer = unavailable("no server");
  ASSERT_TRUE(audio->initAudioOutput().ok());
  ASSERT_EQ(second.likely.size(), 1U);
  EXPECT_EQ(second.likely[0].sampleRate, kLikely.sampleRate);
  // This succeeds without asking a backend again: the record of the second one below holds just
  // one "open".
  EXPECT_TRUE(audio->initAudioOutput().ok()) << "a second init";

  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  const DeviceResult<SoundHandle> sound =
      audio->loadWavSound(image.data(), image.size());
  ASSERT_TRUE(sound.ok());
  audio->startSound(*sound);
  audio->closeAudioOutput();
  // Each backend made is closed, in the list's order, after every sound.
  EXPECT_THAT(first.calls, ElementsAre("open", "close"));
  // The sound goes to the second backend alone. The first, whose open failed, sees no "make" but
  // is still closed.
  EXPECT_THAT(second.calls,
              ElementsAre("open", "make", "start 1", "free 1", "close"));
  EXPECT_EQ(second.likely.size(), 1U) << "made once";
}

TEST_F(AudioFrontListTest, WhereNoneOpensAnswersEveryReasonInOrder) {
  first.openAnswer = unavailable("no server");
  second.openAnswer =
      DeviceStatus::failure(DeviceFailure::kFailed, "no device");
  const DeviceStatus opened = audio->initAudioOutput();
  // The two failures differ in kind on purpose: the answer takes the kind of the last backend
  // asked, while the reasons are joined in list order.
  EXPECT_EQ(opened.kind(), DeviceFailure::kFailed);
  EXPECT_EQ(opened.reason(), "no server; no device");
  const WavBytes image = testWavImage({}, WavBytes(10, 0x80));
  EXPECT_EQ(audio->loadWavSound(image.data(), image.size()).status().kind(),
            DeviceFailure::kClosed);
  // A later init asks each again, in order.
  second.openAnswer = DeviceStatus();
  // The second backend is opened again rather than made anew, and the load refused in between left
  // no "make" in either record.
  EXPECT_TRUE(audio->initAudioOutput().ok());
  EXPECT_THAT(first.calls, ElementsAre("open", "open"));
  EXPECT_THAT(second.calls, ElementsAre("open", "open"));
}

// A close while the first backend's open waits gives that wait up, and no
// later backend is made or opened: the close is not kept waiting by one.
TEST_F(AudioFrontListTest, ACloseDuringAnOpenEndsTheInit) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the web build has no threads (see web_devices_test.cc)";
#endif
  std::thread closer;
  // Runs inside the first backend's open, so the close is sure to arrive while the init is under
  // way. The loop holds the open until the close has interrupted it.
  first.onOpen = [&] {
    closer = std::thread([&] { audio->closeAudioOutput(); });
    while (first.interrupts == 0) std::this_thread::yield();
    // Set only after the interrupt, so that the open then fails as one that gave up. Without the
    // close, such a failure would send the init on to the second backend.
    first.openAnswer = unavailable("gave up waiting for the server");
  };
  const DeviceStatus opened = audio->initAudioOutput();
  // The closing thread writes to the record too, so it must be done before the calls are read; a
  // thread still joinable when destroyed would end the program.
  closer.join();
  // The close decides the kind, not the kUnavailable that the backend itself answered.
  EXPECT_EQ(opened.kind(), DeviceFailure::kClosed);
  EXPECT_TRUE(second.likely.empty());
  EXPECT_THAT(first.calls, ElementsAre("open", "close"));
  // A close is final, unlike a failed open, which a later init may try again.
  EXPECT_EQ(audio->initAudioOutput().kind(), DeviceFailure::kClosed);
}

}  // namespace
}  // namespace warblet

// The PulseAudio backend's start when the samples are made slowly (a busy
// machine): its first write waits until the writer has made as much as the
// server takes at once, so that the server's first cycles find no gap. The
// case plays samples whose writer publishes a few milliseconds of them and
// then stalls, and writes their image to WARBLET_PULSE_PLAYED_IMAGE for
// integration.contract_pulse, which records the sink meanwhile and checks
// that the recording holds the samples without a gap or fill before them.
// Without that variable (no recorder) the case is skipped, saying so.
#include "devices/pulse/audio_output_pulse.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/written_extent.h"
#include "synth/tone.h"
#include "tests/support/wav_bytes.h"

namespace warblet {
namespace {

// What the writer makes before it stalls, and for how long it stalls: far
// less than the server takes at once, and long enough for a server that
// was handed only that to run dry.
constexpr size_t kFirstPieceBytes = 441;  // 10 ms at 44100 Hz
constexpr std::chrono::milliseconds kStall{150};

TEST(PulseStartUnderLoad, PlaysASlowlyMadeImageWithoutAGapBeforeItsSound) {
  const char* target = getenv("WARBLET_PULSE_PLAYED_IMAGE");
  if (target == nullptr) {
    GTEST_SKIP() << "needs a recorder of the server's sink: run by "
                    "integration.contract_pulse";
  }
  std::unique_ptr<AudioOutput> audio =
      makeAudioFront({makePulseBackend}, kTuneFormat);
  const DeviceStatus opened = audio->initAudioOutput();
  ASSERT_TRUE(opened.ok()) << opened.reason();
  const WavBytes image = testWavImage({}, rampSamples(44100));  // 1 s
  {
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out.good()) << target;
  }
  WrittenExtent written;
  written.publish(kFirstPieceBytes);
  std::thread writer([&] {
    std::this_thread::sleep_for(kStall);
    written.publish(44100);
  });
  const DeviceResult<SoundHandle> sound =
      loadImageSamples(*audio, image, &written);
  if (sound.ok()) {
    audio->startSound(*sound);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!audio->soundProgress(*sound).ended &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(audio->soundProgress(*sound).ended);
    audio->releaseSound(*sound);
  }
  writer.join();
  ASSERT_TRUE(sound.ok()) << sound.status().reason();
  audio->closeAudioOutput();
}

}  // namespace
}  // namespace warblet

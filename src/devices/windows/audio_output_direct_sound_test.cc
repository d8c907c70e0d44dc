#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "devices/windows/windows_devices.h"
#include "synth/tone.h"

namespace warblet {
namespace {

// Where no sound device can be had (the test runs without a sound server),
// the output says so at once: no hang, no dialog, and loads fail.
TEST(DirectSoundOutputTest, WithoutADeviceInitFailsQuicklyAndLoadsFail) {
  std::unique_ptr<AudioOutput> audio =
      makeAudioFront({makeDirectSoundBackend}, kTuneFormat);
  const ULONGLONG start = GetTickCount64();
  const DeviceStatus opened = audio->initAudioOutput();
  EXPECT_LT(GetTickCount64() - start, 5000U);
  if (opened.ok()) GTEST_SKIP() << "a sound device is there";
  // The call that failed, its HRESULT and the system's words.
  EXPECT_EQ(opened.kind(), DeviceFailure::kUnavailable);
  EXPECT_NE(opened.reason().find("failed (0x"), std::string::npos)
      << opened.reason();
  const uint8_t image[] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(audio->loadWavSound(image, sizeof image).status().kind(),
            DeviceFailure::kClosed);
  EXPECT_EQ(audio->soundDurationMs(1), 0);
  audio->startSound(1);
  audio->releaseSound(1);
  audio->closeAudioOutput();
  EXPECT_FALSE(audio->initAudioOutput().ok());
}

}  // namespace
}  // namespace warblet

#include <gtest/gtest.h>
#include <windows.h>

#include "devices/windows/windows_devices.h"

namespace warblet {
namespace {

// Where no sound device can be had (the test runs without a sound server),
// the output says so at once: no hang, no dialog, and loads fail.
TEST(DirectSoundOutputTest, WithoutADeviceInitFailsQuicklyAndLoadsFail) {
  std::unique_ptr<AudioOutput> audio = makeDirectSoundOutput();
  const ULONGLONG start = GetTickCount64();
  const bool opened = audio->initAudioOutput();
  EXPECT_LT(GetTickCount64() - start, 5000U);
  if (opened) GTEST_SKIP() << "a sound device is there";
  const uint8_t image[] = {'R', 'I', 'F', 'F'};
  EXPECT_FALSE(audio->loadWavSound(image, sizeof image).has_value());
  EXPECT_EQ(audio->soundDurationMs(1), 0);
  audio->startSound(1);
  audio->releaseSound(1);
  audio->closeAudioOutput();
  EXPECT_FALSE(audio->initAudioOutput());
}

}  // namespace
}  // namespace warblet

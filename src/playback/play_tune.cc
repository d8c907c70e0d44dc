#include "playback/play_tune.h"

#include <limits>
#include <optional>

namespace warblet {
namespace {

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kHoursPerDay = 24;

// Right for 0 to 99 only, which the callers' remainders ensure: 7 gives "07", but 100 would start
// with ':'.
void appendTwoDigits(Text& text, int64_t value) {
  text += static_cast<char16_t>(u'0' + value / 10);
  text += static_cast<char16_t>(u'0' + value % 10);
}

// The length plus the slack, held at the largest length for a length so
// long that the sum would not fit.
int64_t waitMs(int64_t lengthMs) {
  // Subtracting from the limit avoids forming the sum, whose signed overflow would be undefined.
  if (lengthMs > std::numeric_limits<int64_t>::max() - kPlaybackSlackMs) {
    return std::numeric_limits<int64_t>::max();
  }
  return lengthMs + kPlaybackSlackMs;
}

// Sleeps, a step at a time, until the output has played the sound's last
// sample: the wait follows the sound's position, so a sound held up on the
// way (the program stopped and continued, a server that fell behind) is
// waited for as long as it moves, and one whose position has stood still
// for kEndStallMs is given up.
void waitForTheEnd(AudioOutput& audio, SoundHandle sound, Clock& clock) {
  SoundProgress last = audio.soundProgress(sound);
  uint32_t movedAt = clock.readClockMs();
  while (!last.ended) {
    clock.sleepMs(kEndStepMs);
    const SoundProgress now = audio.soundProgress(sound);
    const uint32_t readAt = clock.readClockMs();
    if (now.position != last.position) {
      movedAt = readAt;
    } else if (static_cast<uint32_t>(readAt - movedAt) >= kEndStallMs) {
      return;
    }
    last = now;
  }
}

}  // namespace

Text timeLineText(int64_t lengthMs) {
  // 61500 ms gives 61 + 1 = 62 seconds, shown as 00:01:02.
  const int64_t seconds = (lengthMs < 0 ? 0 : lengthMs / 1000) + 1;
  Text line = u"  Time: ";
  appendTwoDigits(line, seconds / kSecondsPerHour % kHoursPerDay);
  line += u':';
  appendTwoDigits(line, seconds / kSecondsPerMinute % kSecondsPerMinute);
  line += u':';
  appendTwoDigits(line, seconds % kSecondsPerMinute);
  return line;
}

DeviceResult<StartedSound> startLoadedSound(
    const DeviceResult<SoundHandle>& loaded, AudioOutput& audio) {
  if (!loaded) return loaded.status();
  audio.startSound(*loaded);
  return StartedSound{*loaded, audio.soundDurationMs(*loaded)};
}

void waitForTheEndOf(const StartedSound& started, AudioOutput& audio,
                     Clock& clock) {
  clock.sleepMs(waitMs(audio.soundDurationMs(started.sound)));
  waitForTheEnd(audio, started.sound, clock);
  audio.releaseSound(started.sound);
}

}  // namespace warblet

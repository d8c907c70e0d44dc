/*
 * Carries a sound from its load to its end, returning early when it did not start.
 */
#include "front/playing_stage.h"

#include "playback/play_tune.h"

namespace warblet {

void runPlayingStage(Reporter& reporter, AudioOutput& audio, Clock& clock,
                     const std::function<DeviceResult<SoundHandle>()>& load) {
  reporter.stageStarted(u"Playing..");
  // The load runs only here, so the stage line is already out while it works.
  const DeviceResult<StartedSound> started = startLoadedSound(load(), audio);
  reporter.stageFinished(started.ok());
  if (!started) return;
  reporter.print(Severity::kInfo, kColourDarkGrey,
                 timeLineText(started->lengthMs));
  waitForTheEndOf(*started, audio, clock);
}

}  // namespace warblet

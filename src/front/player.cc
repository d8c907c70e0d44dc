#include "front/player.h"

#include <memory>
#include <new>
#include <optional>

#include "front/playing_stage.h"
#include "front/processing_stage.h"
#include "front/tempo_lines.h"
#include "front/tune_lines.h"
#include "front/tune_sound.h"
#include "platform/lock_within.h"
#include "platform/wav_format.h"
#include "playback/play_tune.h"
#include "status/reporter.h"
#include "synth/pcm8_render.h"
#include "synth/tone_plan.h"
#include "synth/wav_image.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

constexpr uint32_t kFinalPauseMs = 2000;
constexpr int64_t kPauseStepMs = 100;

// Trailing '/' and '\' are ignored for the size question only.
bool hasUsableSize(FileSystem& files, const NativePath& tunePath) {
  const DeviceResult<int64_t> size =
      files.fileSize(withoutTrailingSeparators(tunePath));
  return size.ok() && *size >= 1;
}

void startOpenStage(Reporter& reporter, const NativePath& tunePath) {
  Text message = u"Open file \"";
  message += displayTextOfPath(fileNamePart(tunePath));
  message += u"\" ..";
  reporter.stageStarted(message);
}

// Reads and closes the open file, ending the "Read data .." stage; the file
// dies with `file` on every way out, a failed allocation included. Nothing
// when a read failed. An RTTTL tune (by the rule of
// tune/rtttl_recognition.h) or a MIDI file gives the text of its conversion
// to Warblet's notation, as warblet-wav plays it; the copy of the bytes this
// needs lives only until the notation is known.
std::optional<Text> readAndCloseFile(std::unique_ptr<TuneFile> file,
                                     Reporter& reporter) {
  TuneFileRead read = readTuneFile(*file, TuneReading{}, true);
  file.reset();
  reporter.stageFinished(read.textRead);
  if (!read.failure.ok()) {
    if (read.textRead) {
      reporter.print(
          Severity::kError, kColourDarkRed,
          textFromUtf8("  !Cannot read it: " + read.failure.reason()));
    }
    return std::nullopt;
  }
  int64_t midiApproximations = 0;
  TuneReadingWays ways;
  ways.firstOfCollection = true;
  ways.forPlaying = true;
  if (read.tune.midi) {
    ways.approximations = [&](const Approximation&) { ++midiApproximations; };
  }
  TuneFound found = readTune(read.tune, TuneReading{}, ways);
  read = TuneFileRead();  // the bytes, which the tune read no longer needs
  reportPlayerReading(reporter, found, midiApproximations);
  if (found.refused()) return std::nullopt;
  return std::move(found.text);
}

bool initAudioUnderLock(PlayerResources& resources, AudioOutput& audio) {
  std::lock_guard<std::mutex> hold(resources.lock);
  if (resources.released || !audio.initAudioOutput().ok()) {
    return false;
  }
  resources.audio = &audio;
  return true;
}

// Plans the tune and starts making its image straight from the plan, or
// refuses it when its sound would not fit one image or the image's memory
// cannot be had. Returns false when there is nothing to play. One walk
// over the notes both plans them and counts their frames (the plan is a
// byte or two a note); its wrong-note lines come once the tune is known to
// fit, from a second walk over the tokens that only a tune with wrong notes
// takes.
bool processNotes(TonePlan& plan, TuneSound& sound, const TempoHeader& header,
                  Reporter& reporter) {
  reporter.stageStarted(u"Processing data ..");
  const int32_t wrongNotes =
      planNotes(plan, kTuneSound.volume, header.noteText, header.tempo);
  const int64_t frames = plan.frameCount();
  if (!fitsOneWavImage(frames, kTuneFormat.channels,
                       kTuneSound.bitsPerSample)) {
    failStage(reporter, kTooLongLine);
    return false;
  }
  if (!prepareTuneSound(plan, sound)) {
    failStage(reporter, kNotEnoughMemoryLine);
    return false;
  }
  if (wrongNotes > 0) {
    findWrongTokens(header.noteText, wrongTokenLines(reporter));
  }
  if (wrongNotes == 0) {
    reporter.stageFinished(true);
  }
  return true;
}

// The image's workers start once the output is open: until then the
// output's library and its server's connection are on the way to the first
// sound, and the workers' rendering (their page faults on the image, which
// take the process's memory map) slowed them.
void playIfAudioReady(Platform& platform, PlayerResources& resources,
                      TuneSound& sound, Reporter& reporter) {
  reporter.stageStarted(u"Init sound ..");
  const bool ready = initAudioUnderLock(resources, platform.audio);
  startMakingTuneSound(sound);
  reporter.stageFinished(ready);
  if (!ready) {
    return;
  }
  runPlayingStage(reporter, platform.audio, platform.clock,
                  [&] { return loadTuneSound(sound, platform.audio); });
}

// The stages from the size test to playback; returns at the first early exit.
void playTuneFile(Platform& platform, PlayerResources& resources,
                  const NativePath& tunePath, Reporter& reporter) {
  if (!hasUsableSize(platform.files, tunePath)) {
    reporter.print(Severity::kError, kColourLightBlue, u"No file specified");
    return;
  }
  startOpenStage(reporter, tunePath);
  DeviceResult<std::unique_ptr<TuneFile>> file =
      platform.files.openExclusive(tunePath);
  reporter.stageFinished(file.ok());
  if (!file) {
    return;
  }

  reporter.stageStarted(u"Read data ..");
  // The note text takes the whole text's storage once the header is split
  // off. A tune that could not be read whole is not played in part.
  std::optional<Text> text = readAndCloseFile(std::move(*file), reporter);
  if (!text) {
    return;
  }
  TempoHeader header = parseTempoHeader(std::move(*text), platform.random);
  reportTempo(reporter, header);
  text.reset();

  TonePlan plan(kTuneSound.sampleRate, kTuneSound.bitsPerSample);
  TuneSound sound;
  if (!processNotes(plan, sound, header, reporter)) {
    return;
  }
  // The plan is all the sound needs of the notes from here on.
  header.noteText = Text();
  playIfAudioReady(platform, resources, sound, reporter);
}

// Sleeps in steps of 100 ms until a reading lies more than 2000 ms past the
// start; the difference is taken modulo 2^32, so a wrapping counter is fine.
void finalPause(Clock& clock) {
  const uint32_t start = clock.readClockMs();
  do {
    clock.sleepMs(kPauseStepMs);
  } while (static_cast<uint32_t>(clock.readClockMs() - start) <= kFinalPauseMs);
}

}  // namespace

void runPlayer(Platform& platform, PlayerResources& resources,
               const NativePath& tunePath) {
  platform.console.createStatusConsole(kConsoleTitle);
  ConsoleReporter reporter(platform.console);
  Text banner = u"@ ";
  banner += textFromAscii(kMakerWebAddress);
  reporter.print(Severity::kInfo, kColourDarkGrey, banner);
  reporter.print(Severity::kInfo, kColourDefault, u"");

  try {
    playTuneFile(platform, resources, tunePath, reporter);
  } catch (const std::bad_alloc&) {
    // The stage in progress fails like any other; the run goes on to its end.
    failStage(reporter, kNotEnoughMemoryLine);
  }

  reporter.print(Severity::kInfo, kColourDefault, u"");
  reporter.print(Severity::kInfo, kColourDefault, u"Done");
  finalPause(platform.clock);
}

namespace {

// releaseResources() for a caller that holds the lock.
void releaseHeldResources(PlayerResources& resources) {
  if (resources.released) {
    return;
  }
  resources.released = true;
  if (resources.audio != nullptr) {
    resources.audio->closeAudioOutput();
    resources.audio = nullptr;
  }
}

}  // namespace

void releaseResources(PlayerResources& resources) {
  std::lock_guard<std::mutex> hold(resources.lock);
  releaseHeldResources(resources);
}

bool releaseResourcesAndKeepThem(PlayerResources& resources,
                                 std::chrono::milliseconds bound) {
  if (!lockWithin(resources.lock, bound)) {
    return false;
  }
  releaseHeldResources(resources);
  return true;  // the lock stays held until the process ends
}

}  // namespace warblet

// The page's module: the player's run, warblet-wav's and warblet-convert's
// flows and a tune's outline, for the playground (web/warblet.mjs wraps
// these calls for the page). Nothing of the flows is written again here:
// each call puts the editor's bytes into a web file system under the tune's
// name and runs the flow on it, with the web devices. One call at a time,
// but for warblet_stop() while warblet_play() waits.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/close_events.h"
#include "devices/system_devices.h"
#include "devices/web/web_devices.h"
#include "front/convert_command.h"
#include "front/player.h"
#include "front/wav_command.h"
#include "platform/console.h"
#include "platform/waiting_work.h"
#include "synth/tone.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"

namespace {

using namespace warblet;

std::string output;

std::string bytesAt(const uint8_t* bytes, int size) {
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<size_t>(std::max(size, 0)));
}

// The options before the file names: NUL-separated, `size` bytes.
std::vector<NativePath> optionsAt(const char* options, int size) {
  std::vector<NativePath> arguments;
  for (std::string_view rest(options, static_cast<size_t>(std::max(size, 0)));
       !rest.empty();) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    arguments.emplace_back(std::string(rest.substr(0, end)));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return arguments;
}

// A random tempo for the picture: the middle of the player's range.
class MiddleRandom : public RandomSource {
 public:
  int32_t uniformInt(int32_t low, int32_t high) override {
    return static_cast<int32_t>((int64_t{low} + high) / 2);
  }
};

// The run of main.cc, with the page's Stop as its close event.
// The image is made in the run's waits, a piece at a time while the sound
// plays (there is no thread to make it beside the run); a run that never
// waits makes it whole before the sound starts.
void runPlayerOn(const std::string& name, std::string bytes, bool wait) {
  skipWebWaits(!wait);
  serveWaitingWork(wait);
  std::unique_ptr<StatusConsole> console = makeSystemConsole();
  WebFileSystem files;
  files.putFile(name, std::move(bytes));
  std::unique_ptr<Clock> clock = makeSystemClock();
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  std::unique_ptr<AudioOutput> audio = makeSystemAudioOutput(kTuneFormat);
  Platform platform{*console, files, *clock, *random, *audio};
  PlayerResources resources;
  watchCloseEvents(
      {.restoreConsole = restoreSystemConsole,
       .releaseResources = [&resources] { releaseResources(resources); }});
  runPlayer(platform, resources, NativePath(name));
  releaseResources(resources);
  stopReleasingOnClose();
  serveWaitingWork(false);
}

// One outline entry per field of the note text: what the player makes of it.
enum OutlineKind { kOutlineNote = 0, kOutlineRest = 1, kOutlineWrong = 2 };
constexpr size_t kOutlineHead = 8;
// Fields listed one by one, at most: a picture and the marks need no more,
// and a 10 MB paste holds millions. The totals count every field.
constexpr size_t kOutlineListed = 200000;
double msOfFrames(int64_t frames) {
  return static_cast<double>(frames) * 1000.0 / kTuneFormat.sampleRate;
}

void appendOutlineEntry(std::vector<double>& entries, OutlineKind kind,
                        int64_t firstFrame, int64_t frames, double pitch,
                        size_t offset, size_t length) {
  entries.insert(
      entries.end(),
      {static_cast<double>(kind), msOfFrames(firstFrame), msOfFrames(frames),
       pitch, static_cast<double>(offset), static_cast<double>(length)});
}

// What the player plays for one field: its kind, frames and pitch.
struct OutlineField {
  OutlineKind kind;
  int64_t frames;
  double pitch;
};

OutlineField outlineField(TextView token, int32_t tempo) {
  const std::optional<NoteSpec> note = parseNoteToken(token);
  const std::optional<float> base =
      note ? NoteFrequencyTable::lookup(note->noteName) : std::nullopt;
  if (!base) {
    return {kOutlineWrong,
            toneFrameCount(kTuneSound.sampleRate, wrongNoteRestMs(tempo)), 0.0};
  }
  const double pitch = tonePitch(*base, note->octave);
  return {pitch == 0.0 ? kOutlineRest : kOutlineNote,
          toneFrameCount(kTuneSound.sampleRate,
                         noteLengthMs(note->durationUnits, tempo)),
          pitch};
}

// The outline: a header of doubles (tempo, the fields listed, the units of
// note text they span, 1 when the tune is read as RTTTL (2 as MIDI), the
// units of the
// tempo header when its first field is one (0 when not), every field, every
// wrong note, the length in ms), then per listed field its kind, start and
// length in ms (from the frames the player renders), pitch in Hz, and its place
// in the note text; then the note text they span as UTF-16 units.
std::string outlineOf(const std::string& bytes) {
  SilentConsole silent;  // the outline's parse prints no line
  MiddleRandom middle;
  TuneBytes tune = tuneBytesOf(bytes, TuneReading{}, true);
  TuneReadingWays ways;
  ways.firstOfCollection = true;
  ways.forPlaying = true;
  TuneFound found = readTune(tune, TuneReading{}, ways);
  const std::optional<Text> text =
      found.refused() ? std::nullopt
                      : std::optional<Text>(std::move(found.text));
  const TempoHeader header =
      parseTempoHeader(text ? TextView(*text) : TextView(), middle);
  const TextView notes = header.noteText;

  // A text of another notation than Warblet's: a MIDI file's, or RTTTL's.
  const bool midi = text && found.notation == TuneNotation::kMidi;
  const bool rtttl = text && found.notation == TuneNotation::kRtttl;
  // The header is the text's first field, and a space parts it from the
  // notes.
  const size_t headerUnits = text && notes.size() != text->size()
                                 ? text->size() - notes.size() - 1
                                 : 0;
  std::vector<double> entries(kOutlineHead, 0.0);
  int64_t frame = 1;
  size_t fields = 0;
  size_t wrong = 0;
  size_t listedUnits = 0;
  size_t start = 0;
  while (start < notes.size()) {
    size_t end = notes.find(u' ', start);
    if (end == TextView::npos) end = notes.size();
    if (end == start) break;
    const OutlineField field =
        outlineField(notes.substr(start, end - start), header.tempo);
    if (fields < kOutlineListed) {
      appendOutlineEntry(entries, field.kind, frame, field.frames, field.pitch,
                         start, end - start);
      listedUnits = end;
    }
    ++fields;
    if (field.kind == kOutlineWrong) ++wrong;
    frame += field.frames;
    start = end + 1;
  }
  entries[0] = static_cast<double>(header.tempo);
  entries[1] = static_cast<double>(std::min(fields, kOutlineListed));
  entries[2] = static_cast<double>(listedUnits);
  entries[3] = rtttl ? 1.0 : midi ? 2.0 : 0.0;
  entries[4] = static_cast<double>(headerUnits);
  entries[5] = static_cast<double>(fields);
  entries[6] = static_cast<double>(wrong);
  entries[7] = msOfFrames(frame);
  std::string result(reinterpret_cast<const char*>(entries.data()),
                     entries.size() * sizeof(double));
  result.append(reinterpret_cast<const char*>(notes.data()),
                listedUnits * sizeof(char16_t));
  return result;
}

}  // namespace

extern "C" {

// Plays `size` bytes as the tune file `name` (UTF-8), as `warblet NAME`
// would. Yields to the browser while it waits, and returns when the run is
// done (a Promise, to the page). With `wait` 0 every wait is skipped from
// the start, and the run ends at once (for tools and tests).
EMSCRIPTEN_KEEPALIVE void warblet_play(const char* name, const uint8_t* bytes,
                                       int size, int wait) {
  runPlayerOn(name, bytesAt(bytes, size), wait != 0);
}

// The page's Stop, its close event, which may come while warblet_play()
// waits: the sound ends, and the run at once, without another line.
EMSCRIPTEN_KEEPALIVE void warblet_stop() { deliverWebCloseEvent(); }

// Skips what is left of the run's waits (the final pause, where nothing
// follows it).
EMSCRIPTEN_KEEPALIVE void warblet_skip_waits() { skipWebWaits(true); }

// warblet-wav NAME OUT_NAME with `options` before them (NUL-separated
// options, `optionsSize` bytes); the image is the output. Returns the
// exit code.
EMSCRIPTEN_KEEPALIVE int warblet_wav(const char* name, const uint8_t* bytes,
                                     int size, const char* outName,
                                     const char* options, int optionsSize) {
  output.clear();
  std::vector<NativePath> arguments = optionsAt(options, optionsSize);
  // The image is held under a name of its own: OUT may not be IN.
  const std::string out = std::string(name) == outName
                              ? std::string("image-") + outName
                              : std::string(outName);
  arguments.insert(arguments.end(), {name, out});
  std::unique_ptr<StatusConsole> messages = makeSystemErrorConsole();
  WebFileSystem files;
  files.putFile(name, bytesAt(bytes, size));
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  WavCommandDevices devices{*messages, files, *random};
  int code = kExitFailure;
  try {
    code = runWavCommand(arguments, devices);
  } catch (const std::bad_alloc&) {
    messages->emitLine(u"warblet-wav: not enough memory for this tune");
    return kExitFailure;
  }
  if (std::optional<std::string> image = files.takeFile(out)) {
    output = std::move(*image);
  }
  return code;
}

// warblet-convert [OPTIONS] NAME OUT_NAME; the converted text is the
// output. Returns the exit code.
EMSCRIPTEN_KEEPALIVE int warblet_convert(const char* name, const uint8_t* bytes,
                                         int size, const char* outName,
                                         const char* options, int optionsSize) {
  output.clear();
  std::vector<NativePath> arguments = optionsAt(options, optionsSize);
  // The output is held under a name of its own: OUT may not be IN.
  const std::string out = std::string(name) == outName
                              ? std::string("converted-") + outName
                              : std::string(outName);
  arguments.emplace_back(std::string(name));
  arguments.emplace_back(out);
  std::unique_ptr<StatusConsole> messages = makeSystemErrorConsole();
  WebFileSystem files;
  files.putFile(name, bytesAt(bytes, size));
  std::unique_ptr<RandomSource> random = makeSystemRandom();
  ConvertCommandDevices devices{*messages, files, *random};
  int code = kExitFailure;
  try {
    code = runConvertCommand(arguments, devices);
  } catch (const std::bad_alloc&) {
    messages->emitLine(u"warblet-convert: not enough memory for this tune");
    return kExitFailure;
  }
  if (std::optional<std::string> text = files.takeFile(out)) {
    output = std::move(*text);
  }
  return code;
}

// The tune's outline (see outlineOf); 0, or 1 when memory ran out.
// The name is the tune file's, which an outline does not show.
EMSCRIPTEN_KEEPALIVE int warblet_outline(const char* /*name*/,
                                         const uint8_t* bytes, int size) {
  output.clear();
  try {
    output = outlineOf(bytesAt(bytes, size));
  } catch (const std::bad_alloc&) {
    output.clear();
    return 1;
  }
  return 0;
}

// The last call's output (the WAV image, the converted text, the outline),
// kept until the next call that makes one: warblet_output_size() bytes at
// warblet_output_data().
EMSCRIPTEN_KEEPALIVE const char* warblet_output_data() { return output.data(); }
EMSCRIPTEN_KEEPALIVE int warblet_output_size() {
  return static_cast<int>(output.size());
}
EMSCRIPTEN_KEEPALIVE void warblet_output_free() { std::string().swap(output); }

}  // extern "C"

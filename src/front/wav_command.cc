#include "front/wav_command.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "front/processing_stage.h"
#include "front/tempo_lines.h"
#include "front/tool_command_line.h"
#include "front/tune_lines.h"
#include "platform/memory_tune_file.h"
#include "status/reporter.h"
#include "status/status.h"
#include "synth/pcm8_render.h"
#include "synth/pcm_render.h"
#include "synth/tone_plan.h"
#include "synth/wav_image.h"
#include "tune/render_notes.h"
#include "tune/streamed_tune.h"
#include "tune/tempo_header.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"
#include "tune/wrong_notes.h"

namespace warblet {
namespace {

constexpr char kProgram[] = "warblet-wav";

constexpr std::string_view kHelp =
    "Usage: warblet-wav [OPTION]... TUNE OUT.wav\n"
    "  or:  warblet-wav [OPTION]... TUNE...     (each OUT beside its TUNE)\n"
    "Writes the sound of the tune file TUNE as a WAV file, 8-bit mono PCM at\n"
    "44100 Hz: exactly the sound that warblet plays for it. TUNE \"-\" reads\n"
    "the tune from standard input, to its end, decoded as a file is (byte-\n"
    "order mark and all); OUT \"-\" writes the WAV data to standard output:\n"
    "\n"
    "  generate-tune | warblet-wav - - | aplay\n"
    "\n"
    "A file named \"-\" is given as ./-. Messages, the tempo used and any\n"
    "wrong notes go to standard error.\n"
    "An RTTTL ringtone (name:d=4,o=6,b=63:8e,8e,p,...) or a MIDI file (by\n"
    "its MThd header) is played as warblet-convert writes it in Warblet's\n"
    "notation.\n"
    "\n"
    "Without OUT, each TUNE is written beside itself as NAME.wav (TUNE \"-\"\n"
    "to standard output), or in DIR with -d; such a file that exists is\n"
    "kept unless --force is given. Two operands are TUNE and OUT.\n"
    "\n"
    "  -d, --directory DIR    write the implied OUTs into DIR\n"
    "  -f, --force            replace an implied OUT that exists\n"
    "      --from NOTATION    read TUNE as rtttl, warblet or midi, whatever\n"
    "                         its form\n"
    "      --octave-offset N  add N (-4 to 4) to every RTTTL octave\n"
    "      --track N          play a MIDI file's track N (from 1)\n"
    "      --channel N        play MIDI channel N (1 to 16)\n"
    "      --tune N|NAME      play tune N (from 1) or NAME of a collection of\n"
    "                         RTTTL ringtones, one a line\n"
    "      --volume LEVEL     LEVEL in dB (-6dB, +3dB) or percent (50%) of "
    "the\n"
    "                         usual level; clipped at full scale\n"
    "      --repeat N         the tune N times in a row, seamlessly\n"
    "      --bits 8|16        bits per sample (8, as the player plays it)\n"
    "      --rate HZ          samples per second (44100, as the player)\n"
    "  -q, --quiet            print only errors\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when every WAV file was written (wrong notes are rests\n"
    "in it), 1 when a tune could not be read, was too long or its WAV file\n"
    "could not be written, 2 when the command line was wrong or OUT \"-\"\n"
    "is a terminal.\n";

constexpr std::string_view kVersion = "warblet-wav " WARBLET_VERSION "\n";

// Passes draws through and remembers the last, so that a random tempo can be
// shown with its value.
class RecordingRandom : public RandomSource {
 public:
  explicit RecordingRandom(RandomSource& source) : source_(source) {}
  int32_t uniformInt(int32_t low, int32_t high) override {
    drawn_ = source_.uniformInt(low, high);
    return *drawn_;
  }
  std::optional<int32_t> drawn() const { return drawn_; }

 private:
  RandomSource& source_;
  std::optional<int32_t> drawn_;
};

// Gives the value another source drew, once more; draws from `source` when
// there was none.
class ReplayedRandom : public RandomSource {
 public:
  ReplayedRandom(RandomSource& source, std::optional<int32_t> drawn)
      : source_(source), drawn_(drawn) {}
  int32_t uniformInt(int32_t low, int32_t high) override {
    return drawn_ ? *drawn_ : source_.uniformInt(low, high);
  }

 private:
  RandomSource& source_;
  std::optional<int32_t> drawn_;
};

// Keeps the first bytes read through it, enough to tell a MIDI file.
class HeadKeepingTuneFile : public TuneFile {
 public:
  explicit HeadKeepingTuneFile(TuneFile& file) : file_(file) {}
  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    DeviceResult<size_t> got = file_.read(buffer, size);
    if (got && head_.size() < kKept) {
      head_.append(reinterpret_cast<const char*>(buffer),
                   std::min(*got, kKept - head_.size()));
    }
    return got;
  }
  int64_t length() override { return file_.length(); }
  void close() override { file_.close(); }
  std::optional<FileIdentity> identity() override { return file_.identity(); }
  const std::string& head() const { return head_; }

 private:
  static constexpr size_t kKept = 4096;
  TuneFile& file_;
  std::string head_;
};

const ToolDescription kTool{kProgram,   kHelp,
                            kVersion,   "a TUNE is needed",
                            "the tune", kColourLightRed,
                            false,      false,
                            false,      true};

void printError(Reporter& reporter, const std::string& utf8) {
  printToolError(kTool, reporter, utf8);
}

// IN as positions name it.
std::string displayName(const NativePath& path) {
  return isStandardStream(path) ? "standard input" : pathUtf8(path);
}

// Standard input, read to its end. Like a file of 0 bytes, an empty input
// is no tune.
std::unique_ptr<TuneFile> readStandardInput(WavCommandDevices& devices,
                                            Reporter& reporter) {
  std::string bytes;
  const DeviceStatus read = devices.files.readStandardInput(bytes);
  if (!read.ok()) {
    printError(reporter, "cannot read standard input: " + read.reason());
    return nullptr;
  }
  if (bytes.empty()) {
    printError(reporter, "cannot read standard input: it is empty");
    return nullptr;
  }
  return std::make_unique<MemoryTuneFile>(std::move(bytes));
}

// The size test of the player, then an open for reading only: converting a
// tune needs no write access and does not keep others from it. TUNE "-" is
// standard input. Nothing when the tune cannot be read or OUT is the tune
// (after saying why); then nothing has been read.
std::unique_ptr<TuneFile> openTune(WavCommandDevices& devices,
                                   Reporter& reporter,
                                   const ToolCommandLine& command) {
  const NativePath& path = command.inPath;
  if (isStandardStream(path)) {
    if (outIsTheInput(kTool, command, devices.files.standardInputIdentity(),
                      reporter, devices.files)) {
      return nullptr;
    }
    return readStandardInput(devices, reporter);
  }
  const DeviceResult<int64_t> size = devices.files.fileSize(path);
  if (!size || *size < 1) {
    printError(reporter, "cannot read " + quoted(path) + ": " +
                             (size ? std::string("it is empty")
                                   : size.status().reason()));
    return nullptr;
  }
  DeviceResult<std::unique_ptr<TuneFile>> file =
      devices.files.openForReading(path);
  if (!file) {
    printError(reporter,
               "cannot open " + quoted(path) + ": " + file.status().reason());
    return nullptr;
  }
  if (outIsTheInput(kTool, command, (*file)->identity(), reporter,
                    devices.files)) {
    return nullptr;
  }
  return std::move(*file);
}

TempoHeader readTempo(Reporter& reporter, TextView tuneText,
                      RandomSource& source) {
  RecordingRandom random(source);
  TempoHeader header = parseTempoHeader(tuneText, random);
  reportTempo(reporter, header);
  if (random.drawn()) {
    reporter.print(
        Severity::kInfo, kColourDarkGrey,
        textFromUtf8("  Random tempo: " + std::to_string(header.tempo)));
  }
  return header;
}

// Where the wrong notes stand: the tune's text as decoded, when the tune
// played is that text (and not its conversion), and the name positions
// begin with.
struct WrongNotePlaces {
  const std::string* bytes;  // the tune's, or null
  std::string name;
};

// One line "NAME:LINE:COLUMN: warning: wrong note 'TOKEN', ..." per wrong
// note of the tune played, in the order the player tells them; false when
// the tune played is not the decoded text of `places` (then its wrong notes
// have no place there).
bool reportPlacedWrongNotes(Reporter& reporter, const WrongNotePlaces& places,
                            TextView played) {
  if (places.bytes == nullptr) return false;
  const Text source =
      decodeTuneBytes(reinterpret_cast<const uint8_t*>(places.bytes->data()),
                      places.bytes->size());
  if (normaliseTuneText(source) != played) return false;
  reporter.print(Severity::kWarning, kColourDefault, u"");
  findWrongNotes(source, [&](const WrongNote& wrong) {
    Text line = textFromUtf8(places.name + ":");
    line += describePosition(wrong.position);
    line += u": warning: wrong note '";
    line += wrong.token;
    line += u"', a short rest in its place";
    reporter.print(Severity::kWarning, kColourDarkRed, line);
  });
  return true;
}

// The volume of the tones: the player's, or that times the factor asked
// for, in single precision as the player's is.
float toneVolume(const SoundRequest& sound) {
  if (sound.volumeFactor == 1.0) return kTuneSound.volume;
  return static_cast<float>(static_cast<double>(kTuneSound.volume) *
                            sound.volumeFactor);
}

// Plans the tune as the player renders it, or refuses it when its sound
// would not fit one image; the refusal allocates nothing. The samples are
// made later, piece by piece, as they are written. Wrong notes are told with
// their places where the tune has them.
std::optional<TonePlan> planTune(Reporter& reporter, const TempoHeader& header,
                                 TextView played, const WrongNotePlaces& places,
                                 const SoundRequest& sound) {
  if (!startProcessing(header, reporter, sound.sampleRate, sound.bitsPerSample,
                       sound.repeat)) {
    return std::nullopt;
  }
  TonePlan plan(sound.sampleRate, sound.bitsPerSample);
  if (planNotes(plan, toneVolume(sound), header.noteText, header.tempo) == 0) {
    reporter.stageFinished(true);
  } else if (!reportPlacedWrongNotes(reporter, places, played)) {
    // The player's own lines, without places.
    findWrongTokens(header.noteText, wrongTokenLines(reporter));
  }
  return plan;
}

// The header, then the data as it is made, then the commit: memory stays at
// a few pieces whatever the tune's length. The failure of the write or the
// commit that failed, if one did.
DeviceStatus writeAndCommit(ReplacementFile& out, const WavHeaderBytes& header,
                            const TonePlan& plan, const SoundRequest& sound) {
  const int64_t frames = repeatedFrameCount(plan.frameCount(), sound.repeat);
  out.expectSize(uint64_t{header.size()} +
                 static_cast<uint64_t>(frames) *
                     static_cast<uint64_t>(sound.bitsPerSample / 8));
  DeviceStatus status = out.write(header.data(), header.size());
  if (!status.ok()) return status;
  const Pcm8Sink write = [&out, &status](const uint8_t* data, size_t size) {
    status = out.write(data, size);
    return status.ok();
  };
  // The player's own sound on every core; another shape on this thread.
  const bool streamed =
      sound.isDefault()
          ? streamPcm8(plan, pcm8RenderThreads(plan.frameCount()), write)
          : streamPcm(plan, sound.repeat, write);
  if (!status.ok()) return status;
  if (!streamed) return DeviceStatus::failure(DeviceFailure::kFailed, "");
  return out.commit();
}

bool writeImage(WavCommandDevices& devices, Reporter& reporter,
                const NativePath& outPath, bool newFile,
                const WavHeaderBytes& header, const TonePlan& plan,
                const SoundRequest& sound) {
  const bool toStandardOutput = isStandardStream(outPath);
  reporter.stageStarted(
      textFromUtf8(toStandardOutput ? "Writing standard output .."
                                    : "Writing " + quoted(outPath) + " .."));
  DeviceResult<std::unique_ptr<ReplacementFile>> out =
      toStandardOutput ? devices.files.beginStandardOutput()
      : newFile        ? devices.files.beginNewFile(outPath)
                       : devices.files.beginReplacement(outPath);
  const DeviceStatus written =
      out ? writeAndCommit(**out, header, plan, sound) : out.status();
  reporter.stageFinished(written.ok());
  if (!written.ok()) {
    printError(reporter,
               "cannot write " + outName(outPath) + ": " + written.reason());
  }
  return written.ok();
}

int writeTune(WavCommandDevices& devices, Reporter& reporter,
              const NativePath& outPath, bool newFile, const TonePlan& plan,
              const SoundRequest& sound) {
  const std::optional<WavHeaderBytes> wavHeaderBytes =
      wavHeader(repeatedFrameCount(plan.frameCount(), sound.repeat), 1,
                sound.sampleRate, sound.bitsPerSample);
  if (!wavHeaderBytes) {
    printError(reporter, "the sound cannot be wrapped as WAV");
    return kExitFailure;
  }
  return writeImage(devices, reporter, outPath, newFile, *wavHeaderBytes, plan,
                    sound)
             ? kExitSuccess
             : kExitFailure;
}

// The most frames a tune's sound may have.
constexpr int64_t kFrameLimit = kMaxWavImageSize - kWavHeaderSize;

// A tune file read in Warblet's notation without keeping its text: each
// piece of the text is planned as it is read, and only the plan is kept.
// The lines are those of the reading that keeps the text (convert below).
// Nothing, with nothing printed past "Read data ..", when the text turns
// out to need that reading: a MIDI file, a ':' that may make it RTTTL (by
// its form), or a wrong note, which is told at its place in the text.
// `drawnTempo` is the random tempo drawn for the header, for the reading
// again.
std::optional<int> convertStreamed(WavCommandDevices& devices,
                                   Reporter& reporter,
                                   const ToolCommandLine& command,
                                   std::unique_ptr<TuneFile> file,
                                   std::optional<int32_t>& drawnTempo) {
  const bool byForm = command.reading.from == TuneNotation::kByForm;
  const SoundRequest& sound = command.sound;
  TonePlan plan(sound.sampleRate, sound.bitsPerSample);
  RecordingRandom drawn(devices.random);
  // Past this many frames, played `repeat` times, the sound cannot fit.
  const int64_t frameLimit =
      kFrameLimit / (sound.bitsPerSample / 8) / sound.repeat + 1;
  StreamedTune tune(plan, toneVolume(sound), drawn, {}, frameLimit);
  HeadKeepingTuneFile head(*file);
  TuneTextReading reading;
  bool stopped = false;
  const DeviceStatus read = streamTuneText(
      head,
      [&](TextView piece) {
        if (byForm && piece.find(u':') != TextView::npos) return false;
        tune.take(piece);
        return tune.wrongNotes() == 0;
      },
      stopped, &reading);
  file.reset();  // closes it
  drawnTempo = drawn.drawn();
  if (stopped || readsAsMidi(head.head(), command.reading)) {
    return std::nullopt;
  }
  if (read.ok()) tune.finish();
  if (tune.wrongNotes() > 0) return std::nullopt;
  reporter.stageFinished(read.ok());
  if (!read.ok()) {
    printError(reporter,
               "cannot read " + quoted(command.inPath) + ": " + read.reason());
    return kExitFailure;
  }
  warnOfDroppedText(kTool, command.inPath, reading, reporter);
  ReplayedRandom replayed(devices.random, drawn.drawn());
  readTempo(reporter, tune.headerText(), replayed);
  if (!startProcessingOf(repeatedFrameCount(plan.frameCount(), sound.repeat),
                         reporter, sound.bitsPerSample)) {
    return kExitFailure;
  }
  reporter.stageFinished(true);
  return writeTune(devices, reporter, command.outPath, writesNewFile(command),
                   plan, sound);
}

// True, after saying so, when OUT is a file that exists under a tune's
// extension (.txt, .rtttl, .rtx, .mid, .midi, .rmi) and --force was not
// given: "warblet-wav *.txt" with two tunes would otherwise write the first
// one's sound over the second.
bool outIsATune(WavCommandDevices& devices, Reporter& reporter,
                const ToolCommandLine& command) {
  if (command.outImplied || command.force ||
      isStandardStream(command.outPath) ||
      !devices.files.identityOf(command.outPath)) {
    return false;
  }
  std::string extension = pathUtf8(command.outPath.extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* tune : {".txt", ".rtttl", ".rtx", ".mid", ".midi", ".rmi"}) {
    if (extension == tune) {
      printError(reporter,
                 "not writing WAV data over the tune " +
                     quoted(command.outPath) +
                     " (two operands are TUNE and OUT): give -d DIR, or "
                     "--force to replace it");
      return true;
    }
  }
  return false;
}

int convert(WavCommandDevices& devices, Reporter& reporter,
            const ToolCommandLine& command) {
  std::unique_ptr<TuneFile> file = openTune(devices, reporter, command);
  if (!file ||
      impliedOutIsTaken(kTool, command, command.outPath, reporter,
                        devices.files) ||
      outIsATune(devices, reporter, command)) {
    return kExitFailure;
  }
  reporter.stageStarted(u"Read data ..");
  std::optional<int32_t> drawnTempo;
  if (!isStandardStream(command.inPath) &&
      (command.reading.from == TuneNotation::kWarblet ||
       command.reading.from == TuneNotation::kByForm)) {
    if (const std::optional<int> streamed = convertStreamed(
            devices, reporter, command, std::move(file), drawnTempo)) {
      return *streamed;
    }
    // Read again, keeping the text.
    file = openTune(devices, reporter, command);
    if (!file) return kExitFailure;
  }
  // The bytes are kept for the reading of an RTTTL tune or a MIDI file, and
  // for the places of wrong notes.
  TuneFileRead read = readTuneFile(*file, command.reading, true);
  file.reset();  // closes it
  reporter.stageFinished(read.textRead);
  if (!read.failure.ok()) {
    printError(reporter, "cannot read " + quoted(command.inPath) + ": " +
                             read.failure.reason());
    return kExitFailure;
  }
  const bool midi = read.tune.midi;
  // A MIDI file is no text: its NULs are its own.
  if (!midi) {
    warnOfDroppedText(kTool, command.inPath, read.tune.text, reporter);
  }
  ApproximationDigest digest;
  TuneReadingWays ways;
  ways.forPlaying = true;
  ways.approximations = [&](const Approximation& approximation) {
    digest.add(approximation);
  };
  TuneFound found = readTune(read.tune, command.reading, ways);
  reportToolReading(reporter, found, command.reading, digest, kProgram,
                    pathUtf8(command.inPath));
  if (found.refused()) return kExitFailure;
  const Text tuneText = std::move(found.text);

  ReplayedRandom random(devices.random, drawnTempo);
  const TempoHeader header = readTempo(reporter, tuneText, random);
  const WrongNotePlaces places{midi ? nullptr : &read.tune.bytes,
                               displayName(command.inPath)};
  const std::optional<TonePlan> plan =
      planTune(reporter, header, tuneText, places, command.sound);
  if (!plan) return kExitFailure;
  return writeTune(devices, reporter, command.outPath, writesNewFile(command),
                   *plan, command.sound);
}

// Whether a run writes standard output: OUT "-", or TUNE "-" with its OUT
// implied.
bool writesStandardOutput(const ToolCommandLine& command) {
  if (!command.outImplied) return isStandardStream(command.outPath);
  for (const NativePath& in : command.inPaths) {
    if (isStandardStream(in)) return true;
  }
  return false;
}

}  // namespace

int runWavCommand(const std::vector<NativePath>& arguments,
                  WavCommandDevices& devices) {
  const ToolCommandLine command = parseToolArguments(kTool, arguments);
  ConsoleReporter reporter(
      devices.messages, command.quiet ? Severity::kError : Severity::kProgress);
  if (const std::optional<int> answered =
          answerWithoutRunning(kTool, command, reporter, devices.files)) {
    return *answered;
  }
  if (writesStandardOutput(command) &&
      devices.files.standardOutputIsTerminal()) {
    printError(
        reporter,
        "WAV data not written to a terminal; redirect standard output "
        "(warblet-wav TUNE - > tune.wav, or warblet-wav TUNE - | aplay)");
    return kExitUsage;
  }
  // Memory runs out where a tune is far too large (its text, say): the stage
  // in progress fails like any other, and nothing has been written, since
  // OUT is only replaced once the image is complete.
  return runEveryInput(command, [&](const ToolCommandLine& given) {
    ToolCommandLine one = given;
    if (one.outImplied) one.outPath = impliedOut(one, NativePath(".wav"));
    try {
      return convert(devices, reporter, one);
    } catch (const std::bad_alloc&) {
      failOpenStage(reporter);
      printError(reporter, "not enough memory for this tune");
      return kExitFailure;
    }
  });
}

}  // namespace warblet

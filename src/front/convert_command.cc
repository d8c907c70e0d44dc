/*
 * Turns an argument list into conversions or checks of ringtone files: the target notation is
 * checked against OUT once, then the command goes with one IN at a time to convert() or to a
 * TuneCheck. Both start with readInput() and readTune(), which finds the notation and, for RTTTL
 * and MIDI, already yields the tune in Warblet's notation. That notation is the hub: between RTTTL
 * and MIDI there are two steps, and the second one's reports refer to the text in the middle, not
 * to IN. Approximations come back through a callback, gathered in a digest by convert() and
 * printed at once by the check. Writing is the last step of a conversion, so a refusal before it
 * leaves OUT untouched.
 */
#include "front/convert_command.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "front/tool_command_line.h"
#include "platform/wav_format.h"
#include "status/status.h"
#include "tune/midi_writer.h"
#include "tune/render_notes.h"
#include "tune/rtttl_collection.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_writer.h"
#include "tune/tune_as_played.h"
#include "tune/tune_reading.h"
#include "tune/tune_text.h"
#include "tune/wrong_notes.h"

namespace warblet {
namespace {

constexpr char kProgram[] = "warblet-convert";

constexpr std::string_view kHelp =
    "Usage: warblet-convert [OPTION]... IN OUT\n"
    "  or:  warblet-convert [OPTION]... IN...      (each OUT beside its IN)\n"
    "  or:  warblet-convert --check [OPTION]... IN...\n"
    "Converts a ringtone between RTTTL (name:d=4,o=6,b=63:8e,8e,p,...),\n"
    "Warblet's notation (TEMPO=120 4C2 8D2 ...) and MIDI files: IN is read\n"
    "in the notation its form shows (a MIDI file by its MThd header) and\n"
    "OUT is written in Warblet's notation, or in RTTTL for a Warblet tune,\n"
    "or as --to says. IN \"-\" is standard input, OUT \"-\" standard output.\n"
    "Every place where the output cannot say exactly what IN says is\n"
    "reported on standard error as\n"
    "IN:LINE:COLUMN: 'TOKEN': wrote '...' instead (why), or for a MIDI\n"
    "file IN:track N:BAR.BEAT.TICK: ...\n"
    "\n"
    "Without OUT, each IN is written beside itself as NAME.txt, NAME.rtttl\n"
    "or NAME.mid (IN \"-\" to standard output), or in DIR with -d; such a\n"
    "file that exists is kept unless --force is given. Two operands are IN\n"
    "and OUT.\n"
    "\n"
    "      --check            write nothing: tell every problem of each IN as\n"
    "                         FILE:LINE:COLUMN: error|warning: ..., the form\n"
    "                         compilers use; exit 1 when there is an error\n"
    "  -d, --directory DIR    write the implied OUTs into DIR\n"
    "  -f, --force            replace an implied OUT that exists\n"
    "      --from NOTATION    read IN as rtttl, warblet or midi, whatever its\n"
    "                         form\n"
    "      --to NOTATION      write OUT as warblet, rtttl or midi (a\n"
    "                         Standard MIDI File)\n"
    "      --track N          read the melody of a MIDI file's track N (from\n"
    "                         1), not of the line chosen as the tune\n"
    "      --channel N        read the melody of MIDI channel N (1 to 16;\n"
    "                         10, the drums, only when asked for)\n"
    "      --tune N|NAME      read tune N (from 1) or NAME of a collection of\n"
    "                         RTTTL ringtones, one a line\n"
    "      --list             name the tunes of such a collection, with their\n"
    "                         lines, on standard output; write nothing\n"
    "      --pitch-bend       with --to midi, bend the notes that lie between\n"
    "                         MIDI's keys to their exact pitch\n"
    "      --strict           treat every approximation as an error\n"
    "      --octave-offset N  add N (-4 to 4) to every RTTTL octave read and\n"
    "                         take it from every octave written; RTTTL\n"
    "                         octave 4 + N holds A = 440 Hz (-1 for texts\n"
    "                         that put it in octave 5)\n"
    "  -q, --quiet            print only errors, not the reports\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when every OUT was written, 1 when an IN could not be\n"
    "read or converted (or, with --strict, only approximately) or its OUT\n"
    "could not be written, 2 when the command line was wrong. OUT is\n"
    "replaced whole or not at all, and never when it is IN itself.\n";

constexpr std::string_view kVersion = "warblet-convert " WARBLET_VERSION "\n";

// Filled by position: the three flags at the end are told apart by their order alone, so a change
// to ToolDescription's fields must be matched here.
const ToolDescription kTool{
    kProgram, kHelp, kVersion, "an IN is needed", "IN", kColourLightRed,
    true,     true,  true};

void printError(Reporter& reporter, const std::string& utf8) {
  printToolError(kTool, reporter, utf8);
}

// The unquoted form, for the prefix of reports and notes, where "-" would tell the user little.
// The messages about a failed open or read of a file use quoted() instead.
std::string displayName(const NativePath& path) {
  return isStandardStream(path) ? "standard input" : pathUtf8(path);
}

// IN's bytes as the tune's reading takes them, and which file it is where
// the system can tell (standard input redirected from a file included).
struct Input {
  TuneBytes tune;
  std::optional<FileIdentity> identity;
};

// IN, read as warblet-wav reads it: standard input whole; a file up to the
// end of its text (its first NUL, as the text is decoded), or whole where
// it is a MIDI file, so that a file of a short tune and a long run of NULs
// (a sparse file, say) costs what the tune does.
std::optional<Input> readInput(ConvertCommandDevices& devices,
                               Reporter& reporter, const NativePath& path,
                               const TuneReading& reading) {
  // Standard input has no path to measure or open, so it is finished here, with its own way of
  // asking for the identity.
  if (isStandardStream(path)) {
    std::string bytes;
    const DeviceStatus read = devices.files.readStandardInput(bytes);
    if (read.ok()) {
      return Input{tuneBytesOf(std::move(bytes), reading, false),
                   devices.files.standardInputIdentity()};
    }
    printError(reporter, "cannot read standard input: " + read.reason());
    return std::nullopt;
  }
  // A path whose size cannot be told is refused here with "cannot read", before anything is
  // opened; a failure to open it says "cannot open".
  const DeviceResult<int64_t> size = devices.files.fileSize(path);
  if (!size) {
    printError(reporter,
               "cannot read " + quoted(path) + ": " + size.status().reason());
    return std::nullopt;
  }
  DeviceResult<std::unique_ptr<TuneFile>> opened =
      devices.files.openForReading(path);
  if (!opened) {
    printError(reporter,
               "cannot open " + quoted(path) + ": " + opened.status().reason());
    return std::nullopt;
  }
  TuneFile& file = **opened;
  // Asked of the open file, not of its path, so that it belongs to the file whose bytes are read.
  // convert() later compares it with OUT.
  const std::optional<FileIdentity> identity = file.identity();
  TuneFileRead read = readTuneFile(file, reading, false);
  if (!read.failure.ok()) {
    printError(reporter,
               "cannot read " + quoted(path) + ": " + read.failure.reason());
    return std::nullopt;
  }
  return Input{std::move(read.tune), identity};
}

// The characters that end a path's folders: '/' on POSIX, where '\\' is
// part of a name, and both on Windows.
constexpr std::string_view kFolderSeparators =
    NativePath::preferred_separator == '\\' ? "/\\" : "/";

// A path's last component without its extension, for the RTTTL name.
std::string stem(const std::string& path) {
  // With "songs/take.5.rtttl" the last separator is at 5, which leaves "take.5.rtttl"; its last
  // dot is at 6, so the result is "take.5". A path without a separator is taken whole.
  const size_t slash = path.find_last_of(kFolderSeparators);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in front is part of the name, not the start of an extension: ".tune" stays ".tune"
  // instead of becoming empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// IN's file name comes first, OUT's serves when IN is standard input, and between two streams
// there is no file name to use, so rtttlName() gets an empty one.
std::string tuneName(const ToolCommandLine& command) {
  if (!isStandardStream(command.inPath)) {
    return rtttlName(stem(pathUtf8(command.inPath)));
  }
  if (!isStandardStream(command.outPath)) {
    return rtttlName(stem(pathUtf8(command.outPath)));
  }
  return rtttlName("");
}

// Returns false once the reason has been printed, so a caller has only to turn the result into an
// exit status. `newFile` has no effect on standard output, which is tested first.
bool writeOutput(ConvertCommandDevices& devices, Reporter& reporter,
                 const NativePath& path, const std::string& text,
                 bool newFile = false) {
  const bool toStandardOutput = isStandardStream(path);
  // The text may be a MIDI file's bytes, with NULs among them, so it is passed on with its size
  // and not as a C string.
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  const DeviceStatus written =
      toStandardOutput ? devices.files.writeStandardOutput(data, text.size())
      : newFile        ? devices.files.writeNewFile(path, data, text.size())
                       : devices.files.replaceFile(path, data, text.size());
  if (!written.ok()) {
    printError(reporter,
               "cannot write " + outName(path) + ": " + written.reason());
  }
  return written.ok();
}

// A report "LINE:COLUMN: ..." (`described`, at `position`) in the form
// compilers use: "NAME:LINE:COLUMN: SEVERITY: ...".
Text diagnostic(TextView prefix, const SourcePosition& position,
                TextView severity, TextView described) {
  // `prefix` must already end in a colon. With prefix "a.txt:", place "2:7", severity "error" and
  // described "2:7: wrong note", the line becomes "a.txt:2:7: error: wrong note": the place moves
  // in front of the severity and is not said twice.
  const Text place = describePosition(position);
  Text line(prefix);
  line += place;
  line += u": ";
  line += severity;
  // The 2 is for the ": " that follows the place in a description. A description that does not
  // begin with the place is added whole after the severity.
  if (described.size() >= place.size() + 2 &&
      described.substr(0, place.size()) == place) {
    line += described.substr(place.size());
  } else {
    line += u": ";
    line += described;
  }
  return line;
}

// Words for messages to the user; optionName() gives the word that --to takes instead.
const char* notationName(TuneNotation notation) {
  switch (notation) {
    case TuneNotation::kRtttl:
      return "RTTTL";
    case TuneNotation::kMidi:
      return "a MIDI file";
    default:
      return "Warblet's notation";
  }
}

// The extension of an implied OUT in `notation`.
const char* extensionOf(TuneNotation notation) {
  // kByForm would fall to ".txt" here, so the target has to be settled first; convert() replaces
  // kByForm before it asks for an extension.
  switch (notation) {
    case TuneNotation::kRtttl:
      return ".rtttl";
    case TuneNotation::kMidi:
      return ".mid";
    default:
      return ".txt";
  }
}

// The notation an OUT's extension names, in any letter case: .mid and
// .midi MIDI, .rtttl and .rtx RTTTL, .txt Warblet's notation; nothing for
// any other (or none).
std::optional<TuneNotation> notationOfOut(const NativePath& outPath) {
  // Without this notion of a name, standard output leaves the choice to --to or to the form of IN.
  if (isStandardStream(outPath)) return std::nullopt;
  std::string extension = pathUtf8(outPath.extension());
  for (char& c : extension) {
    // Folds ASCII letters alone, whatever the locale, so ".MID" becomes ".mid" while the bytes of
    // other UTF-8 characters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".mid" || extension == ".midi") return TuneNotation::kMidi;
  if (extension == ".rtttl" || extension == ".rtx") return TuneNotation::kRtttl;
  if (extension == ".txt") return TuneNotation::kWarblet;
  return std::nullopt;
}

// withTarget() calls this only when --to was given, so the default does not have to speak for
// kByForm.
const char* optionName(TuneNotation notation) {
  switch (notation) {
    case TuneNotation::kRtttl:
      return "rtttl";
    case TuneNotation::kMidi:
      return "midi";
    default:
      return "warblet";
  }
}

// The name of the tune IN holds, for the RTTTL name or the MIDI track name:
// RTTTL's own, or the file's.
std::string nameOfTune(const ToolCommandLine& command, TextView source,
                       TuneNotation from) {
  if (from == TuneNotation::kRtttl) {
    const std::optional<RtttlLayout> layout = findRtttlLayout(source);
    // A start of 0 means there is no name in front. The subtraction below would then wrap round to
    // a huge length and take the whole source as the name.
    if (layout && layout->controlsBegin > 0) {
      std::string name;
      // The 1 leaves out the colon between name and controls: in "Fifth:d=4:8e" the controls begin
      // at 6, so the 5 units "Fifth" are taken.
      for (const char16_t unit : source.substr(0, layout->controlsBegin - 1)) {
        // Each UTF-16 unit outside ASCII becomes one '?', so a character stored as a surrogate
        // pair gives two.
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
      }
      return rtttlName(name);
    }
  }
  return tuneName(command);
}

// Writes a Warblet text (a conversion's own output) in the notation
// `to`; its approximations are named by their place in that text.
ConvertedTune convertWarbletText(const ToolCommandLine& command,
                                 ConvertCommandDevices& devices,
                                 const std::string& name, TextView source,
                                 TuneNotation to,
                                 const ApproximationSink& report) {
  // Whatever is not MIDI is written as RTTTL, so `to` must not be kWarblet here. convert() has
  // refused a target equal to IN's notation, and convertFound() returns RTTTL's and MIDI's Warblet
  // text before it gets this far.
  if (to == TuneNotation::kMidi) {
    return convertWarbletToMidi(source, {name, command.pitchBend},
                                devices.random, report);
  }
  return convertWarbletToRtttl(source, name, command.reading.octaveOffset,
                               devices.random, report);
}

// A conversion through Warblet's notation: the first step's text is
// converted again, its reports placed in that text.
ConvertedTune convertThroughWarblet(const ConvertedTune& first,
                                    const ToolCommandLine& command,
                                    ConvertCommandDevices& devices,
                                    const std::string& name, TuneNotation to,
                                    const ApproximationSink& report) {
  // A first step that failed is handed on unchanged: its problem still has its place in IN, and
  // there is no text to convert further.
  if (!first.converted) return first;
  const ApproximationSink placed = [&](const Approximation& approximation) {
    Approximation inText = approximation;
    inText.position.place = "(as Warblet's notation, " +
                            std::to_string(approximation.position.line) + ":" +
                            std::to_string(approximation.position.column) + ")";
    report(inText);
  };
  const Text text = textFromAscii(first.text);
  ConvertedTune second =
      convertWarbletText(command, devices, name, text, to, placed);
  // Only the number is added, since the first step's approximations went to the sink given to
  // readTune(). With 2 from the first step and 3 from the second, --strict sees 5.
  second.approximations += first.approximations;
  // What stops the second step also lies in the text between, so its problem is marked in the same
  // way as the approximations above.
  if (!second.converted) {
    second.problem.position.place =
        "(as Warblet's notation, " +
        std::to_string(second.problem.position.line) + ":" +
        std::to_string(second.problem.position.column) + ")";
  }
  return second;
}

// What IN was found to hold, written in the notation `to`: a Warblet text
// converted; RTTTL's or a MIDI file's conversion to Warblet's notation, and
// through it to the others.
ConvertedTune convertFound(const ToolCommandLine& command,
                           ConvertCommandDevices& devices,
                           const TuneFound& found, TuneNotation to,
                           const ApproximationSink& report) {
  // MIDI is dealt with before `source` is looked at, as there is no text of IN to take a name
  // from: the name comes from the files.
  if (found.notation == TuneNotation::kMidi) {
    if (to == TuneNotation::kWarblet) return found.converted;
    return convertThroughWarblet(found.converted, command, devices,
                                 tuneName(command), to, report);
  }
  // The tune read: one of a collection, or the whole text.
  TextView source = found.source;
  // The source spans the whole collection, so it is cut to the chosen tune. `end` lies one past
  // the tune: from 40 to 95 makes 55 units.
  if (found.chosen) {
    const CollectionTune& tune = found.collection[*found.chosen];
    source = source.substr(tune.begin, tune.end - tune.begin);
  }
  // Taken after the cut, because nameOfTune() reads the name at the front of its text and would
  // otherwise find that of the collection's first tune.
  const std::string name = nameOfTune(command, source, found.notation);
  if (found.notation == TuneNotation::kWarblet) {
    return convertWarbletText(command, devices, name, source, to, report);
  }
  // readTune() has already done this conversion and reported its approximations, so nothing is
  // converted a second time.
  if (to == TuneNotation::kWarblet) return found.converted;
  return convertThroughWarblet(found.converted, command, devices, name, to,
                               report);
}

// Converts one IN and returns its exit status. The order matters: read, refuse what cannot be
// converted, convert in memory, report, and only then write. Each early return has already said
// why, here or in the function that failed.
int convert(ConvertCommandDevices& devices, Reporter& reporter,
            const ToolCommandLine& command) {
  std::optional<Input> input =
      readInput(devices, reporter, command.inPath, command.reading);
  if (!input) return kExitFailure;
  // Like a file of 0 bytes, an empty input is no tune.
  if (input->tune.text.size == 0) {
    printError(reporter,
               "cannot read " +
                   (isStandardStream(command.inPath) ? "standard input"
                                                     : quoted(command.inPath)) +
                   ": it is empty");
    return kExitFailure;
  }
  // An OUT given by name is compared with IN before the work of converting. An implied one gets
  // its name from the target notation, so it is compared further down.
  if (outIsTheInput(kTool, command, input->identity, reporter, devices.files)) {
    return kExitFailure;
  }
  if (!input->tune.midi) {
    warnOfDroppedText(kTool, command.inPath, input->tune.text, reporter);
  }
  const Text prefix = textFromUtf8(displayName(command.inPath) + ":");
  // One digest takes the reports of the reading and of the conversion after it. The sink refers to
  // it, so it must outlive both calls.
  ApproximationDigest digest;
  const ApproximationSink report =
      [&digest](const Approximation& approximation) {
        digest.add(approximation);
      };
  TuneReadingWays ways;
  // Asking command.to is enough although the target is settled later: kByForm turns a MIDI file
  // into Warblet's notation, so a MIDI file goes to RTTTL only where --to or OUT's extension says
  // so.
  ways.midiForRtttl = command.to == TuneNotation::kRtttl;
  ways.approximations = report;
  const TuneFound found = readTune(input->tune, command.reading, ways);
  // A collection: one tune of it, as --tune picks; --list names them.
  if (command.list) {
    // Listing comes before the demand for a choice below, so --list works on a collection without
    // --tune.
    if (found.collection.empty()) {
      printError(reporter, displayName(command.inPath) +
                               " holds one tune, not one a line");
      return kExitFailure;
    }
    return writeOutput(devices, reporter, NativePath("-"),
                       collectionListing(found.collection))
               ? kExitSuccess
               : kExitFailure;
  }
  // Two refusals in one: without --tune the message begins with the file's name, and with a --tune
  // that matches nothing it begins "NAME has no tune 'X': " and goes on with "it".
  if (!found.collection.empty() && !found.chosen) {
    printError(reporter, (command.reading.tune.empty()
                              ? std::string()
                              : displayName(command.inPath) + " has no tune '" +
                                    command.reading.tune + "': ") +
                             collectionRefusal(command.reading.tune.empty()
                                                   ? displayName(command.inPath)
                                                   : "it",
                                               found.collection.size()));
    return kExitFailure;
  }
  if (found.whyWarblet) {
    reporter.print(Severity::kInfo, kColourDefault,
                   u"read as Warblet's notation: " + prefix +
                       describeProblem(*found.whyWarblet));
  }
  const TuneNotation from = found.notation;
  TuneNotation to = command.to;
  // Settled for each IN, since it depends on what was read: a Warblet tune becomes RTTTL, and
  // RTTTL or MIDI becomes Warblet's notation. It cannot produce MIDI, which withTarget() relies on
  // for its terminal test.
  if (to == TuneNotation::kByForm) {
    to = from == TuneNotation::kWarblet ? TuneNotation::kRtttl
                                        : TuneNotation::kWarblet;
  }
  // Besides telling the user, this keeps convertFound() from being asked for the notation it was
  // given, a case convertWarbletText() would write as RTTTL.
  if (to == from) {
    printError(reporter,
               displayName(command.inPath) + " is " + notationName(from) +
                   (command.toByExtension
                        ? " already, as OUT's extension asks; --to names "
                          "another: nothing written"
                        : " already; --to names another: nothing written"));
    return kExitFailure;
  }
  if (from == TuneNotation::kMidi && !found.melody.empty()) {
    reporter.print(Severity::kInfo, kColourDefault,
                   textFromUtf8(displayName(command.inPath) + ": melody from " +
                                found.melody));
  }
  const ConvertedTune converted =
      convertFound(command, devices, found, to, report);
  // Must follow convertFound(), which may still add to the digest. It comes before the failure
  // test, so the approximations met on the way are told even when the conversion stops. A piece
  // with `endsLine` false leaves its line open for the next one.
  digest.report(prefix, [&](TextView piece, bool endsLine) {
    reporter.print(Severity::kWarning, kColourDefault, piece, endsLine);
  });
  if (!converted.converted) {
    reporter.print(Severity::kError, kColourLightRed,
                   prefix + describeProblem(converted.problem));
    printError(reporter, "nothing written");
    return kExitFailure;
  }
  // The count covers both steps of a conversion through Warblet's notation, so one approximation
  // in either is enough to refuse the write.
  if (command.strict && converted.approximations > 0) {
    printError(reporter,
               std::to_string(converted.approximations) +
                   (converted.approximations == 1 ? " approximation"
                                                  : " approximations") +
                   " and --strict: nothing written");
    return kExitFailure;
  }
  NativePath outPath = command.outPath;
  if (command.outImplied) {
    // The name can be made only now that `to` is known. The comparison with IN runs first, so an
    // implied OUT that is IN gets that answer and not the one for a file that merely exists.
    outPath = impliedOut(command, NativePath(extensionOf(to)));
    if (outIsTheInput(kTool, command, outPath, input->identity, reporter,
                      devices.files) ||
        impliedOutIsTaken(kTool, command, outPath, reporter, devices.files)) {
      return kExitFailure;
    }
  }
  return writeOutput(devices, reporter, outPath, converted.text,
                     writesNewFile(command))
             ? kExitSuccess
             : kExitFailure;
}

// --check: every problem of the tune IN holds, one line each in the form
// compilers use, errors in light red and warnings in dark red; nothing is
// written. A Warblet tune's errors are its wrong notes and a sound too long
// for one WAV image; an RTTTL tune's or a MIDI file's, what stops its
// conversion to Warblet's notation, and its approximations are warnings
// (errors with --strict). kExitFailure when there is an error.
class TuneCheck {
 public:
  // Keeps references to all three arguments, so they must outlive the check. An object serves one
  // IN: its error count is never set back.
  TuneCheck(ConvertCommandDevices& devices, Reporter& reporter,
            const ToolCommandLine& command)
      : devices_(devices),
        reporter_(reporter),
        command_(command),
        prefix_(textFromUtf8(displayName(command.inPath) + ":")) {}

  int run() {
    std::optional<Input> input =
        readInput(devices_, reporter_, command_.inPath, command_.reading);
    if (!input) return kExitFailure;
    if (input->tune.bytes.empty()) {
      say(u"error: the tune is empty");
      return kExitFailure;
    }
    if (!input->tune.midi) {
      if (const std::optional<std::string> dropped =
              describeDroppedText(input->tune.text)) {
        say(u"warning: " + textFromUtf8(*dropped));
      }
    }
    TuneReadingWays ways;
    // convert() leaves this off, as it writes one tune at most. A check needs no choice, so a
    // collection without --tune is not refused below.
    ways.everyTuneOfCollection = true;
    // Printed as they come, one line each, with no digest. With --strict they count as errors and
    // so change the exit status.
    ways.approximations = [this](const Approximation& approximation) {
      report(approximation.position, command_.strict,
             describeApproximation(approximation));
    };
    // Told by callback because the approximations are printed during the reading; a note made from
    // found.melody afterwards would come out below them.
    ways.melodyChosen = [this](const std::string& melody) {
      reporter_.print(Severity::kInfo, kColourDefault,
                      prefix_ + u" note: melody from " + textFromUtf8(melody));
    };
    const TuneFound found = readTune(input->tune, command_.reading, ways);
    // Only a --tune that matches nothing is refused. say() counts the message as an error, so
    // result() returns kExitFailure.
    if (!found.collection.empty() && !command_.reading.tune.empty() &&
        !found.chosen) {
      say(u"error: no tune '" + textFromUtf8(command_.reading.tune) + u"': " +
          textFromUtf8(collectionRefusal("it", found.collection.size())));
      return result();
    }
    // Printed directly and not through report(), so it stays a warning and leaves the exit status
    // alone, with --strict too.
    if (found.whyWarblet) {
      reporter_.print(Severity::kWarning, kColourDarkRed,
                      diagnostic(prefix_, found.whyWarblet->position,
                                 u"warning: read as Warblet's notation",
                                 describeProblem(*found.whyWarblet)));
    }
    if (found.problem) {
      report(found.problem->position, true, describeProblem(*found.problem));
    } else if (found.notation == TuneNotation::kWarblet) {
      // Only a tune in Warblet's notation needs this pass: for the others, the reading itself has
      // already told the approximations through the callback.
      checkWarblet(found.source);
    }
    return result();
  }

 private:
  int result() const { return errors_ > 0 ? kExitFailure : kExitSuccess; }

  // A line about the tune as a whole: "NAME: ...".
  void say(const Text& what) {
    // The text's first word decides colour and exit status: rfind from position 0 is a test for a
    // beginning, so "error: ..." counts and "warning: ..." does not, even with "error" further on.
    // Callers must keep to that form.
    const bool error = what.rfind(u"error", 0) == 0;
    if (error) ++errors_;
    tell(error, prefix_ + u" " + what);
  }

  void report(const SourcePosition& position, bool error, TextView described) {
    // Counted before printing, so --quiet, which raises the reporter's threshold, cannot change
    // the exit status.
    if (error) ++errors_;
    tell(error, diagnostic(prefix_, position, error ? u"error" : u"warning",
                           described));
  }

  void checkWarblet(TextView source) {
    findWrongNotes(source, [&](const WrongNote& wrong) {
      report(wrong.position, true,
             u"wrong note '" + wrong.token +
                 u"': the player rests a moment in its place");
    });
    // A negative tempo is replaced by a drawn one here, and the length measured below is that of
    // this draw. Another run may draw another tempo and so measure another length.
    const TuneAsPlayed tune = readTuneAsPlayed(source, devices_.random);
    SourceCursor cursor(source);
    // The tempo warnings concern the tune's beginning, so they point past leading blanks, where
    // its text starts. Both stay warnings with --strict, unlike approximations.
    const SourcePosition header = cursor.atNonBlank(0);
    if (tune.tempoDrawn) {
      report(header, false,
             u"a negative tempo plays at a random tempo from 125 to 240");
    }
    if (tune.tempo == 0) {
      report(header, false,
             u"a tempo of 0 gives every note no time: the tune is silent");
    }
    // The length is counted in frames of one channel, without making the sound. At 16 bits, say, a
    // frame takes 2 bytes, so 2 GiB would hold about 2^30 frames.
    const int64_t frames =
        countTuneFrames(tune.noteText, tune.tempo, kTuneSound.sampleRate);
    if (!fitsOneWavImage(frames, 1, kTuneSound.bitsPerSample)) {
      say(u"error: the tune is too long: its sound would exceed 2 GiB");
    }
  }

  // An error in light red, a warning in dark red.
  void tell(bool error, TextView line) {
    if (error) {
      reporter_.print(Severity::kError, kColourLightRed, line);
    } else {
      reporter_.print(Severity::kWarning, kColourDarkRed, line);
    }
  }

  ConvertCommandDevices& devices_;
  Reporter& reporter_;
  const ToolCommandLine& command_;
  const Text prefix_;
  // Only zero or not matters to result(); the number itself is not shown.
  int64_t errors_ = 0;
};

// The command with the notation OUT's extension names as its --to, when
// --to is not given; nothing, after saying why, when the extension and
// --to differ, or when MIDI would be written to a terminal.
std::optional<ToolCommandLine> withTarget(const ToolCommandLine& command,
                                          Reporter& reporter,
                                          FileSystem& files) {
  ToolCommandLine target = command;
  // An implied OUT takes its extension from the notation, so it cannot name one; only an OUT the
  // user gave is asked.
  const std::optional<TuneNotation> named =
      command.outImplied ? std::nullopt : notationOfOut(command.outPath);
  // With "--to midi IN out.txt" the extension names Warblet's notation and --to says MIDI. Neither
  // wins: the command ends as a wrong command line, before IN is read.
  if (named && command.to != TuneNotation::kByForm && *named != command.to) {
    printError(reporter, outName(command.outPath) + " names " +
                             notationName(*named) +
                             " by its extension, but --to says " +
                             optionName(command.to) + ": nothing written");
    return std::nullopt;
  }
  if (named) {
    target.to = *named;
    // Stays false when --to was given and agrees with the extension. convert() uses it to blame
    // the extension, and not --to, when IN already is in that notation.
    target.toByExtension = command.to == TuneNotation::kByForm;
  }
  // With implied OUTs, a single "-" among the INs is enough, as its output goes to standard output
  // while the others go to files.
  const bool toStandardOutput =
      command.outImplied ? std::any_of(command.inPaths.begin(),
                                       command.inPaths.end(), isStandardStream)
                         : isStandardStream(command.outPath);
  // Testing this before the reading misses no case: a target left at kByForm never becomes MIDI. A
  // check writes no tune and is let through.
  if (target.to == TuneNotation::kMidi && toStandardOutput && !command.check &&
      files.standardOutputIsTerminal()) {
    printError(reporter,
               "MIDI data not written to a terminal; redirect standard output "
               "(warblet-convert --to midi IN - > tune.mid)");
    return std::nullopt;
  }
  return target;
}

}  // namespace

int runConvertCommand(const std::vector<NativePath>& arguments,
                      ConvertCommandDevices& devices) {
  // Parsed before the reporter exists, because --quiet sets the reporter's threshold; what is
  // wrong with the command line is therefore told in the next step.
  const ToolCommandLine command = parseToolArguments(kTool, arguments);
  ConsoleReporter reporter(
      devices.messages, command.quiet ? Severity::kError : Severity::kProgress);
  // A status here means the command line has been answered in full, so no IN is opened.
  if (const std::optional<int> answered =
          answerWithoutRunning(kTool, command, reporter, devices.files)) {
    return *answered;
  }
  const std::optional<ToolCommandLine> target =
      withTarget(command, reporter, devices.files);
  if (!target) return kExitUsage;
  // The callback gets a command of its own for each run, with inPath naming the IN to read. The
  // TuneCheck is made anew each time, so one tune's errors do not count against the next.
  return runEveryInput(*target, [&](const ToolCommandLine& one) {
    return one.check ? TuneCheck(devices, reporter, one).run()
                     : convert(devices, reporter, one);
  });
}

}  // namespace warblet

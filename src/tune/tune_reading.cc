#include "tune/tune_reading.h"

#include <string_view>

#include "status/status.h"
#include "tune/midi_reader.h"
#include "tune/rmid_file.h"
#include "tune/rtttl_collection.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_recognition.h"
#include "tune/smf_file.h"
#include "tune/tune_text.h"

namespace warblet {

DeviceResult<size_t> RecordingTuneFile::read(uint8_t* buffer, size_t size) {
  DeviceResult<size_t> got = file_.read(buffer, size);
  if (record_ && got) {
    bytes_.append(reinterpret_cast<const char*>(buffer), *got);
  }
  return got;
}

DeviceStatus RecordingTuneFile::readRest() {
  uint8_t chunk[65536];
  while (true) {
    const DeviceResult<size_t> got = read(chunk, sizeof chunk);
    if (!got) return got.status();
    if (*got == 0) return {};
  }
}

namespace {

constexpr size_t kShownNameUnits = 40;

// `which` follows the name: which tune of a collection it is.
Text rtttlLine(TextView source, int64_t approximations, bool counted,
               const std::string& which = "") {
  const Text name = rtttlTuneName(source);
  Text line = u"  Read as RTTTL";
  if (name.empty()) {
    line += u", without a name";
  } else {
    line += u": \"" + Text(name.substr(0, kShownNameUnits));
    if (name.size() > kShownNameUnits) line += u"\u2026";
    line += u"\"";
  }
  line += textFromUtf8(which);
  if (counted && approximations > 0) {
    line += textFromAscii(
        ", " + std::to_string(approximations) +
        (approximations == 1 ? " approximation" : " approximations") +
        " (warblet-convert lists them)");
  }
  return line;
}

Text normalisedText(const std::string& ascii) {
  return normaliseTuneText(decodeTuneBytes(
      reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()));
}

}  // namespace

bool readsAsMidi(const std::string& bytes, const TuneReading& reading) {
  return reading.from == TuneNotation::kMidi ||
         (reading.from == TuneNotation::kByForm && looksLikeMidi(bytes));
}

ConvertedMidi convertMidiFile(
    std::string_view bytes, const MidiReading& reading,
    const ApproximationSink& report,
    const std::function<void(const std::string&)>& announce) {
  const std::optional<SmfBytes> smf = smfBytesOf(bytes);
  if (!smf) {
    ConvertedMidi refused;
    refused.tune.problem.position.place = "byte 12";
    refused.tune.problem.message =
        "a RIFF MIDI file without its \"data\" chunk, which holds the MIDI "
        "file";
    return refused;
  }
  ConvertedMidi converted =
      convertMidiToWarblet(smf->bytes, reading, report, announce);
  // A refusal's byte counts from the start of the whole file.
  std::string& place = converted.tune.problem.position.place;
  constexpr std::string_view kByte = "byte ";
  if (!converted.tune.converted && smf->offset > 0 &&
      place.compare(0, kByte.size(), kByte) == 0) {
    place = std::string(kByte) +
            std::to_string(std::stoll(place.substr(kByte.size())) +
                           static_cast<int64_t>(smf->offset));
  }
  return converted;
}

namespace {

// The player's one line on a MIDI file, in the style of its RTTTL line.
Text midiLine(const std::string& melody, int64_t approximations) {
  std::string line = "  Read as MIDI: " + melody;
  if (approximations > 0) {
    line += ", " + std::to_string(approximations) +
            (approximations == 1 ? " approximation" : " approximations") +
            " (warblet-convert lists them)";
  }
  return textFromUtf8(line);
}

// The text to play for a MIDI file, with its lines.
std::optional<Text> midiTextToPlay(const std::string& bytes,
                                   const TuneReading& reading,
                                   const TuneReadingVoice& voice,
                                   StatusConsole& console) {
  const Text prefix = textFromUtf8(voice.sourceName + ":");
  ApproximationDigest digest;
  const ApproximationSink report = [&](const Approximation& approximation) {
    digest.add(approximation);
  };
  std::string melody;
  const ConvertedMidi converted =
      convertMidiFile(bytes, {reading.midiTrack, reading.midiChannel, false},
                      report, [&](const std::string& chosen) {
                        melody = chosen;
                        if (voice.player) return;
                        printStatus(console,
                                    u"  Read as MIDI: " + prefix +
                                        u" melody from " + textFromUtf8(chosen),
                                    1, kColourDarkGrey);
                      });
  if (voice.player) {
    if (!converted.tune.converted) {
      printStatus(console,
                  u"  !Read as MIDI, but refused: " +
                      describeProblem(converted.tune.problem),
                  1, kColourDarkRed);
      return std::nullopt;
    }
    printStatus(console, midiLine(melody, digest.count()), 1, kColourDarkGrey);
    return normalisedText(converted.tune.text);
  }
  digest.report(u"  " + prefix, [&](TextView piece, bool endsLine) {
    printStatus(console, piece, endsLine ? 1 : 0, kColourDarkGrey);
  });
  if (!converted.tune.converted) {
    printStatus(console,
                textFromUtf8(voice.program + ": ") + prefix +
                    describeProblem(converted.tune.problem),
                1, kColourLightRed);
    return std::nullopt;
  }
  return normalisedText(converted.tune.text);
}

// The text to play for one tune of a collection: the first in the player,
// which says so; the one --tune picks elsewhere, which a collection needs.
// Its places are the file's lines.
std::optional<Text> collectionTextToPlay(
    TextView source, const std::vector<CollectionTune>& tunes,
    const TuneReading& reading, const TuneReadingVoice& voice,
    StatusConsole& console) {
  const std::string count = std::to_string(tunes.size());
  const Text program = textFromUtf8(voice.program + ": ");
  size_t chosen = 0;
  if (!voice.player) {
    if (reading.tune.empty()) {
      printStatus(console,
                  program + textFromUtf8(collectionRefusal(voice.sourceName,
                                                           tunes.size())),
                  1, kColourLightRed);
      return std::nullopt;
    }
    const std::optional<size_t> picked =
        pickCollectionTune(tunes, reading.tune);
    if (!picked) {
      printStatus(console,
                  program + textFromUtf8(voice.sourceName + " has no tune '" +
                                         reading.tune + "': " +
                                         collectionRefusal("it", tunes.size())),
                  1, kColourLightRed);
      return std::nullopt;
    }
    chosen = *picked;
  }
  const CollectionTune& tune = tunes[chosen];
  const TextView line = source.substr(tune.begin, tune.end - tune.begin);
  const int64_t linesBefore = tune.line - 1;
  const auto placed = [linesBefore](SourcePosition position) {
    if (position.place.empty()) position.line += linesBefore;
    return position;
  };
  if (voice.player) {
    const ConvertedTune converted =
        convertRtttlToWarblet(line, reading.octaveOffset, nullptr);
    printStatus(console,
                rtttlLine(line, converted.approximations, true,
                          ", the first of " + count + " tunes"),
                1, kColourDarkGrey);
    return normalisedText(converted.text);
  }
  printStatus(
      console,
      rtttlLine(line, 0, false,
                ", tune " + std::to_string(chosen + 1) + " of " + count +
                    " (line " + std::to_string(tune.line) + ")"),
      1, kColourDarkGrey);
  const Text prefix = textFromUtf8(voice.sourceName + ":");
  ApproximationDigest digest;
  const ApproximationSink report = [&](const Approximation& approximation) {
    Approximation inFile = approximation;
    inFile.position = placed(approximation.position);
    digest.add(inFile);
  };
  const ConvertedTune converted =
      convertRtttlToWarblet(line, reading.octaveOffset, report);
  digest.report(u"  " + prefix, [&](TextView piece, bool endsLine) {
    printStatus(console, piece, endsLine ? 1 : 0, kColourDarkGrey);
  });
  if (!converted.converted) {  // each line converted when it was found
    ConversionProblem problem = converted.problem;
    problem.position = placed(problem.position);
    printStatus(console, program + prefix + describeProblem(problem), 1,
                kColourLightRed);
    return std::nullopt;
  }
  return normalisedText(converted.text);
}

}  // namespace

std::optional<Text> tuneTextToPlay(const std::string& bytes, Text loadedText,
                                   const TuneReading& reading,
                                   const TuneReadingVoice& voice,
                                   StatusConsole& console) {
  if (readsAsMidi(bytes, reading)) {
    return midiTextToPlay(bytes, reading, voice, console);
  }
  if (reading.from == TuneNotation::kWarblet ||
      (reading.from == TuneNotation::kByForm &&
       loadedText.find(u':') == Text::npos)) {
    return loadedText;
  }
  const Text source = decodeTuneBytes(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::vector<CollectionTune> tunes =
      findRtttlCollection(source, reading.octaveOffset);
  if (!tunes.empty()) {
    return collectionTextToPlay(source, tunes, reading, voice, console);
  }
  const Text prefix = textFromUtf8(voice.sourceName + ":");
  std::optional<ConvertedTune> recognised;
  if (reading.from == TuneNotation::kByForm) {
    RtttlRecognition recognition =
        recogniseRtttl(source, loadedText, reading.octaveOffset);
    if (!recognition.rtttl) {
      if (recognition.whyWarblet && !voice.player) {
        printStatus(console,
                    u"  read as Warblet's notation: " + prefix +
                        describeProblem(*recognition.whyWarblet),
                    1, kColourDarkGrey);
      }
      return loadedText;
    }
    recognised = std::move(recognition.reading);
  }
  if (voice.player && recognised) {
    if (!recognised->converted) {
      printStatus(console,
                  u"  !Read as RTTTL, but refused: " +
                      describeProblem(recognised->problem),
                  1, kColourDarkRed);
      return std::nullopt;
    }
    printStatus(console, rtttlLine(source, recognised->approximations, true), 1,
                kColourDarkGrey);
    return normalisedText(recognised->text);
  }
  printStatus(console, rtttlLine(source, 0, voice.player), 1, kColourDarkGrey);
  ApproximationDigest digest;
  const ApproximationSink report = [&](const Approximation& approximation) {
    digest.add(approximation);
  };
  const ConvertedTune converted = convertRtttlToWarblet(
      source, reading.octaveOffset, voice.player ? nullptr : report);
  digest.report(u"  " + prefix, [&](TextView piece, bool endsLine) {
    printStatus(console, piece, endsLine ? 1 : 0, kColourDarkGrey);
  });
  if (!converted.converted) {
    printStatus(console,
                textFromUtf8(voice.program + ": ") + prefix +
                    describeProblem(converted.problem),
                1, kColourLightRed);
    return std::nullopt;
  }
  return normalisedText(converted.text);
}

}  // namespace warblet

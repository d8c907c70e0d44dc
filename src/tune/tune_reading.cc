#include "tune/tune_reading.h"

#include <string_view>
#include <utility>

#include "tune/midi_reader.h"
#include "tune/rmid_file.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_recognition.h"

namespace warblet {
namespace {

// A tune file that keeps a copy of every byte read through it. It wraps
// `file`, which must outlive it; close() leaves `file` open, so that
// readRest() can take the bytes that loading a text did not read.
class RecordingTuneFile : public TuneFile {
 public:
  explicit RecordingTuneFile(TuneFile& file) : file_(file) {}
  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    DeviceResult<size_t> got = file_.read(buffer, size);
    if (got) bytes_.append(reinterpret_cast<const char*>(buffer), *got);
    return got;
  }
  int64_t length() override { return file_.length(); }
  void close() override {}
  std::optional<FileIdentity> identity() override { return file_.identity(); }

  // Reads and records the file to its end; the failure of a read that
  // failed.
  DeviceStatus readRest() {
    uint8_t chunk[65536];
    while (true) {
      const DeviceResult<size_t> got = read(chunk, sizeof chunk);
      if (!got) return got.status();
      if (*got == 0) return {};
    }
  }

  // The bytes recorded, handed over; none are left.
  std::string takeBytes() { return std::move(bytes_); }
  const std::string& bytes() const { return bytes_; }

 private:
  TuneFile& file_;
  std::string bytes_;
};

}  // namespace

bool readsAsMidi(std::string_view head, const TuneReading& reading) {
  return reading.from == TuneNotation::kMidi ||
         (reading.from == TuneNotation::kByForm && looksLikeMidi(head));
}

TuneFileRead readTuneFile(TuneFile& file, const TuneReading& reading,
                          bool keepText) {
  TuneFileRead read;
  RecordingTuneFile recorded(file);
  DeviceResult<Text> loaded = loadTuneText(recorded, &read.tune.text);
  if (!loaded) {
    read.failure = loaded.status();
    file.close();
    return read;
  }
  read.textRead = true;
  read.tune.midi = readsAsMidi(recorded.bytes(), reading);
  // A MIDI file's text ends at its first NUL; the file is read whole.
  if (read.tune.midi) read.failure = recorded.readRest();
  file.close();
  if (keepText) read.tune.loaded = std::move(*loaded);
  read.tune.bytes = recorded.takeBytes();
  return read;
}

TuneBytes tuneBytesOf(std::string bytes, const TuneReading& reading,
                      bool keepText) {
  TuneBytes tune;
  tune.midi = readsAsMidi(bytes, reading);
  if (keepText) {
    tune.loaded = normaliseTuneText(
        decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size(), &tune.text));
  } else {
    decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), &tune.text);
  }
  tune.text.size = static_cast<int64_t>(bytes.size());
  tune.bytes = std::move(bytes);
  return tune;
}

namespace {

// Takes converted text through the same decoding and normalising as a file's bytes, so it plays as
// if it had been loaded from a file.
Text normalisedText(const std::string& ascii) {
  return normaliseTuneText(decodeTuneBytes(
      reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()));
}

Text decodedText(const std::string& bytes) {
  return decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
}

// The conversion of RTTTL or a MIDI file taken as what was found: its
// problem, or the text to play.
void take(TuneFound& found, ConvertedTune converted,
          const TuneReadingWays& ways) {
  if (!converted.converted) found.problem = converted.problem;
  if (ways.forPlaying) {
    if (converted.converted) found.text = normalisedText(converted.text);
    converted.text = std::string();
  }
  found.converted = std::move(converted);
}

// A MIDI file in either form: RIFF MIDI is read from its data chunk, and a
// refusal names its byte in the whole file.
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

void readMidi(TuneFound& found, const TuneBytes& tune,
              const TuneReading& reading, const TuneReadingWays& ways) {
  found.notation = TuneNotation::kMidi;
  const MidiReading midi{reading.midiTrack, reading.midiChannel,
                         ways.midiForRtttl};
  ConvertedMidi converted = convertMidiFile(
      tune.bytes, midi, ways.approximations, [&](const std::string& chosen) {
        found.melody = chosen;
        if (ways.melodyChosen) ways.melodyChosen(chosen);
      });
  take(found, std::move(converted.tune), ways);
}

// A position in one line of a collection as a position in the file.
SourcePosition inFile(SourcePosition position, int64_t linesBefore) {
  if (position.place.empty()) position.line += linesBefore;
  return position;
}

// Converts the RTTTL text `source`, the tune of a collection on the line
// after `linesBefore` others, with its approximations placed in the file.
ConvertedTune convertRtttl(TextView source, int64_t linesBefore,
                           const TuneReading& reading,
                           const TuneReadingWays& ways) {
  if (!ways.approximations || linesBefore == 0) {
    ConvertedTune converted = convertRtttlToWarblet(
        source, reading.octaveOffset, ways.approximations);
    converted.problem.position =
        inFile(converted.problem.position, linesBefore);
    return converted;
  }
  const ApproximationSink placed = [&](const Approximation& approximation) {
    Approximation moved = approximation;
    moved.position = inFile(approximation.position, linesBefore);
    ways.approximations(moved);
  };
  ConvertedTune converted =
      convertRtttlToWarblet(source, reading.octaveOffset, placed);
  converted.problem.position = inFile(converted.problem.position, linesBefore);
  return converted;
}

// One tune of a collection: the first in the player's way, the one --tune
// picks otherwise (which a collection then needs), or every one.
void readCollection(TuneFound& found, TextView source,
                    const TuneReading& reading, const TuneReadingWays& ways) {
  found.notation = TuneNotation::kRtttl;
  if (!reading.tune.empty()) {
    found.chosen = pickCollectionTune(found.collection, reading.tune);
  } else if (ways.firstOfCollection) {
    found.chosen = 0;
  }
  if (!found.chosen && !(ways.everyTuneOfCollection && reading.tune.empty())) {
    return;
  }
  for (size_t i = 0; i < found.collection.size(); ++i) {
    if (found.chosen && *found.chosen != i) continue;
    const CollectionTune& tune = found.collection[i];
    const TextView line = source.substr(tune.begin, tune.end - tune.begin);
    found.rtttlName = rtttlTuneName(line);
    ConvertedTune converted = convertRtttl(line, tune.line - 1, reading, ways);
    if (!found.chosen && (converted.converted || found.problem)) continue;
    take(found, std::move(converted), ways);
  }
}

}  // namespace

TuneFound readTune(TuneBytes& tune, const TuneReading& reading,
                   const TuneReadingWays& ways) {
  TuneFound found;
  if (tune.midi) {
    readMidi(found, tune, reading, ways);
    return found;
  }
  const bool byForm = reading.from == TuneNotation::kByForm;
  const auto warblet = [&](Text source) {
    found.notation = TuneNotation::kWarblet;
    if (!ways.forPlaying) {
      found.source = std::move(source);
    } else if (tune.loaded) {
      found.text = std::move(*tune.loaded);
    } else {
      found.text = normaliseTuneText(std::move(source));
    }
    return std::move(found);
  };
  // A text without ':' is no RTTTL; a program that plays it needs only the
  // text as loaded.
  const bool plain =
      reading.from == TuneNotation::kWarblet ||
      (byForm && tune.loaded && tune.loaded->find(u':') == Text::npos);
  if (plain && ways.forPlaying && tune.loaded) return warblet(Text());
  Text source = decodedText(tune.bytes);
  if (plain || (byForm && source.find(u':') == Text::npos)) {
    return warblet(std::move(source));
  }
  found.collection = findRtttlCollection(source, reading.octaveOffset);
  if (!found.collection.empty()) {
    readCollection(found, source, reading, ways);
    if (!ways.forPlaying) found.source = std::move(source);
    return found;
  }
  std::optional<ConvertedTune> recognised;
  if (byForm) {
    RtttlRecognition recognition =
        recogniseRtttl(source,
                       tune.loaded ? TextView(*tune.loaded)
                                   : TextView(normaliseTuneText(Text(source))),
                       reading.octaveOffset);
    if (!recognition.rtttl) {
      found.whyWarblet = std::move(recognition.whyWarblet);
      return warblet(std::move(source));
    }
    recognised = std::move(recognition.reading);
  }
  found.notation = TuneNotation::kRtttl;
  found.rtttlName = rtttlTuneName(source);
  // The recognition's reading is the conversion where no approximation is
  // to be told.
  take(found,
       recognised && !ways.approximations
           ? std::move(*recognised)
           : convertRtttl(source, 0, reading, ways),
       ways);
  if (!ways.forPlaying) found.source = std::move(source);
  return found;
}

}  // namespace warblet

// The one reading of a tune file, for the player, warblet-wav and
// warblet-convert: its bytes (up to the text's end, a MIDI file whole), the
// notation found (as --from says, or by the form: a MIDI file by its header,
// a collection of RTTTL tunes one a line, RTTTL by the rule of
// tune/rtttl_recognition.h, else Warblet's notation), the Warblet text it
// gives, its approximations and the problem that refuses it. It prints
// nothing: each run flow turns what it found into its own lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/text.h"
#include "tune/conversion_report.h"
#include "tune/converted_tune.h"
#include "tune/rtttl_collection.h"
#include "tune/tune_text.h"

namespace warblet {

enum class TuneNotation { kByForm, kRtttl, kWarblet, kMidi };

// How the user asks for the tune to be read (the tools' options).
struct TuneReading {
  TuneNotation from = TuneNotation::kByForm;
  int32_t octaveOffset = 0;
  int32_t midiTrack = 0;    // --track, from 1; 0 to choose
  int32_t midiChannel = 0;  // --channel, 1 to 16; 0 to choose
  std::string tune;         // --tune: which of a collection, empty for none
};

// Whether a tune whose first bytes are `head` (a few dozen suffice) is read
// as a MIDI file: as --from says, or by its form (a Standard MIDI File or
// RIFF MIDI, tune/rmid_file.h).
bool readsAsMidi(std::string_view head, const TuneReading& reading);

// A tune file's bytes as the reading takes them.
struct TuneBytes {
  std::string bytes;  // to the text's end at least; a MIDI file's whole
  bool midi = false;  // read as a MIDI file: as --from says, or by its form
  std::optional<Text> loaded;  // the text as the player loads it, if kept
  TuneTextReading text;        // how it was decoded; `size` is the file's
};

// The read of a tune file: its bytes, or the failure of the read that
// failed, and whether that came once the text was read (in the rest of a
// MIDI file, past its text's end).
struct TuneFileRead {
  TuneBytes tune;
  DeviceStatus failure;
  bool textRead = false;
};

// Reads `file` as loadTuneText() does (to the length it had when opened, or
// its text's first NUL), keeping its bytes and, with `keepText`, the loaded
// text; a MIDI file to its end. Closes it.
TuneFileRead readTuneFile(TuneFile& file, const TuneReading& reading,
                          bool keepText);

// The same for bytes that are already whole (standard input's): `loaded`
// is kept with `keepText`.
TuneBytes tuneBytesOf(std::string bytes, const TuneReading& reading,
                      bool keepText);

// What a program asks of the reading besides the user's options.
struct TuneReadingWays {
  // A collection gives its first tune when --tune picks none (the player's
  // way); else it needs --tune.
  bool firstOfCollection = false;
  // Every tune of a collection is converted (or the one --tune picks), for
  // their reports only (--check); without --tune none is `chosen`.
  bool everyTuneOfCollection = false;
  bool midiForRtttl = false;  // a MIDI melody in RTTTL's lengths only
  // The Warblet text to play (TuneFound::text) in place of the
  // conversion's own text; else the decoded text is kept (TuneFound::source).
  bool forPlaying = false;
  // Every approximation of the tune read, in its order, placed in the file
  // (a collection's tune on its own line); none: they are only counted.
  ApproximationSink approximations;
  // The melody a MIDI file is read from, as soon as it is chosen.
  std::function<void(const std::string&)> melodyChosen;
};

struct TuneFound {
  TuneNotation notation = TuneNotation::kWarblet;  // never kByForm
  // With forPlaying: the normalised Warblet text, but when refused.
  Text text;
  // Without forPlaying: the decoded text (a MIDI file has none).
  Text source;
  // RTTTL's or a MIDI file's conversion to Warblet's notation (its ASCII
  // text without forPlaying), with its approximations.
  ConvertedTune converted;
  // What refuses the tune, placed in the file; a collection without the
  // tune asked for has none (`chosen` is empty).
  std::optional<ConversionProblem> problem;
  // Why a text of RTTTL's form is read as Warblet's notation.
  std::optional<ConversionProblem> whyWarblet;
  std::string melody;  // which melody a MIDI file is read from
  Text rtttlName;      // RTTTL's name of the tune read
  std::vector<CollectionTune> collection;  // a collection's tunes
  std::optional<size_t> chosen;            // the one read
  bool refused() const {
    return problem.has_value() || (!collection.empty() && !chosen);
  }
};

// Reads the tune (see the top of this file). The loaded text is taken from
// `tune`; its bytes stay.
TuneFound readTune(TuneBytes& tune, const TuneReading& reading,
                   const TuneReadingWays& ways);

}  // namespace warblet

// How the programs that take a tune file read one that may be RTTTL: the
// notation (by the text's form, or as the user says with --from) and the
// RTTTL octave offset (--octave-offset), the options that set them, and the
// step that turns an RTTTL file into the Warblet text the player would play
// for its conversion (see tune/rtttl_reader.h for the form and the reading).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "synth/tone.h"
#include "tune/midi_reader.h"

namespace warblet {

enum class TuneNotation { kByForm, kRtttl, kWarblet, kMidi };

struct TuneReading {
  TuneNotation from = TuneNotation::kByForm;
  int32_t octaveOffset = 0;
  int32_t midiTrack = 0;    // --track, from 1; 0 to choose
  int32_t midiChannel = 0;  // --channel, 1 to 16; 0 to choose
  std::string tune;         // --tune: which of a collection, empty for none
};

// A tune file that keeps a copy of every byte read through it, so that the
// bytes can be read again in another notation. It wraps `file`, which must
// outlive it; recording can be switched off. While it records, close()
// leaves `file` open, so that readRest() can take the bytes that loading a
// text did not read (a MIDI file's, after its first NUL); its owner closes
// `file`.
class RecordingTuneFile : public TuneFile {
 public:
  RecordingTuneFile(TuneFile& file, bool record)
      : file_(file), record_(record) {}
  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override;
  int64_t length() override { return file_.length(); }
  void close() override {
    if (!record_) file_.close();
  }
  // Reads and records the file to its end; the failure of a read that
  // failed.
  DeviceStatus readRest();
  std::optional<FileIdentity> identity() override { return file_.identity(); }

  const std::string& bytes() const { return bytes_; }
  // The bytes recorded, handed over; none are left.
  std::string takeBytes() { return std::move(bytes_); }

 private:
  TuneFile& file_;
  bool record_;
  std::string bytes_;
};

// Whether the tune is read as a MIDI file: as --from says, or by its form
// (a Standard MIDI File or RIFF MIDI, tune/rmid_file.h).
bool readsAsMidi(const std::string& bytes, const TuneReading& reading);

// convertMidiToWarblet() (tune/midi_reader.h) of a MIDI file in either form:
// RIFF MIDI is read from its data chunk, and a refusal names its byte in
// the whole file.
ConvertedMidi convertMidiFile(
    std::string_view bytes, const MidiReading& reading,
    const ApproximationSink& report,
    const std::function<void(const std::string&)>& announce = nullptr);

// How a program tells of its tune's notation: the prefix of a failure line
// ("PROGRAM: "), the name before positions ("NAME:LINE:COLUMN: ..."), and
// whether it is the player, whose console counts the approximations on the
// RTTTL line and says nothing of a text read as Warblet's notation.
struct TuneReadingVoice {
  std::string program;
  std::string sourceName;
  bool player = false;
};

// The text to play for a tune file whose bytes are `bytes` and which loaded
// as `loadedText` (tune_text.h): `loadedText` itself for Warblet's notation;
// for RTTTL (as --from says, or by the rule of tune/rtttl_recognition.h),
// the loaded text of its conversion to Warblet's notation, after a dark grey
// line '  Read as RTTTL: "NAME"' and, but in the player, one line per
// approximation ("  NAME:LINE:COLUMN: ..."). Where a text of RTTTL's form is
// read as Warblet's notation, but in the player, a dark grey line says why:
// "  read as Warblet's notation: NAME:LINE:COLUMN: ...". Nothing, after a
// light red line "PROGRAM: NAME:LINE:COLUMN: ..." with the problem, when
// RTTTL that --from asks for, or RTTTL by its whole header
// (tune/rtttl_recognition.h), cannot be converted; in the player, after a
// dark red line "  !Read as RTTTL, but refused: LINE:COLUMN: ...". A MIDI file
// (as --from says, or by its form) gives its melody's text (convertMidiFile()):
// the player prints one dark grey line '  Read as MIDI: MELODY, N
// approximations (warblet-convert lists them)', the others the melody and
// every approximation; a file that is refused gives nothing, after a dark
// red line "  !Read as MIDI, but refused: ..." in the player and the light
// red line elsewhere. `bytes` must then be the whole file. A text's `bytes`
// are read only when `loadedText` holds a ':' (an RTTTL text always does)
// or RTTTL is asked for.
std::optional<Text> tuneTextToPlay(const std::string& bytes, Text loadedText,
                                   const TuneReading& reading,
                                   const TuneReadingVoice& voice,
                                   StatusConsole& console);

}  // namespace warblet

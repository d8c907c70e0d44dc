/*
 * Converts an RTTTL ringtone text into a Warblet tune, and finds the sections and the name of such
 * a text. findRtttlLayout() decides from the colons where controls and notes begin; RtttlToWarblet
 * then reads the controls, which set the default duration, octave and tempo, and after them the
 * notes, which it writes one by one as Warblet tokens. The first fault ends the conversion with a
 * problem and its place, while a note that can only be matched roughly is still written and goes
 * to the report sink.
 */
#include "tune/rtttl_reader.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tune/note_token.h"
#include "tune/render_notes.h"

namespace warblet {
namespace {

constexpr size_t kLineColumns = 72;
constexpr char kSilentNote[] = "64-";
// Warblet's octave is a 32-bit multiplier: 2^30 is the largest power of two
// it holds.
constexpr int64_t kHighestOctaveExponent = 30;
// The largest int32_t, so beats that pass readBeats() can be cast to 32 bits in lastsNoTime()
// without loss.
constexpr int64_t kHighestTempo = 2147483647;
// A number with more significant digits than this is "too large" for every
// use here, whatever its digits.
constexpr size_t kSignificantDigits = 12;
// One more than the largest 12-digit number, so no exact value equals it, and far enough below the
// int64_t limit that adding an octave offset cannot overflow.
constexpr int64_t kTooLarge = 1'000'000'000'000;

bool isLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}
bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
char16_t lowerCase(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit;
}
bool isLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// The value of a run of digits, or kTooLarge when it has more than
// kSignificantDigits after its leading zeros.
int64_t numberValue(TextView digits) {
  // Expects digits only. An empty run or one of zeros alone gives 0, and leading zeros do not
  // count towards the limit: "0000000000016" is 16.
  size_t first = 0;
  while (first < digits.size() && digits[first] == u'0') ++first;
  if (digits.size() - first > kSignificantDigits) return kTooLarge;
  int64_t value = 0;
  for (size_t i = first; i < digits.size(); ++i) {
    value = value * 10 + (digits[i] - u'0');
  }
  return value;
}

// The powers of two from 1 to 32; warbletLength() relies on exactly this set to find its table
// index.
bool isDuration(int64_t value) {
  return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 ||
         value == 32;
}

size_t skipBlanks(TextView text, size_t position, size_t end) {
  while (position < end && isTuneBlank(text[position])) ++position;
  return position;
}

// One controls pair "key = digits" between `begin` and `end`, blanks allowed
// anywhere but inside the key: true when it has that form (or is blank
// throughout).
bool isControlPair(TextView text, size_t begin, size_t end) {
  // Keys of several letters pass here, since readControl() skips unknown ones. Blanks may even
  // split the number: "d = 1 6" passes and is later read as 16, because nonBlankUnits() joins the
  // digits.
  size_t position = skipBlanks(text, begin, end);
  if (position == end) return true;
  const size_t keyBegin = position;
  while (position < end && isLetter(text[position])) ++position;
  if (position == keyBegin) return false;
  position = skipBlanks(text, position, end);
  if (position == end || text[position] != u'=') return false;
  bool anyDigit = false;
  for (++position; position < end; ++position) {
    const char16_t unit = text[position];
    if (!isDigit(unit) && !isTuneBlank(unit)) return false;
    anyDigit = anyDigit || isDigit(unit);
  }
  return anyDigit;
}

// Whether text[begin, end) is a controls section; `pairsNeeded` asks for at
// least one pair that is not blank.
bool isControlsSection(TextView text, size_t begin, size_t end,
                       bool pairNeeded) {
  bool anyPair = false;
  // An empty item, as after a trailing comma, counts as blank and passes. An empty range is one
  // such item, so it is a controls section only when no pair is needed.
  size_t itemBegin = begin;
  while (true) {
    size_t itemEnd = itemBegin;
    while (itemEnd < end && text[itemEnd] != u',') ++itemEnd;
    if (!isControlPair(text, itemBegin, itemEnd)) return false;
    if (skipBlanks(text, itemBegin, itemEnd) != itemEnd) anyPair = true;
    if (itemEnd == end) break;
    itemBegin = itemEnd + 1;
  }
  return anyPair || !pairNeeded;
}

// The non-blank units of a piece of the text, and where its first one is.
struct Piece {
  Text units;
  size_t offset = 0;
};

Piece nonBlankUnits(TextView text, size_t begin, size_t end) {
  Piece piece;
  piece.offset = skipBlanks(text, begin, end);
  for (size_t i = piece.offset; i < end; ++i) {
    if (!isTuneBlank(text[i])) piece.units.push_back(text[i]);
  }
  return piece;
}

// Calls visit(piece) for every comma-separated piece of text[begin, end)
// that is not blank; stops when visit answers false.
template <typename Visit>
bool forEachPiece(TextView text, size_t begin, size_t end, Visit visit) {
  size_t itemBegin = begin;
  // The <= lets an empty last piece be looked at and skipped; after the last piece itemBegin is
  // end + 1, which ends the loop.
  while (itemBegin <= end) {
    size_t itemEnd = itemBegin;
    while (itemEnd < end && text[itemEnd] != u',') ++itemEnd;
    Piece piece = nonBlankUnits(text, itemBegin, itemEnd);
    if (!piece.units.empty() && !visit(piece)) return false;
    itemBegin = itemEnd + 1;
  }
  return true;
}

struct Controls {
  int64_t duration = kRtttlDefaultDuration;
  int64_t octave = kRtttlDefaultOctave;
  int64_t beats = kRtttlDefaultBeats;
};

// One RTTTL note as written; a missing duration or octave is 0.
struct RtttlNote {
  // 0 can stand for missing because parseNote() refuses a written 0. Octave 0 can be written,
  // hence the separate hasOctave.
  int64_t duration = 0;
  char16_t letter = 0;  // 'a' to 'g' or 'p', lower case; 'h' read as 'b'
  bool sharp = false;
  bool dotted = false;
  int64_t octave = 0;
  bool hasOctave = false;
};

// Reads [duration]letter[#][.][octave][.]; nothing, and `problem` set, when
// the piece is not such a note.
std::optional<RtttlNote> parseNote(TextView units, std::string& problem) {
  constexpr char kForm[] =
      "not an RTTTL note: a note is [duration]letter[#][.][octave][.], the "
      "letter a to g, h or p";
  // Expects the blanks already removed. "8F#.5" gives duration 8, letter f, sharp, dotted and
  // octave 5; "p" gives a pause whose duration is left to the default.
  RtttlNote note;
  size_t position = 0;
  const size_t durationBegin = position;
  while (position < units.size() && isDigit(units[position])) ++position;
  if (position > durationBegin) {
    note.duration =
        numberValue(units.substr(durationBegin, position - durationBegin));
    if (!isDuration(note.duration)) {
      problem = "a duration is 1, 2, 4, 8, 16 or 32";
      return std::nullopt;
    }
  }
  if (position == units.size()) {
    problem = kForm;
    return std::nullopt;
  }
  const char16_t letter = lowerCase(units[position++]);
  if ((letter < u'a' || letter > u'h') && letter != u'p') {
    problem = kForm;
    return std::nullopt;
  }
  note.letter = letter == u'h' ? u'b' : letter;
  if (position < units.size() && units[position] == u'#') {
    if (note.letter == u'p') {
      problem = "a pause has no sharp";
      return std::nullopt;
    }
    note.sharp = true;
    ++position;
  }
  if (position < units.size() && units[position] == u'.') {
    note.dotted = true;
    ++position;
  }
  const size_t octaveBegin = position;
  while (position < units.size() && isDigit(units[position])) ++position;
  if (position > octaveBegin) {
    note.octave =
        numberValue(units.substr(octaveBegin, position - octaveBegin));
    note.hasOctave = true;
  }
  // The dot may follow the octave instead, as in "8c5.", but "8c.5." has two and is refused.
  if (position < units.size() && units[position] == u'.') {
    if (note.dotted) {
      problem = "a note has one dot at most";
      return std::nullopt;
    }
    note.dotted = true;
    ++position;
  }
  if (position != units.size()) {
    problem = kForm;
    return std::nullopt;
  }
  return note;
}

// Warblet's note name for an RTTTL letter.
std::string warbletName(const RtttlNote& note) {
  if (note.letter == u'p') return "-";
  std::string name;
  if (note.sharp) name += '#';
  name += static_cast<char>(note.letter - u'a' + 'A');
  return name;
}

// The Warblet length tokens of an RTTTL length, and what is said about them.
struct LengthForm {
  std::vector<std::string_view> tokens;
  const char* why = nullptr;  // for a note; nullptr when exact
  // Two pauses in a row are the same silence as one long pause, so a split is exact for a pause
  // though not for a note.
  bool pauseExact = true;     // whether a pause of this form is exact
};

constexpr char kSplitHalf[] =
    "a dotted half lasts 24 thirty-seconds, which no Warblet note does: two "
    "notes keep the length, and the second starts its tone anew";
constexpr char kSplitWhole[] =
    "a dotted whole lasts 48 thirty-seconds, which no Warblet note does: two "
    "notes keep the length, and the second starts its tone anew";
constexpr char kSplitQuarter[] =
    "a dotted quarter lasts 12 thirty-seconds, which no Warblet note does: "
    "two notes keep the length, and the second starts its tone anew";
constexpr char kDottedThirtySecond[] =
    "a dotted thirty-second lasts 1.5 thirty-seconds, which no Warblet note "
    "or run of notes does; the nearest, 2, is written";

LengthForm warbletLength(int64_t duration, bool dotted) {
  static const std::array<std::string_view, 6> kPlain = {"1", "2",  "4",
                                                         "8", "16", "32"};
  // The search ends only for a power of two, so the duration must be one that isDuration()
  // accepts. For 8 the index stops at 3, which picks "8".
  size_t index = 0;
  while ((int64_t{1} << index) != duration) ++index;
  if (!dotted) return {{kPlain[index]}, nullptr, true};
  switch (duration) {
    case 1:
      return {{"1", "2"}, kSplitWhole, true};
    case 2:
      return {{"2", "4"}, kSplitHalf, true};
    case 4:
      return {{"4", "8"}, kSplitQuarter, true};
    case 8:
      return {{"8."}, nullptr, true};  // Warblet's 8. is 6 thirty-seconds too
    case 16:
      return {{"10"}, nullptr, true};  // 32 / 10: 3 thirty-seconds
    // Only 32 is left here. This form is inexact for a pause too, since the length itself changes
    // from 1.5 to 2 units.
    default:
      return {{"16"}, kDottedThirtySecond, false};
  }
}

// Converts one source once: the defaults, the written notes, the line width and the result gather
// in the members, so a second convert() on the same object would append to the first. The source
// and the sink are held by view and by reference and must outlive it.
class RtttlToWarblet {
 public:
  RtttlToWarblet(TextView source, int32_t octaveOffset,
                 const ApproximationSink& report)
      : source_(source),
        cursor_(source),
        octaveOffset_(octaveOffset),
        report_(report) {}

  ConvertedTune convert() {
    const std::optional<RtttlLayout> layout = layoutOrProblem();
    if (!layout) return result_;
    // A first pass over the controls records where the last d, o and b stand, so that the second
    // can tell a pair that is given again later. Faults wait for the second pass, hence the
    // constant true.
    forEachPiece(source_, layout->controlsBegin, layout->controlsEnd,
                 [this](const Piece& piece) {
                   if (const int index = controlIndex(piece.units);
                       index >= 0) {
                     lastControl_[index] = piece.offset;
                   }
                   return true;
                 });
    // Controls go first because notes without a duration or octave take theirs from them, and &&
    // leaves the notes unread after a faulty control. Approximations found before a fault have
    // already reached the sink.
    const bool read =
        forEachPiece(
            source_, layout->controlsBegin, layout->controlsEnd,
            [this](const Piece& piece) { return readControl(piece); }) &&
        forEachPiece(source_, layout->notesBegin, source_.size(),
                     [this](const Piece& piece) { return writeNote(piece); });
    if (!read) return result_;
    result_.converted = true;
    // A header is a header only before a note, so a tune without notes
    // keeps its tempo with a pause of no length, which the player gives no
    // time and no sample: the sound of no notes at all.
    if (notes_.empty()) notes_ = kSilentNote;
    result_.text =
        "TEMPO=" + std::to_string(controls_.beats) + "\n" + notes_ + "\n";
    return result_;
  }

 private:
  // The exact form, or else what the colons give, so that a text read as
  // RTTTL on request gets a message about its first fault.
  std::optional<RtttlLayout> layoutOrProblem() {
    if (std::optional<RtttlLayout> layout = findRtttlLayout(source_)) {
      return layout;
    }
    // A rough split by colons alone, with the checks left to readControl() and writeNote(). In
    // "Tune:d=4,o:8c" the controls are "d=4,o", and the message names the "o". It need not end in
    // a fault: a text whose only oddity is a name over two lines gets through here.
    const size_t first = source_.find(u':');
    if (first == TextView::npos) {
      fail(0, u"", "not RTTTL: no ':' ends a name or controls section");
      return std::nullopt;
    }
    const size_t second = source_.find(u':', first + 1);
    if (second == TextView::npos) return RtttlLayout{0, first, first + 1};
    return RtttlLayout{first + 1, second, second + 1};
  }

  void fail(size_t offset, TextView token, std::string message) {
    // Only records the fault; the caller must still return false to stop the reading.
    result_.problem = {cursor_.at(offset), Text(token), std::move(message)};
  }

  void approximate(size_t offset, TextView token, std::string written,
                   std::string why) {
    ++result_.approximations;
    if (report_) {
      report_({cursor_.at(offset), Text(token), std::move(written),
               std::move(why)});
    }
  }

  bool readControl(const Piece& piece) {
    const TextView units = piece.units;
    size_t keyEnd = 0;
    while (keyEnd < units.size() && isLetter(units[keyEnd])) ++keyEnd;
    if (keyEnd == 0 || keyEnd == units.size() || units[keyEnd] != u'=') {
      fail(piece.offset, units, "a control is a key, '=' and a number");
      return false;
    }
    const TextView key = units.substr(0, keyEnd);
    const TextView value = units.substr(keyEnd + 1);
    // An unknown key is settled before its value is looked at, so a value that is no number does
    // not stop the conversion there.
    if (key.size() != 1 ||
        (lowerCase(key[0]) != u'd' && lowerCase(key[0]) != u'o' &&
         lowerCase(key[0]) != u'b')) {
      approximate(piece.offset, units, "",
                  "Warblet knows no such control; it is ignored");
      return true;
    }
    bool digitsOnly = !value.empty();
    for (const char16_t unit : value) digitsOnly = digitsOnly && isDigit(unit);
    if (!digitsOnly) {
      fail(piece.offset, units, "the value of a control is a whole number");
      return false;
    }
    // Set before the test for a repeat, so a bad value fails even if a later pair would replace
    // it: "d=3,d=4" is refused, while "o=5,o=6" sets 5, reports it as ignored and then sets 6.
    if (!setControl(piece, lowerCase(key[0]), numberValue(value))) {
      return false;
    }
    if (lastControl_[controlIndex(units)] != piece.offset) {
      approximate(piece.offset, units, "",
                  std::string(1, static_cast<char>(lowerCase(key[0]))) +
                      " is given again later, and the last one counts; this "
                      "one is ignored");
    }
    return true;
  }

  // 0, 1 or 2 for a pair whose key is d, o or b (in either case); -1 for
  // any other piece.
  static int controlIndex(TextView units) {
    if (units.size() < 2 || units[1] != u'=') return -1;
    switch (lowerCase(units[0])) {
      case u'd':
        return 0;
      case u'o':
        return 1;
      case u'b':
        return 2;
      default:
        return -1;
    }
  }

  bool setControl(const Piece& piece, char16_t key, int64_t number) {
    switch (key) {
      case u'd':
        if (!isDuration(number)) {
          fail(piece.offset, piece.units,
               "the default duration is 1, 2, 4, 8, 16 or 32");
          return false;
        }
        controls_.duration = number;
        return true;
      case u'o':
        // RTTTL octave 4 is Warblet's multiplier 1, so with no offset 34 is the highest accepted.
        // A default that is too low passes, as writeNote() raises it note by note and reports
        // that.
        if (number + octaveOffset_ - 4 > kHighestOctaveExponent) {
          fail(piece.offset, piece.units, octaveTooHigh());
          return false;
        }
        controls_.octave = number;
        return true;
      default:
        return readBeats(piece, number);
    }
  }

  bool readBeats(const Piece& piece, int64_t beats) {
    if (beats == 0) {
      fail(piece.offset, piece.units,
           "a tempo of 0 beats per minute makes every note last for ever");
      return false;
    }
    if (beats > kHighestTempo) {
      fail(piece.offset, piece.units,
           "Warblet's tempo goes up to 2147483647 beats per minute");
      return false;
    }
    controls_.beats = beats;
    return true;
  }

  static std::string octaveTooHigh() {
    return "Warblet's octaves go up to 2^30 times the base, RTTTL octave " +
           std::to_string(kHighestOctaveExponent + 4) + " with no offset";
  }

  bool writeNote(const Piece& piece) {
    std::string problem;
    const std::optional<RtttlNote> note = parseNote(piece.units, problem);
    if (!note) {
      fail(piece.offset, piece.units, std::move(problem));
      return false;
    }
    ++result_.notesRead;
    std::vector<std::string> whys;
    std::string suffix = warbletName(*note);
    // A pause skips this block, so an octave written on it has no effect.
    if (note->letter != u'p') {
      const int64_t octave = note->hasOctave ? note->octave : controls_.octave;
      // The multiplier is 2 to this power: octave 6 with no offset gives 2, so 8c6 becomes 8C4,
      // and octave 4 gives 0, written with no number.
      int64_t exponent = octave + octaveOffset_ - 4;
      if (exponent > kHighestOctaveExponent) {
        fail(piece.offset, piece.units, octaveTooHigh());
        return false;
      }
      if (exponent < 0) {
        whys.push_back("octave " + std::to_string(octave) +
                       " lies below Warblet's lowest, so it sounds " +
                       (exponent == -1
                            ? std::string("an octave")
                            : std::to_string(-exponent) + " octaves") +
                       " higher; --octave-offset moves a whole tune");
        exponent = 0;
      }
      if (exponent > 0) suffix += std::to_string(int64_t{1} << exponent);
    }
    const LengthForm length =
        warbletLength(note->duration != 0 ? note->duration : controls_.duration,
                      note->dotted);
    const bool lengthExact =
        note->letter == u'p' ? length.pauseExact : length.why == nullptr;
    if (!lengthExact) whys.emplace_back(length.why);

    if (lastsNoTime(length)) {
      whys.push_back("at b=" + std::to_string(controls_.beats) +
                     " it lasts less than a millisecond, which Warblet "
                     "plays as no time at all");
    }

    std::string written;
    // A split length repeats the same name and octave: with no offset, 4.g5 becomes 4G2 8G2.
    for (const std::string_view token : length.tokens) {
      if (!written.empty()) written += ' ';
      written += std::string(token) + suffix;
      appendToken(std::string(token) + suffix);
    }
    if (!whys.empty()) {
      std::string why = whys[0];
      for (size_t i = 1; i < whys.size(); ++i) why += "; " + whys[i];
      approximate(piece.offset, piece.units, written, why);
    }
    return true;
  }

  // Whether a piece of the length rounds down to 0 ms at the tempo: Warblet
  // counts whole milliseconds.
  bool lastsNoTime(const LengthForm& length) const {
    // Tokens are tested one by one, as each is cut to whole milliseconds by itself. Written as a
    // pause, a token goes through the note parser and gets its length units from there, "8.-"
    // giving 6. One unit lasts 7500 / b ms, so a thirty-second is lost from b=7501 on.
    for (const std::string_view token : length.tokens) {
      const std::optional<NoteSpec> spec =
          parseNoteToken(textFromAscii(std::string(token) + "-"));
      if (spec && noteLengthMs(spec->durationUnits,
                               static_cast<int32_t>(controls_.beats)) == 0) {
        return true;
      }
    }
    return false;
  }

  void appendToken(const std::string& token) {
    // Space and token must both fit: a line of 69 columns takes a two-column token and becomes 72,
    // one of 70 starts a new line. A token on an empty line is written whatever its width.
    if (lineColumns_ > 0 && lineColumns_ + 1 + token.size() > kLineColumns) {
      notes_ += '\n';
      lineColumns_ = 0;
    } else if (lineColumns_ > 0) {
      notes_ += ' ';
      ++lineColumns_;
    }
    notes_ += token;
    lineColumns_ += token.size();
  }

  TextView source_;
  SourceCursor cursor_;
  int32_t octaveOffset_;
  const ApproximationSink& report_;
  Controls controls_;
  // Where the last d, o and b of the controls begin.
  std::array<size_t, 3> lastControl_{};
  std::string notes_;
  size_t lineColumns_ = 0;
  ConvertedTune result_;
};

}  // namespace

std::optional<RtttlLayout> findRtttlLayout(TextView text) {
  const size_t first = text.find(u':');
  if (first == TextView::npos) return std::nullopt;
  const size_t second = text.find(u':', first + 1);
  // The named form goes first and may have no controls at all, as in "Tune::8c"; its name must be
  // on one line.
  if (second != TextView::npos) {
    bool nameOnOneLine = true;
    for (size_t i = 0; i < first; ++i) {
      nameOnOneLine = nameOnOneLine && !isLineEnd(text[i]);
    }
    if (nameOnOneLine && isControlsSection(text, first + 1, second, false)) {
      return RtttlLayout{first + 1, second, second + 1};
    }
  }
  // Without a name at least one pair is needed, or a text that merely begins with a colon, such as
  // ":8c", would count as RTTTL. Texts with two colons that do not fit the named form are tried
  // here too.
  if (isControlsSection(text, 0, first, true)) {
    return RtttlLayout{0, first, first + 1};
  }
  return std::nullopt;
}

Text rtttlTuneName(TextView text) {
  const std::optional<RtttlLayout> layout = findRtttlLayout(text);
  // 0 means the text opened with its controls; a name, even an empty one, puts controlsBegin at 1
  // or more.
  if (!layout || layout->controlsBegin == 0) return {};
  size_t end = layout->controlsBegin - 1;  // the ':' that ends the name
  const size_t begin = skipBlanks(text, 0, end);
  while (end > begin && isTuneBlank(text[end - 1])) --end;
  return Text(text.substr(begin, end - begin));
}

ConvertedTune convertRtttlToWarblet(TextView source, int32_t octaveOffset,
                                    const ApproximationSink& report) {
  return RtttlToWarblet(source, octaveOffset, report).convert();
}

}  // namespace warblet

#include "tune/rtttl_recognition.h"

#include <algorithm>
#include <string>

#include "platform/upper_case.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"

namespace warblet {
namespace {

constexpr TextView kWarbletTempoKey = u"tempo";

char16_t lowerCase(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit;
}

bool isLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

ConversionProblem problemAt(TextView source, size_t offset, TextView token,
                            std::string message) {
  SourceCursor cursor(source);
  return {cursor.at(offset), Text(token), std::move(message)};
}

size_t firstNonBlank(TextView source, size_t from) {
  while (from < source.size() && isTuneBlank(source[from])) ++from;
  return from;
}

// The control "tempo=..." (any case, blanks anywhere but inside the key) of
// a controls section, when it has one: the offset of its key and the pair
// without its blanks.
std::optional<std::pair<size_t, Text>> warbletTempoControl(
    TextView source, const RtttlLayout& layout) {
  size_t begin = layout.controlsBegin;
  while (begin <= layout.controlsEnd) {
    size_t end = begin;
    while (end < layout.controlsEnd && source[end] != u',') ++end;
    const size_t key = firstNonBlank(source, begin);
    size_t keyEnd = key;
    while (keyEnd < end && isLetter(source[keyEnd])) ++keyEnd;
    bool isTempo = keyEnd - key == kWarbletTempoKey.size();
    for (size_t i = key; isTempo && i < keyEnd; ++i) {
      isTempo = lowerCase(source[i]) == kWarbletTempoKey[i - key];
    }
    if (isTempo) {
      Text pair;
      for (size_t i = key; i < end; ++i) {
        if (!isTuneBlank(source[i])) pair.push_back(source[i]);
      }
      return std::make_pair(key, pair);
    }
    begin = end + 1;
  }
  return std::nullopt;
}

bool isClean(const NoteTally& tally) {
  return tally.wrongNotes == 0 && tally.notes > 0;
}

// Where RTTTL's sections lie in the normalised text (which holds the same
// colons): a name before `firstColon` (when the text has one), the controls
// up to the next colon, the notes after it.
struct Sections {
  bool named = false;
  size_t firstColon = 0;
  size_t secondColon = 0;

  // 0 the name, 1 the controls, 2 the notes.
  int of(size_t position) const {
    if (named) {
      return position < firstColon ? 0 : position < secondColon ? 1 : 2;
    }
    return position < firstColon ? 1 : 2;
  }
};

bool isNameUnit(char16_t unit) {
  const char16_t upper = upperCaseUnit(unit);
  return (upper >= u'A' && upper <= u'Z') || upper == u'#' || upper == u',' ||
         upper == u'-';
}

// Whether the player reads the token at [begin, end) of `text` as a note
// that it puts together from different RTTTL sections, or from the
// controls: its length number and its name are the first digit and the
// first name unit of the token.
bool isNoteOfRtttlPieces(TextView text, size_t begin, size_t end,
                         const Sections& sections) {
  const std::optional<NoteSpec> note =
      parseNoteToken(text.substr(begin, end - begin));
  if (!note || !NoteFrequencyTable::lookup(note->noteName)) return false;
  size_t number = begin;
  while (text[number] < u'0' || text[number] > u'9') ++number;
  size_t name = begin;
  while (!isNameUnit(text[name])) ++name;
  const int numberSection = sections.of(number);
  return numberSection == 1 || numberSection != sections.of(name);
}

// Whether a note the player reads is made of RTTTL's pieces: the player
// takes "d=4" for a quarter D, so it reads "d=4,o=5,b=100:c,e" as one note,
// and "E:d=16,b=125:c,c7" as an E of the length 7. Only the tokens that
// hold a section's colon can be such notes.
bool readsRtttlPiecesAsNotes(TextView normalised, const RtttlLayout& layout) {
  Sections sections;
  sections.named = layout.controlsBegin > 0;
  sections.firstColon = normalised.find(u':');
  if (sections.firstColon == TextView::npos) return false;
  sections.secondColon = normalised.find(u':', sections.firstColon + 1);
  for (const size_t colon : {sections.firstColon, sections.secondColon}) {
    if (colon == TextView::npos) continue;
    const size_t space = normalised.rfind(u' ', colon);
    const size_t begin = space == TextView::npos ? 0 : space + 1;
    const size_t end =
        std::min(normalised.find(u' ', colon), normalised.size());
    if (isNoteOfRtttlPieces(normalised, begin, end, sections)) {
      return true;
    }
  }
  return false;
}

// Whether the text begins with RTTTL's whole header: a name, ':', and
// controls that are all RTTTL's own (d, o and b, in any letter case), at
// least one of them, and ':'.
bool hasWholeRtttlHeader(TextView source, const RtttlLayout& layout) {
  if (layout.controlsBegin == 0) return false;
  bool named = false;
  for (size_t i = 0; i + 1 < layout.controlsBegin; ++i) {
    named = named || !isTuneBlank(source[i]);
  }
  if (!named) return false;
  size_t controls = 0;
  for (size_t begin = layout.controlsBegin; begin <= layout.controlsEnd;) {
    size_t end = begin;
    while (end < layout.controlsEnd && source[end] != u',') ++end;
    const size_t key = firstNonBlank(source, begin);
    size_t keyEnd = key;
    while (keyEnd < end && isLetter(source[keyEnd])) ++keyEnd;
    if (key == end) return false;  // an empty control
    const char16_t letter = lowerCase(source[key]);
    if (keyEnd - key != 1 ||
        (letter != u'd' && letter != u'o' && letter != u'b')) {
      return false;
    }
    ++controls;
    begin = end + 1;
  }
  return controls > 0;
}

std::string count(int64_t number, const char* one, const char* many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

}  // namespace

RtttlRecognition recogniseRtttl(TextView source, TextView normalised,
                                int32_t octaveOffset) {
  RtttlRecognition recognition;
  const std::optional<RtttlLayout> layout = findRtttlLayout(source);
  if (!layout) return recognition;
  const TempoHeaderSplit split = splitTempoHeader(normalised);
  const NoteTally tally = tallyNotes(split.noteText);
  const size_t start = firstNonBlank(source, 0);
  if (isClean(tally) && !readsRtttlPiecesAsNotes(normalised, *layout)) {
    recognition.whyWarblet = problemAt(
        source, start, u"",
        "it has RTTTL's form, but the player reads it without a wrong note "
        "(--from rtttl reads it as RTTTL)");
    return recognition;
  }
  recognition.reading = convertRtttlToWarblet(source, octaveOffset, nullptr);
  if (!recognition.reading.converted) {
    // A text with RTTTL's whole header is RTTTL, and its fault an RTTTL
    // fault; without it, Warblet's notation, which says why.
    recognition.rtttl =
        !split.hasHeader && hasWholeRtttlHeader(source, *layout);
    if (!recognition.rtttl) {
      recognition.whyWarblet = recognition.reading.problem;
    }
    return recognition;
  }
  if (split.hasHeader) {
    recognition.whyWarblet = problemAt(
        source, start, u"", "it begins with Warblet's tempo header, TEMPO=");
    return recognition;
  }
  if (const auto tempo = warbletTempoControl(source, *layout)) {
    recognition.whyWarblet =
        problemAt(source, tempo->first, tempo->second,
                  "a tempo of Warblet's notation; RTTTL's tempo is b");
    return recognition;
  }
  if (recognition.reading.notesRead < tally.notes) {
    recognition.whyWarblet =
        problemAt(source, firstNonBlank(source, layout->notesBegin), u"",
                  "as RTTTL it has " +
                      count(recognition.reading.notesRead, "note", "notes") +
                      ", fewer than the " + std::to_string(tally.notes) +
                      " the player sounds");
    return recognition;
  }
  recognition.rtttl = true;
  return recognition;
}

}  // namespace warblet

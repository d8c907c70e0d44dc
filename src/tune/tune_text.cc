#include "tune/tune_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace warblet {
namespace {

constexpr size_t kReadChunkBytes = size_t{64} * 1024;
constexpr int64_t kFirstTextBytes = int64_t{1} << 20;

enum class TextForm { kSingleByte, kUtf8, kUtf16Le };

struct MarkMatch {
  TextForm form;
  size_t skipped;
  TuneMark mark;
};

bool startsWith(const uint8_t* head, size_t size,
                std::initializer_list<uint8_t> mark) {
  return size >= mark.size() && std::equal(mark.begin(), mark.end(), head);
}

// The mark table, tried from the top; `head` holds up to the first four
// bytes of the file.
MarkMatch detectMark(const uint8_t* head, size_t size) {
  if (startsWith(head, size, {0xFF, 0xFE})) {
    return {TextForm::kUtf16Le, 2,
            startsWith(head, size, {0xFF, 0xFE, 0x00, 0x00})
                ? TuneMark::kUtf32Le
                : TuneMark::kUtf16Le};
  }
  if (startsWith(head, size, {0xEF, 0xBB, 0xBF})) {
    return {TextForm::kUtf8, 3, TuneMark::kUtf8};
  }
  if (startsWith(head, size, {0xFE, 0xFF})) {
    return {TextForm::kSingleByte, 2, TuneMark::kUtf16Be};
  }
  if (startsWith(head, size, {0x00, 0x00, 0xFE, 0xFF})) {
    return {TextForm::kSingleByte, 4, TuneMark::kUtf32Be};
  }
  return {TextForm::kSingleByte, 0, TuneMark::kNone};
}

// Windows-1252 from 0x80 to 0x9F; everything else maps to its own value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of a UTF-8 character judged by its first byte alone, as the reader
// takes it: 0 for a byte that cannot start a character.
size_t leadByteLength(uint8_t byte) {
  if (byte < 0x80) return 1;
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  if ((byte & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes a tune file's bytes handed over in pieces, in file order. The text
// ends at the first NUL; nothing fed after that is looked at.
//
// UTF-8 is read character by character from each first byte; the further
// bytes are taken as they come. Only whole characters are collected, and they
// are decoded a piece at a time: a collected character never begins with a
// continuation byte, so the decoder never joins bytes across two of them and
// decoding piece by piece gives the same text as decoding all at once.
class TuneDecoder {
 public:
  // `sizeBound` is the number of bytes the text is sized for at first; more
  // may be fed, and the text then grows.
  explicit TuneDecoder(size_t sizeBound) : sizeBound_(sizeBound) {}

  bool ended() const { return ended_; }

  void feed(const uint8_t* bytes, size_t size) {
    while (!started_ && size > 0) {
      head_[headSize_++] = *bytes++;
      --size;
      if (headSize_ == head_.size()) start();
    }
    if (size > 0) decodeBody(bytes, size);
  }

  // The text decoded since the last call, taken out of the decoder.
  Text takeText() {
    Text text;
    text.swap(text_);
    return text;
  }

  // A UTF-16 byte without its partner and a UTF-8 character cut off by the
  // end of the file are dropped.
  Text finish() {
    if (!started_) start();
    return std::move(text_);
  }

  // How the text was read, once finish() has been called.
  TuneTextReading reading(int64_t size) const {
    TuneTextReading reading;
    reading.mark = mark_;
    reading.head = head_;
    reading.headSize = headSize_;
    reading.nulAt = nulAt_;
    reading.size = size;
    return reading;
  }

 private:
  void start() {
    started_ = true;
    const MarkMatch mark = detectMark(head_.data(), headSize_);
    form_ = mark.form;
    mark_ = mark.mark;
    offset_ = static_cast<int64_t>(mark.skipped);
    const size_t body =
        sizeBound_ > mark.skipped ? sizeBound_ - mark.skipped : 0;
    text_.reserve(form_ == TextForm::kUtf16Le ? body / 2 : body);
    if (headSize_ > mark.skipped) {
      decodeBody(head_.data() + mark.skipped, headSize_ - mark.skipped);
    }
  }

  // Every decoder below ends the text through endAt(), with the index of the
  // NUL in the piece it was given; offset_ is where that piece began.
  void decodeBody(const uint8_t* bytes, size_t size) {
    if (ended_) return;
    const int64_t pieceStart = offset_;
    offset_ += static_cast<int64_t>(size);
    pieceStart_ = pieceStart;
    switch (form_) {
      case TextForm::kSingleByte:
        decodeSingleByte(bytes, size);
        break;
      case TextForm::kUtf8:
        decodeUtf8(bytes, size);
        break;
      case TextForm::kUtf16Le:
        decodeUtf16Le(bytes, size);
        break;
    }
  }

  void decodeSingleByte(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == 0) {
        endAt(i);
        return;
      }
      text_.push_back(singleByteCharacter(bytes[i]));
    }
  }

  void decodeUtf16Le(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (pendingLowByte_ < 0) {
        pendingLowByte_ = bytes[i];
        continue;
      }
      const auto unit = static_cast<char16_t>(pendingLowByte_ | bytes[i] << 8);
      pendingLowByte_ = -1;
      if (unit == 0) {
        endAt(i);  // the unit's high byte: the text ends with its last byte
        return;
      }
      text_.push_back(unit);
    }
  }

  void decodeUtf8(const uint8_t* bytes, size_t size) {
    collected_.clear();
    for (size_t i = 0; i < size && !ended_; ++i) {
      const uint8_t byte = bytes[i];
      if (partialLength_ > 0) {
        partial_[partialSize_++] = byte;
        if (partialSize_ == partialLength_) collectPartial(i);
        continue;
      }
      if (byte == 0) {
        endAt(i);
        break;
      }
      const size_t length = leadByteLength(byte);
      if (length == 1) {
        collected_.push_back(static_cast<char>(byte));
      } else if (length == 0) {
        collected_.push_back('?');
      } else {
        partial_[0] = byte;
        partialSize_ = 1;
        partialLength_ = length;
      }
    }
    text_ += textFromUtf8(collected_);
  }

  // A byte 0 among the further bytes ends the text right there; the bytes
  // before it still count (and decode as an ill-formed sequence). `last` is
  // the index of the character's last byte in the piece.
  void collectPartial(size_t last) {
    for (size_t k = 0; k < partialLength_; ++k) {
      if (partial_[k] == 0) {
        nulAt_ = pieceStart_ + static_cast<int64_t>(last) -
                 static_cast<int64_t>(partialLength_ - 1 - k);
        ended_ = true;
        break;
      }
      collected_.push_back(static_cast<char>(partial_[k]));
    }
    partialSize_ = 0;
    partialLength_ = 0;
  }

  // The NUL at index `index` of the current piece ends the text.
  void endAt(size_t index) {
    nulAt_ = pieceStart_ + static_cast<int64_t>(index);
    ended_ = true;
  }

  size_t sizeBound_;
  std::array<uint8_t, 4> head_{};
  size_t headSize_ = 0;
  bool started_ = false;
  TextForm form_ = TextForm::kSingleByte;
  TuneMark mark_ = TuneMark::kNone;
  bool ended_ = false;
  int64_t offset_ = 0;      // the file offset of the next byte to decode
  int64_t pieceStart_ = 0;  // the file offset of the piece being decoded
  std::optional<int64_t> nulAt_;
  Text text_;
  int pendingLowByte_ = -1;           // UTF-16: a low byte awaiting its partner
  std::array<uint8_t, 4> partial_{};  // UTF-8: the character being read
  size_t partialSize_ = 0;
  size_t partialLength_ = 0;
  std::string collected_;  // UTF-8: whole characters of the current piece
};

// The text was sized for the whole file, or has grown by doubling; a text
// that ended early or lost most of its length to normalisation gives the
// rest back.
void releaseSpareCapacity(Text& text) {
  if (text.capacity() / 2 > text.size()) text.shrink_to_fit();
}

// What normalisation does to a unit below 64, by its value, and to every
// unit from 64 on, in the last entry: whether it is blank (a space, CR, LF
// or tab) and what to xor it with to make it a space (0 for the others).
// Looked up rather than compared, so that the common path takes no branch.
struct BlankTable {
  std::array<uint8_t, 65> blank{};
  std::array<uint8_t, 65> toSpace{};
};

constexpr BlankTable kBlankTable = [] {
  BlankTable table;
  for (const char16_t unit : {u' ', u'\r', u'\n', u'\t'}) {
    table.blank[unit] = 1;
    table.toSpace[unit] = static_cast<uint8_t>(unit ^ u' ');
  }
  return table;
}();

size_t blankTableIndex(uint32_t unit) { return std::min<uint32_t>(unit, 64); }

bool isBlank(char16_t unit) {
  return kBlankTable.blank[blankTableIndex(unit)] != 0;
}

// The one pass over a text, writing over it as it goes: the units written so
// far sit at its front, which the output never outruns.
class Normaliser {
 public:
  explicit Normaliser(Text& text) : units_(text.data()), size_(text.size()) {}

  // Gives the number of units written. Only an "=" or the unit after one can
  // take part in a join, so the units in between just collapse; once both
  // joins are made, everything left does.
  size_t run() {
    size_t read = 0;
    while (read < size_ && !(joinedEqualsSpace_ && joinedSpaceEquals_)) {
      read = collapse<true>(read);
      while (read < size_ && (units_[read] == u'=' || previous_ == u'=')) {
        takeNearEquals(units_[read++]);
      }
    }
    collapse<false>(read);
    return written_;
  }

 private:
  // Collapses the units from `read` on, up to the end or, with
  // `kStopAtEquals`, up to the next "=", and gives where it stopped. No
  // branch depends on a unit but the look-out for "=": every unit is stored,
  // blank or not, and kept by counting it. Four units go at a time, and the
  // last few (or the four that hold an "=") one by one.
  template <bool kStopAtEquals>
  size_t collapse(size_t read) {
    size_t written = written_;
    uint32_t previousBlank = previous_ == u' ' ? 1 : 0;
    uint32_t unit = previous_;
    const auto step = [&](uint32_t original) {
      const size_t index = blankTableIndex(original);
      const uint32_t blank = kBlankTable.blank[index];
      unit = original ^ kBlankTable.toSpace[index];
      units_[written] = static_cast<char16_t>(unit);
      written += 1 - (blank & previousBlank);
      previousBlank = blank;
    };
    for (; read + 4 <= size_; read += 4) {
      const uint32_t first = units_[read];
      const uint32_t second = units_[read + 1];
      const uint32_t third = units_[read + 2];
      const uint32_t fourth = units_[read + 3];
      if (kStopAtEquals && (first == u'=' || second == u'=' || third == u'=' ||
                            fourth == u'=')) {
        break;
      }
      step(first);
      step(second);
      step(third);
      step(fourth);
    }
    for (; read < size_; ++read) {
      const uint32_t original = units_[read];
      if (kStopAtEquals && original == u'=') break;
      step(original);
    }
    written_ = written;
    previous_ = static_cast<char16_t>(unit);
    return read;
  }

  // One unit that is an "=" or follows one: the first "= " loses its space,
  // and then the first " =" of that result.
  void takeNearEquals(char16_t original) {
    const char16_t unit = isBlank(original) ? u' ' : original;
    if (unit == u' ' && previous_ == u' ') return;
    const char16_t before = previous_;
    previous_ = unit;
    if (!joinedEqualsSpace_ && unit == u' ' && before == u'=') {
      joinedEqualsSpace_ = true;  // the space of the first "= " goes
      return;
    }
    if (!joinedSpaceEquals_ && unit == u'=' && written_ > 0 &&
        units_[written_ - 1] == u' ') {
      joinedSpaceEquals_ = true;  // the space of the first " =" goes
      units_[written_ - 1] = u'=';
      return;
    }
    units_[written_++] = unit;
  }

  char16_t* units_;
  size_t size_;
  size_t written_ = 0;
  char16_t previous_ = 0;  // last unit after collapsing, 0 for none
  bool joinedEqualsSpace_ = false;
  bool joinedSpaceEquals_ = false;
};

}  // namespace

char16_t singleByteCharacter(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
  return byte;
}

namespace {

// Whether a text without a mark looks like UTF-16: of its first four bytes
// the second and fourth are NUL and the others not (little-endian), or the
// other way round (big-endian). Nothing for anything else.
std::optional<const char*> unmarkedUtf16(const TuneTextReading& reading) {
  if (reading.mark != TuneMark::kNone || reading.headSize < 4) {
    return std::nullopt;
  }
  const std::array<uint8_t, 4>& head = reading.head;
  if (head[0] != 0 && head[1] == 0 && head[2] != 0 && head[3] == 0) {
    return "UTF-16 little-endian";
  }
  if (head[0] == 0 && head[1] != 0 && head[2] == 0 && head[3] != 0) {
    return "UTF-16 big-endian";
  }
  return std::nullopt;
}

// Why the text is not read as what it is, where its mark or its bytes say.
std::optional<std::string> misreadForm(const TuneTextReading& reading) {
  switch (reading.mark) {
    case TuneMark::kUtf16Be:
      return "UTF-16 big-endian by its byte-order mark, read as single-byte "
             "text";
    case TuneMark::kUtf32Be:
      return "UTF-32 big-endian by its byte-order mark, read as single-byte "
             "text";
    case TuneMark::kUtf32Le:
      return "UTF-32 little-endian by its byte-order mark, read as UTF-16 "
             "little-endian";
    case TuneMark::kNone:
      if (const std::optional<const char*> form = unmarkedUtf16(reading)) {
        return std::string(*form) +
               " without a byte-order mark, read as single-byte text";
      }
      return std::nullopt;
    case TuneMark::kUtf8:
    case TuneMark::kUtf16Le:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> describeDroppedText(const TuneTextReading& reading) {
  std::optional<std::string> line = misreadForm(reading);
  const int64_t read = reading.nulAt ? *reading.nulAt + 1 : reading.size;
  if (read < reading.size) {
    const std::string end = "a NUL ends the text at byte " +
                            std::to_string(read) + " of " +
                            std::to_string(reading.size);
    line = line ? *line + ": " + end : end;
  }
  return line;
}

// The file's length bounds the number of characters read, and every
// character takes at least one byte, so the text runs to the end of the file
// or to its first NUL, whichever comes first.
Text decodeTuneBytes(const uint8_t* bytes, size_t size,
                     TuneTextReading* reading) {
  TuneDecoder decoder(size);
  decoder.feed(bytes, size);
  Text text = decoder.finish();
  releaseSpareCapacity(text);
  if (reading != nullptr)
    *reading = decoder.reading(static_cast<int64_t>(size));
  return text;
}

// One pass, writing over the text as it goes (the output never outruns the
// input). Line ends and tabs turn into spaces and every run of them collapses
// to one space, which is what the separate replacements and the repeated
// halving of double spaces amount to. The first "= " is then joined, and the
// first " =" of that result, before the ends are trimmed.
Text normaliseTuneText(Text text) {
  size_t written = Normaliser(text).run();
  if (written > 0 && text[written - 1] == u' ') --written;
  text.resize(written);
  if (!text.empty() && text.front() == u' ') text.erase(0, 1);
  return text;
}

namespace {

// Reads `file` up to the `length` it had when opened, a chunk at a time,
// into `decoder`, until the text ends or `more`, asked after each chunk,
// answers false; then closes it. The failure of the read that failed.
template <typename More>
DeviceStatus readIntoDecoder(TuneFile& file, int64_t length,
                             TuneDecoder& decoder, More more) {
  std::vector<uint8_t> chunk(
      static_cast<size_t>(std::min<int64_t>(length, kReadChunkBytes)));
  int64_t remaining = length;
  DeviceStatus failure;
  while (remaining > 0 && !decoder.ended()) {
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(remaining, chunk.size()));
    const DeviceResult<size_t> got = file.read(chunk.data(), wanted);
    if (!got) {
      failure = got.status();
      break;
    }
    if (*got == 0) break;
    const size_t taken = std::min(*got, wanted);
    decoder.feed(chunk.data(), taken);
    remaining -= static_cast<int64_t>(taken);
    if (!more()) break;
  }
  file.close();
  return failure;
}

}  // namespace

// The file's claimed length sizes the text only up to kFirstTextBytes; past
// that the text grows from what has been read, so that the memory taken stays
// proportional to the bytes actually there.
DeviceResult<Text> loadTuneText(TuneFile& file, TuneTextReading* reading) {
  const int64_t length = std::max<int64_t>(file.length(), 0);
  TuneDecoder decoder(
      static_cast<size_t>(std::min<int64_t>(length, kFirstTextBytes)));
  const DeviceStatus failure =
      readIntoDecoder(file, length, decoder, [] { return true; });
  if (!failure.ok()) return failure;
  Text text = normaliseTuneText(decoder.finish());
  releaseSpareCapacity(text);
  if (reading != nullptr) *reading = decoder.reading(length);
  return text;
}

void TuneTextNormaliser::write(char16_t unit) {
  if (holding_) {
    // The unit held back is final now; a space at the front goes.
    if (started_ || out_.back() != u' ') {
      started_ = true;
    } else {
      out_.pop_back();
    }
  }
  out_ += unit;
  holding_ = true;
}

// The same steps as Normaliser, a unit at a time: a blank becomes a space,
// a space after a space goes, the first "= " loses its space and then the
// first " =" of that result.
void TuneTextNormaliser::feed(TextView units) {
  for (const char16_t original : units) {
    const char16_t unit = isBlank(original) ? u' ' : original;
    if (unit == u' ' && previous_ == u' ') continue;
    const char16_t before = previous_;
    previous_ = unit;
    if (!joinedEqualsSpace_ && unit == u' ' && before == u'=') {
      joinedEqualsSpace_ = true;
      continue;
    }
    if (!joinedSpaceEquals_ && unit == u'=' && holding_ &&
        out_.back() == u' ') {
      joinedSpaceEquals_ = true;
      out_.back() = u'=';
      continue;
    }
    write(unit);
  }
  flush();
}

// Hands on everything but the unit held back.
void TuneTextNormaliser::flush() {
  if (out_.size() < 2) return;
  const char16_t held = out_.back();
  out_.pop_back();
  take_(out_);
  out_.assign(1, held);
}

void TuneTextNormaliser::finish() {
  if (holding_ && out_.back() == u' ') out_.pop_back();
  if (!started_ && !out_.empty() && out_.front() == u' ') out_.erase(0, 1);
  if (!out_.empty()) take_(out_);
  out_.clear();
  holding_ = false;
}

DeviceStatus streamTuneText(TuneFile& file,
                            const std::function<bool(TextView)>& take,
                            bool& stopped, TuneTextReading* reading) {
  const int64_t length = std::max<int64_t>(file.length(), 0);
  TuneDecoder decoder(
      static_cast<size_t>(std::min<int64_t>(length, kReadChunkBytes)));
  stopped = false;
  TuneTextNormaliser normaliser([&](TextView piece) {
    if (!stopped) stopped = !take(piece);
  });
  DeviceStatus failure = readIntoDecoder(file, length, decoder, [&] {
    normaliser.feed(decoder.takeText());
    return !stopped;
  });
  if (!failure.ok()) return failure;
  if (!stopped) {
    normaliser.feed(decoder.finish());
    normaliser.finish();
  }
  if (reading != nullptr) *reading = decoder.reading(length);
  return {};
}

}  // namespace warblet

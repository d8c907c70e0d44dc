// Loading a tune file into one normalised line of text: the byte-order mark
// picks the decoding (UTF-16 LE, UTF-8, or single-byte Windows-1252), the text
// ends at the first NUL, line ends and tabs become spaces, runs of spaces
// collapse, the first "= " and the first " =" join into "=", and the ends are
// trimmed.
//
// Marks, tried in this order: FF FE is UTF-16 LE, EF BB BF UTF-8; FE FF and
// 00 00 FE FF are skipped and the rest read as single-byte text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/text.h"

namespace warblet {

// What the reading of a tune's bytes went by, for a reader who wants to know
// what it left out: the byte-order mark it found (kUtf32Le is FF FE 00 00,
// which the reading takes for UTF-16 LE), the first four bytes, where a NUL
// ended the text and how many bytes there were.
enum class TuneMark { kNone, kUtf8, kUtf16Le, kUtf16Be, kUtf32Be, kUtf32Le };

struct TuneTextReading {
  TuneMark mark = TuneMark::kNone;
  std::array<uint8_t, 4> head{};
  size_t headSize = 0;
  std::optional<int64_t> nulAt;  // the offset of the NUL that ended the text
  int64_t size = 0;              // the bytes there were, mark included
};

// One line on what the reading of a tune's text drops, when it drops much:
// a mark that says UTF-16 big-endian or UTF-32 (read as single-byte text, or
// as UTF-16), UTF-16 without a mark (its every other byte a NUL), and a NUL
// that ends the text before the end of the bytes, with the bytes left out.
// Nothing for a text that is read whole.
std::optional<std::string> describeDroppedText(const TuneTextReading& reading);

// Decodes the file's bytes (mark included) as the loader does: mark
// detection, decoding, and the end at the first NUL. Tells how in `reading`
// when given.
Text decodeTuneBytes(const uint8_t* bytes, size_t size,
                     TuneTextReading* reading = nullptr);

// The character that a single byte stands for in Windows-1252; the five bytes
// that code page leaves undefined stand for the code points of their value.
char16_t singleByteCharacter(uint8_t byte);

// The normalisation steps, in linear time and in place.
Text normaliseTuneText(Text text);

// Reads the whole file (up to the length it had when opened), closes it, and
// decodes and normalises the text. A read that fails is not the end of the
// file: it gives the read's failure. The text grows with what is read, so a
// file that claims a huge length (a sparse file) costs only what it holds up
// to its end or first NUL. Tells how it read the text in `reading` when given
// (its size is the file's length).
DeviceResult<Text> loadTuneText(TuneFile& file,
                                TuneTextReading* reading = nullptr);

// normaliseTuneText() a piece at a time: the pieces fed in order give, in
// the pieces handed to `take`, exactly the text normaliseTuneText() makes of
// them joined. Holds back only the last unit it made (a join or the end's
// trimming may still change it).
class TuneTextNormaliser {
 public:
  explicit TuneTextNormaliser(std::function<void(TextView)> take)
      : take_(std::move(take)) {}
  void feed(TextView units);
  // Hands on what is held back, but a space at the end.
  void finish();

 private:
  void write(char16_t unit);
  void flush();

  std::function<void(TextView)> take_;
  Text out_;               // made, not yet handed on
  bool holding_ = false;   // out_'s last unit may still change
  bool started_ = false;   // a unit has been handed on
  char16_t previous_ = 0;  // last unit after collapsing, 0 for none
  bool joinedEqualsSpace_ = false;
  bool joinedSpaceEquals_ = false;
};

// loadTuneText() without keeping the text: reads the whole file the same way
// and closes it, but hands the normalised text to `take` in pieces as it is
// read (the pieces joined are the text loadTuneText() gives). `take` answers
// false to stop the reading there; `stopped` then says so. The read's failure,
// if one failed. Tells how it read the text in `reading` when given, as
// loadTuneText() does.
DeviceStatus streamTuneText(TuneFile& file,
                            const std::function<bool(TextView)>& take,
                            bool& stopped, TuneTextReading* reading = nullptr);

}  // namespace warblet

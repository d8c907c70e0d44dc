/*
 * Checks tune text decoding, normalising, loading and streaming in two ways: tables pair exact
 * input with the text it must give, and generated input must give the same text by two different
 * routes. The tables come first and tie down whole-buffer decoding and normalisation; the in-place
 * normaliser is then compared with normalisedStepByStep(), and the piecewise normaliser and the
 * loader with the whole-buffer functions, while the streamer is compared with the loader. The file
 * tests read through PieceByPieceFile, which controls how much a read gives, what length is
 * claimed and where reading fails. The random engines start from fixed seeds, so a failing round
 * can be run again.
 */
#include "tune/tune_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/support/tune_text_steps.h"

namespace warblet {
namespace {

using namespace std::string_literals;

// Takes ints because a braced list of values above 0x7F would be a narrowing error where char is
// signed. The string counts its bytes, so a 0 in the list is kept like any other value.
std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Passes the length along with the pointer, so bytes after a NUL are within the decoder's reach
// and a test can show that it ignores them.
Text decode(const std::string& bytes) {
  return decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
}

// `bytes` is a std::string and not a const char*, which could not carry a NUL in the middle of a
// case.
struct DecodeCase {
  const char* what;
  std::string bytes;
  Text expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and `what` tells which
// row it was.
void expectDecodes(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
  }
}

const std::string kUtf8Mark = bytesOf({0xEF, 0xBB, 0xBF});
const std::string kUtf16LeMark = bytesOf({0xFF, 0xFE});

TEST(DecodeTuneBytesTest, MarksAreTriedInTableOrder) {
  // A file under four bytes never fills the decoder's head, so its mark is looked for in finish()
  // and with the bytes there are. EF BB is one byte short of the UTF-8 mark, matches nothing and
  // comes out as two single-byte characters. 00 00 FE matches nothing either, and its first byte
  // is then a NUL that ends the text at once.
  expectDecodes({
      {"UTF-16 LE mark", kUtf16LeMark + "4\0C\0"s + "2\0"s, u"4C2"},
      {"UTF-8 mark", kUtf8Mark + "4C2 8D2", u"4C2 8D2"},
      {"UTF-16 BE mark is skipped, rest single-byte",
       bytesOf({0xFE, 0xFF}) + "AB", u"AB"},
      {"UTF-16 BE text ends at its first byte", bytesOf({0xFE, 0xFF, 0, 'A'}),
       u""},
      {"UTF-32 BE mark is skipped, rest single-byte",
       bytesOf({0, 0, 0xFE, 0xFF, 'A', 'B'}), u"AB"},
      {"UTF-32 LE mark counts as UTF-16 LE and gives a NUL unit",
       bytesOf({0xFF, 0xFE, 0, 0, 'A', 0}), u""},
      {"only a mark", kUtf8Mark, u""},
      {"only a UTF-16 LE mark", kUtf16LeMark, u""},
      {"file shorter than the UTF-8 mark", bytesOf({0xEF, 0xBB}),
       u"\u00EF\u00BB"},
      {"file shorter than the UTF-32 BE mark", bytesOf({0, 0, 0xFE}), u""},
      {"a single byte", bytesOf({0xFF}), u"\u00FF"},
      {"empty file", "", u""},
  });
}

TEST(DecodeTuneBytesTest, SingleByteIsWindows1252AndEndsAtNul) {
  // The s suffix keeps a NUL inside a literal, where a plain conversion from const char* would
  // stop. "\0"s and "4C2" are joined at run time because in one literal the 4 would become part of
  // the octal escape, making "\04".
  expectDecodes({
      {"ASCII up to the NUL", "4C2\0"s + "8D2", u"4C2"},
      {"text that begins with NUL", "\0"s + "4C2", u""},
      {"0x80 to 0x9F, undefined bytes keep their value",
       bytesOf({0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0x8A, 0x99}),
       u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u0160\u2122"},
      {"0xA0 to 0xFF keep their value", bytesOf({0xA0, 0xC9, 0xFF}),
       u"\u00A0\u00C9\u00FF"},
      {"UTF-16 LE without a mark ends after one character", "4\0C\0"s, u"4"},
      {"UTF-8 without a mark is read byte by byte", bytesOf({'a', 0xC3, 0xA9}),
       u"a\u00C3\u00A9"},
  });
}

TEST(DecodeTuneBytesTest, Utf16LeUnitsAreKeptAsTheyAre) {
  // The low byte comes first, so 3D D8 makes the unit 0xD83D. The text ends only at a unit whose
  // two bytes are both 0: 00 41 makes 0x4100 and 42 00 makes 0x0042, and both are kept.
  expectDecodes({
      {"odd trailing byte ignored", kUtf16LeMark + "4\0C\0"s + "2", u"4C"},
      {"surrogate pair stays two units",
       kUtf16LeMark + bytesOf({0x3D, 0xD8, 0x00, 0xDE}), Text{0xD83D, 0xDE00}},
      {"unpaired surrogate unchanged", kUtf16LeMark + bytesOf({0x00, 0xDC}),
       Text{0xDC00}},
      {"ends at a NUL unit", kUtf16LeMark + "A\0\0\0B\0"s, u"A"},
      {"a zero high byte alone is no NUL",
       kUtf16LeMark + bytesOf({0x00, 0x41, 'B', 0}), u"\u4100B"},
  });
}

TEST(DecodeTuneBytesTest, Utf8FollowsTheLeadByteScan) {
  // The first byte alone sets how many bytes are taken. In E2 41 82 AC, E2 takes 41 and 82 with
  // it, which decode to U+FFFD, A, U+FFFD; AC is then a first byte and gives '?'. A zero among the
  // taken bytes is looked for once the character is complete: C3 00 is complete and leaves C3 to
  // decode as U+FFFD, while E2 00 still waits for a third byte at the end and is dropped whole.
  expectDecodes({
      {"two, three and four byte characters",
       kUtf8Mark +
           bytesOf({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}),
       Text{0x00E9, 0x20AC, 0xD83D, 0xDE00}},
      {"continuation byte as a first byte is '?'",
       kUtf8Mark + bytesOf({0x80, 'A', 0xBF}), u"?A?"},
      {"11111xxx first bytes are '?'", kUtf8Mark + bytesOf({0xF8, 0xFF, 'A'}),
       u"??A"},
      {"character cut off by the end is dropped",
       kUtf8Mark + bytesOf({'A', 0xE2, 0x82}), u"A"},
      {"cut-off character holding a zero is dropped too",
       kUtf8Mark + bytesOf({'A', 0xE2, 0x00}), u"A"},
      {"NUL as a character ends the text", kUtf8Mark + "A\0B"s, u"A"},
      {"NUL among further bytes ends the text where it stands",
       kUtf8Mark + bytesOf({'A', 0xC3, 0x00, 'B'}), u"A\uFFFD"},
      {"bytes before that NUL form one ill-formed part",
       kUtf8Mark + bytesOf({0xE2, 0x82, 0x00, 'B', 'C'}), u"\uFFFD"},
      {"further bytes are taken as they come",
       kUtf8Mark + bytesOf({0xC3, 'A', 'B'}), u"\uFFFDAB"},
      {"a taken ASCII byte splits the rest into '?'",
       kUtf8Mark + bytesOf({0xE2, 'A', 0x82, 0xAC}), u"\uFFFDA\uFFFD?"},
      {"overlong form, one replacement per byte",
       kUtf8Mark + bytesOf({0xC0, 0x80}), u"\uFFFD\uFFFD"},
      {"encoded surrogate", kUtf8Mark + bytesOf({0xED, 0xA0, 0x80}),
       u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", kUtf8Mark + bytesOf({0xF5, 0x80, 0x80, 0x80}),
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated sequence before ASCII is one replacement",
       kUtf8Mark + bytesOf({0xF0, 0x9F, 0x98, 'A'}), u"\uFFFDA"},
  });
}

TEST(NormaliseTuneTextTest, EdgeCases) {
  struct Case {
    Text input;
    Text expected;
  };
  // The order of the steps decides these answers. The row with the tab before "=" first becomes
  // "4C 8D = 5 =6 =7"; the first "= " loses its space, giving "4C 8D =5 =6 =7", and then the first
  // " =" does, giving "4C 8D=5 =6 =7". Later pairs stay as they are, since each join happens once.
  const Case cases[] = {
      {u"4C2\r\n8D2\r\n", u"4C2 8D2"},
      {u"4C2\r8D2", u"4C2 8D2"},
      {u"4C2\n8D2", u"4C2 8D2"},
      {u"4C2\t8D2", u"4C2 8D2"},
      {u"4C2\r\r\n\n8D2", u"4C2 8D2"},
      {u"TEMPO = 120\t4C2  8D", u"TEMPO=120 4C2 8D"},
      {u" a = b = c ", u"a=b = c"},
      {u"x  =  y", u"x=y"},
      {u"tempo = 120 4c2", u"tempo=120 4c2"},
      {u" \t\r\n  \r", u""},
      {u"", u""},
      {u"4C2\v8D2\f4C\u00A08D", u"4C2\v8D2\f4C\u00A08D"},
      {u" =a =b", u"=a =b"},  // the leading space joins before the trim
      {u"a= =b", u"a==b"},    // the first join removes the only " ="
      {u"a =", u"a="},
      {u"= a", u"=a"},
      {u"==  ==", u"===="},
      {u"4C2\0008D2"s, u"4C2\0008D2"s},  // a NUL is the decoder's business
      // Units that share their low six bits with a tab, LF, CR or space.
      {u"I J\u2009M`\u0129\U0001240D", u"I J\u2009M`\u0129\U0001240D"},
      {u"4C  8D\t= 5 =6 =7", u"4C 8D=5 =6 =7"},  // joins far from the start
      {u"a \t=", u"a="},
      {u"a=\r\n", u"a="},
      {u"=", u"="},
      {u"\t=\t", u"="},
  };
  // The reference is held to the same handwritten answers as the real function. The tests below
  // compare the two with each other, and without this check a mistake they share would pass there
  // unseen.
  for (const Case& c : cases) {
    EXPECT_EQ(normaliseTuneText(c.input), c.expected) << utf8FromText(c.input);
    EXPECT_EQ(normalisedStepByStep(c.input), c.expected)
        << utf8FromText(c.input);
  }
}

// The four blanks, the joining "=" and one unit to stand for the rest, which normalisation copies
// unchanged.
constexpr char16_t kAlphabet[] = {u'\r', u'\n', u'\t', u' ', u'=', u'a'};

TEST(NormaliseTuneTextTest, MatchesTheStepsOnEveryShortText) {
  Text text;
  // Every text of up to six units over the alphabet, as an odometer.
  std::vector<size_t> digits;
  // Six units over six values make 55,987 texts in all, the empty one included. Six is also long
  // enough for the normaliser to take one group of four and then two units singly.
  for (size_t length = 0; length <= 6; ++length) {
    digits.assign(length, 0);
    while (true) {
      text.clear();
      for (size_t digit : digits) text.push_back(kAlphabet[digit]);
      // ASSERT ends the test at the first mismatch, which otherwise could repeat for thousands of
      // texts.
      ASSERT_EQ(normaliseTuneText(text), normalisedStepByStep(text))
          << utf8FromText(text);
      // Adds one to the number in `digits`, lowest place first. With length 2, {5, 0} overflows
      // its first place, which goes back to 0, and carries to give {0, 1}.
      size_t k = 0;
      while (k < length && ++digits[k] == std::size(kAlphabet)) digits[k++] = 0;
      // The carry ran past the last place, so all texts of this length are done. For length 0 this
      // holds at once, after the empty text has been checked one time.
      if (k == length) break;
    }
  }
}

TEST(NormaliseTuneTextTest, MatchesTheStepsOnRandomTexts) {
  std::mt19937 engine(20240611);
  // Both ends of this distribution can be drawn, hence the size less one.
  std::uniform_int_distribution<size_t> pick(0, std::size(kAlphabet) - 1);
  // Starts at 7, where the exhaustive test leaves off.
  std::uniform_int_distribution<size_t> length(7, 60);
  for (int round = 0; round < 20000; ++round) {
    Text text(length(engine), u' ');
    for (char16_t& unit : text) unit = kAlphabet[pick(engine)];
    ASSERT_EQ(normaliseTuneText(text), normalisedStepByStep(text))
        << utf8FromText(text);
  }
}

// Longer texts over a wider alphabet: units that only look blank in their
// low bits, other controls, surrogates, and "=" from never to often, so that
// the joins fall anywhere in the text or not at all.
TEST(NormaliseTuneTextTest, MatchesTheStepsOnLongerMixedTexts) {
  // Unpaired surrogates and a NUL among them.
  const Text others = u"aIJM`\v\f\u00A0\u2009\u01294#."s +
                      Text{char16_t{0xD809}, char16_t{0xDC0D}, u'\0'};
  // The space is listed twice, so two draws in five give it.
  constexpr char16_t kBlanks[] = {u' ', u' ', u'\t', u'\r', u'\n'};
  // The chance that a unit is "=". At 0.0 no join is ever made and the normaliser keeps looking
  // for "=" to the end; at 0.3 both joins tend to be made early and the rest goes through the loop
  // that no longer looks.
  constexpr double kEqualsChances[] = {0.0, 0.005, 0.05, 0.3};
  std::mt19937 engine(20261223);
  std::uniform_int_distribution<size_t> length(0, 400);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<size_t> other(0, others.size() - 1);
  std::uniform_int_distribution<size_t> blank(0, std::size(kBlanks) - 1);
  for (int round = 0; round < 4000; ++round) {
    // The rounds take the four chances in turn, 1,000 rounds each.
    const double equals = kEqualsChances[round % std::size(kEqualsChances)];
    Text text(length(engine), u' ');
    for (char16_t& unit : text) {
      const double roll = chance(engine);
      // One roll chooses among three kinds of unit. With `equals` at 0.05, a roll below 0.05 gives
      // "=", one from there to below 0.40 a blank, and the rest a unit from `others`.
      if (roll < equals) {
        unit = u'=';
      } else if (roll < equals + 0.35) {
        unit = kBlanks[blank(engine)];
      } else {
        unit = others[other(engine)];
      }
    }
    ASSERT_EQ(normaliseTuneText(text), normalisedStepByStep(text))
        << utf8FromText(text);
  }
}

// The normaliser fed in pieces makes the text normaliseTuneText() makes of
// them joined, wherever the pieces are cut (a join or a run of blanks across
// a cut, a cut at either end).
TEST(TuneTextNormaliserTest, PiecesGiveTheTextOfTheWhole) {
  // Drawn by position, so repeats add weight: six of the thirteen units are blank and two are "=",
  // which makes runs and joins across a cut common.
  const Text units = u"ab=  =\t\r\n4C2 ";
  std::mt19937 engine(20270103);
  std::uniform_int_distribution<size_t> length(0, 80);
  std::uniform_int_distribution<size_t> unit(0, units.size() - 1);
  // A cut of 0 feeds an empty piece, which must change nothing; the loop below then draws again
  // from the same place.
  std::uniform_int_distribution<size_t> cut(0, 6);
  for (int round = 0; round < 20000; ++round) {
    Text text(length(engine), u' ');
    for (char16_t& u : text) u = units[unit(engine)];
    Text made;
    // The view shows the normaliser's own buffer, which is overwritten after the call, so the
    // piece has to be copied here. It is never empty, because flush() waits for at least two units
    // and finish() skips an empty buffer.
    TuneTextNormaliser normaliser([&](TextView piece) {
      EXPECT_FALSE(piece.empty());
      made += piece;
    });
    for (size_t at = 0; at < text.size();) {
      const size_t size = std::min(cut(engine), text.size() - at);
      normaliser.feed(TextView(text).substr(at, size));
      at += size;
    }
    // Needed for the last unit: after "a=" has been fed, "a" has been handed on but "=" is still
    // held back.
    normaliser.finish();
    ASSERT_EQ(made, normaliseTuneText(text)) << utf8FromText(text);
  }
}

// Hands out at most `piece` bytes per read and can claim a length other than
// its content, or fail from a given offset on, like a disk error.
class PieceByPieceFile : public TuneFile {
 public:
  PieceByPieceFile(std::string bytes, size_t piece)
      : bytes_(std::move(bytes)), piece_(piece), length_(bytes_.size()) {}

  DeviceResult<size_t> read(uint8_t* buffer, size_t size) override {
    // A read after close() is an error, so closing the file before reading is over would show up
    // as a failed load.
    if (closed) return DeviceStatus::failure(DeviceFailure::kClosed, "closed");
    // Fails only once the bytes before `failFrom` have been given out. With failFrom 7 and pieces
    // of 2, the reads give 2, 2, 2 and 1 bytes, and the fifth fails.
    if (position_ >= failFrom) {
      return DeviceStatus::failure(DeviceFailure::kFailed,
                                   "Input/output error");
    }
    const size_t end = std::min(bytes_.size(), failFrom);
    // The inner min keeps the unsigned difference from wrapping below 0. At the end of the content
    // the count is 0, which the loader takes for the end of the file even if the claimed length is
    // not reached.
    const size_t count =
        std::min({size, piece_, end - std::min(end, position_)});
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  int64_t length() override { return static_cast<int64_t>(length_); }
  void close() override { closed = true; }

  // Changes what length() answers and nothing else; reads still go by the content.
  void claimLength(size_t length) { length_ = length; }
  bool closed = false;
  // The offset of the first byte that cannot be read. The default lies beyond any position a test
  // reaches, so reads do not fail.
  size_t failFrom = SIZE_MAX;

 private:
  // Must stay declared before length_: members are initialised in declaration order, and length_
  // takes its first value from bytes_.size().
  std::string bytes_;
  size_t piece_;
  size_t position_ = 0;
  size_t length_;
};

// The loaded text; nothing when the load failed.
std::optional<Text> loaded(TuneFile& file, TuneTextReading* reading = nullptr) {
  DeviceResult<Text> text = loadTuneText(file, reading);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The stage's outcome is the run flow's to tell (see the player's tests).
TEST(LoadTuneTextTest, ReadsClosesAndNormalises) {
  PieceByPieceFile file("TEMPO = 120\r\n4C2  8D2\r\n", 64);
  EXPECT_EQ(loaded(file), u"TEMPO=120 4C2 8D2");
  EXPECT_TRUE(file.closed) << "the file is still open";
}

TEST(LoadTuneTextTest, StopsAtTheLengthTheFileHad) {
  PieceByPieceFile grown("4C2 8D2", 64);
  // The loader asks for no more than the 3 bytes claimed, though the file would give 7.
  grown.claimLength(3);
  EXPECT_EQ(loaded(grown), u"4C2");
  EXPECT_TRUE(grown.closed);
}

// A read that fails is no end of the file: the load fails with the read's
// failure, whether the error comes first or after some of the text, and the
// file is closed.
TEST(LoadTuneTextTest, AReadErrorFailsTheLoad) {
  for (const size_t failFrom : {size_t{0}, size_t{7}}) {
    // With failFrom 7, "4C2 8D2" has already been decoded when the error comes, and the load must
    // give the failure and not that text.
    PieceByPieceFile failing("4C2 8D2 16-", 2);
    failing.failFrom = failFrom;
    const DeviceResult<Text> text = loadTuneText(failing);
    EXPECT_FALSE(text) << failFrom;
    EXPECT_EQ(text.status().kind(), DeviceFailure::kFailed) << failFrom;
    EXPECT_EQ(text.status().reason(), "Input/output error") << failFrom;
    EXPECT_TRUE(failing.closed);
  }
}

// A sparse file claims far more than it holds; the text is sized by what is
// read, not by the claim, and a text longer than its first sizing grows.
TEST(LoadTuneTextTest, TheTextGrowsFromWhatIsRead) {
  // The length is spelled out because the constructor would otherwise stop at the first NUL. The
  // text ends at offset 12, so the loader never reads on into the claimed length.
  PieceByPieceFile sparse(std::string("TEMPO=90 4C2\0\0\0", 15), 4096);
  // 100 GiB; 4 GiB - 1 where size_t has 32 bits (the web build).
  sparse.claimLength(sizeof(size_t) == 8 ? size_t(uint64_t{100} << 30)
                                         : SIZE_MAX);
  EXPECT_EQ(loaded(sparse), u"TEMPO=90 4C2");

  std::string many;
  while (many.size() < (size_t{3} << 20)) many += "4C2 8#D ";
  // 3 MiB of text against a first sizing of 1 MiB, read in 48 chunks, so the text has to grow
  // several times the usual way.
  PieceByPieceFile large(many, 65536);
  const std::optional<Text> text = loaded(large);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, normaliseTuneText(decode(many)));
}

// Bytes that exercise every decoding rule: marks, NULs, multi-byte UTF-8
// characters, stray continuation bytes, line ends.
std::string randomTuneBytes(std::mt19937& engine) {
  // The broken characters are there for what they do to their neighbours: a lone E2 followed by
  // "4C2" takes the 4 and the C as its further bytes, and the "2" is read on its own.
  static const std::string kPieces[] = {
      "4C2",         " ",        "\r\n",         "\t",
      "=",           "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\x80",        "\xE2",     "\xC3",         "\xF8",
      "\0"s,         "A\0"s,     "\xFF",         "\xFE",
      "\xEF\xBB\xBF"};
  // The five beginnings are equally likely, and the empty one gives a file without a mark unless
  // its first piece happens to form one.
  static const std::string kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE",
                                       "\xFE\xFF", "\0\0\xFE\xFF"s};
  std::uniform_int_distribution<size_t> mark(0, std::size(kMarks) - 1);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> count(0, 30);
  std::string bytes = kMarks[mark(engine)];
  for (int k = count(engine); k > 0; --k) {
    // A piece with a NUL stays when a second draw from 0 to 30 gives 2 or less, which is 3 times
    // in 31.
    const std::string& chosen = kPieces[piece(engine)];
    // NULs are rare, so that most texts run on past them in several pieces.
    if (chosen.find('\0') != std::string::npos && count(engine) > 2) continue;
    bytes += chosen;
  }
  return bytes;
}

TEST(LoadTuneTextTest, ReadingInPiecesGivesTheSameTextAsDecodingAtOnce) {
  std::mt19937 engine(7);
  // Reads this short cut inside the four bytes looked at for a mark, inside UTF-16 units and
  // inside UTF-8 characters, all of which the decoder must carry over.
  std::uniform_int_distribution<size_t> pieceSize(1, 7);
  for (int round = 0; round < 5000; ++round) {
    const std::string bytes = randomTuneBytes(engine);
    PieceByPieceFile file(bytes, pieceSize(engine));
    TuneTextReading inPieces;
    ASSERT_EQ(loaded(file, &inPieces), normaliseTuneText(decode(bytes)))
        << "round " << round;
    TuneTextReading atOnce;
    decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), &atOnce);
    // The offset counts from the start of the file: a NUL at index 1 of a piece that began at
    // offset 10 must be reported as 11, just as when all bytes come at once.
    ASSERT_EQ(inPieces.nulAt, atOnce.nulAt) << "round " << round;
    ASSERT_EQ(inPieces.mark, atOnce.mark) << "round " << round;
    ASSERT_EQ(inPieces.size, atOnce.size) << "round " << round;
  }
}

// The streamed reading hands on, in pieces, the text the load gives, with
// the same account of how it read it, and fails where the load fails.
TEST(StreamTuneTextTest, GivesTheTextOfTheLoadInPieces) {
  std::mt19937 engine(11);
  std::uniform_int_distribution<size_t> pieceSize(1, 7);
  for (int round = 0; round < 5000; ++round) {
    const std::string bytes = randomTuneBytes(engine);
    PieceByPieceFile file(bytes, pieceSize(engine));
    Text streamed;
    // Starts as true so that the check for false below proves the call sets it.
    bool stopped = true;
    TuneTextReading reading;
    const DeviceStatus status = streamTuneText(
        file,
        [&](TextView piece) {
          streamed += piece;
          return true;
        },
        stopped, &reading);
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(file.closed);
    // The first file is read and closed, so the load needs its own. Its larger pieces also cut the
    // bytes in other places than the streamed reading did.
    PieceByPieceFile again(bytes, 64);
    TuneTextReading loadedReading;
    ASSERT_EQ(streamed, loaded(again, &loadedReading)) << "round " << round;
    ASSERT_EQ(reading.nulAt, loadedReading.nulAt) << "round " << round;
    ASSERT_EQ(reading.mark, loadedReading.mark) << "round " << round;
    ASSERT_EQ(reading.size, loadedReading.size) << "round " << round;
    ASSERT_EQ(reading.head, loadedReading.head) << "round " << round;
  }
}

TEST(StreamTuneTextTest, StopsWhenAskedAndFailsOnAReadError) {
  std::string many;
  while (many.size() < (size_t{1} << 20)) many += "4C2 8#D ";
  PieceByPieceFile file(many, 65536);
  bool stopped = false;
  size_t pieces = 0;
  // Each chunk read here hands on one piece, and the third answer is false. Stopping is no
  // failure, so the status is still ok.
  EXPECT_TRUE(streamTuneText(
                  file, [&](TextView) { return ++pieces < 3; }, stopped)
                  .ok());
  EXPECT_TRUE(stopped);
  // Exactly 3 shows that `take` is not called again after it said no, not even for the unit still
  // held back.
  EXPECT_EQ(pieces, 3U);
  EXPECT_TRUE(file.closed);

  // `stopped` is still true from the first half, and the call resets it. On a read error the
  // stream returns before finish(), so pieces already handed on stay with the caller but the unit
  // held back is never given.
  PieceByPieceFile failing("4C2 8D2 16-", 2);
  failing.failFrom = 7;
  const DeviceStatus status = streamTuneText(
      failing, [](TextView) { return true; }, stopped);
  EXPECT_EQ(status.kind(), DeviceFailure::kFailed);
  EXPECT_EQ(status.reason(), "Input/output error");
  EXPECT_TRUE(failing.closed);
}

// What the reading drops, said in one line; a text read whole says nothing.
TEST(DescribeDroppedTextTest, NamesTheMarkAndWhereANulEndsTheText) {
  // The literal is split after \xFE because a hex escape has no fixed length and would take in the
  // 4. In "\08" the octal escape ends before the 8, so that is a NUL and then the digit.
  const std::string ascii16Le = "\xFF\xFE"s + "4\0C\0 \08\0D\0"s;
  // The byte named is the NUL's offset plus one, the count of bytes read with the NUL included. In
  // "4C2\0" and "8D2" it stands at offset 3, giving byte 4 of 7. For UTF-16 the offset is that of
  // the unit's high byte: the mark, "4" and a NUL unit fill offsets 0 to 5, giving byte 6 of 8. A
  // NUL in the last place leaves nothing out, so nothing is said.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"TEMPO=120 4C2 8D2"s, std::nullopt},
      {"\xEF\xBB\xBF"
       "4C2 8D2"s,
       std::nullopt},
      {ascii16Le, std::nullopt},
      {"4C2 8D2\0"s, std::nullopt},  // the NUL is the last byte
      {"\xFE\xFF"s,
       "UTF-16 big-endian by its byte-order mark, read as single-byte text"},
      {"4C2\0"
       "8D2"s,
       "a NUL ends the text at byte 4 of 7"},
      // A NUL among the further bytes of a UTF-8 character.
      {"\xEF\xBB\xBF"
       "4C\xC3\0"
       "8D"s,
       "a NUL ends the text at byte 7 of 9"},
      {"\xFF\xFE"
       "4\0\0\0"
       "8\0"s,
       "a NUL ends the text at byte 6 of 8"},
      {"\xFE\xFF\0"
       "4\0C\0 \0"
       "8\0D"s,
       "UTF-16 big-endian by its byte-order mark, read as single-byte text: a "
       "NUL ends the text at byte 3 of 12"},
      {"\0\0\xFE\xFF\0\0\0"
       "4\0\0\0C"s,
       "UTF-32 big-endian by its byte-order mark, read as single-byte text: a "
       "NUL ends the text at byte 5 of 12"},
      {"\xFF\xFE\0\0"
       "4\0\0\0C\0\0\0"s,
       "UTF-32 little-endian by its byte-order mark, read as UTF-16 "
       "little-endian: a NUL ends the text at byte 4 of 12"},
      {"4\0C\0"
       "2\0"s,
       "UTF-16 little-endian without a byte-order mark, read as single-byte "
       "text: a NUL ends the text at byte 2 of 6"},
      {"\0"
       "4\0C\0"
       "2"s,
       "UTF-16 big-endian without a byte-order mark, read as single-byte "
       "text: a NUL ends the text at byte 1 of 6"},
  };
  for (const auto& [bytes, line] : cases) {
    TuneTextReading reading;
    decodeTuneBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), &reading);
    // PrintToString() escapes the bytes, which keeps marks and NULs readable in the failure
    // message.
    EXPECT_EQ(describeDroppedText(reading), line)
        << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace warblet

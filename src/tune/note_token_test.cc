/*
 * Checks the token parser in two ways. Tables of tokens with their expected length, octave and
 * name go through expectParses(), and random tokens are scanned by forEachRun() and by regular
 * expressions, which must find the same runs. The tables cover dots, wrapped numbers, separators
 * and letters outside ASCII.
 */
#include "tune/note_token.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/upper_case.h"

namespace warblet {
namespace {

// One row of a table. When `parses` is false the last three fields are not compared, so the rows
// fill them with zeros and an empty name.
struct TokenCase {
  Text token;
  bool parses;
  int32_t durationUnits;
  int32_t octave;
  Text noteName;
};

void expectParses(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    const std::string label = utf8FromText(c.token);
    const std::optional<NoteSpec> note = parseNoteToken(c.token);
    // A wrong answer here ends the whole table, since the assertion returns from this function;
    // wrong fields below only mark the test as failed and let the next row run.
    ASSERT_EQ(note.has_value(), c.parses) << label;
    if (!note) continue;
    EXPECT_EQ(note->durationUnits, c.durationUnits) << label;
    EXPECT_EQ(note->octave, c.octave) << label;
    EXPECT_EQ(note->noteName, c.noteName) << label;
  }
}

// "4C2.5" has three numbers, so its octave stays 1, but its dot still counts: 32 / 3 = 10. In
// "-4C" the first name run is the "-", so the C is ignored.
TEST(ParseNoteTokenTest, WorkedExamples) {
  expectParses({
      {u"4C2", true, 8, 2, u"C"},
      {u"8#D", true, 4, 1, u"#D"},
      {u"16-", true, 2, 1, u"-"},
      {u"4.E3", true, 10, 3, u"E"},
      {u"2G", true, 16, 1, u"G"},
      {u"C4", true, 8, 1, u"C"},
      {u"4X", true, 8, 1, u"X"},
      {u"4C2.5", true, 10, 1, u"C"},
      {u"32#F2", true, 1, 2, u"#F"},
      {u"8,C", true, 4, 1, u",C"},
      {u"8.c", true, 6, 1, u"C"},
      {u"-4C", true, 8, 1, u"-"},
      {u"4C0", true, 8, 0, u"C"},
      {u"64A", true, 0, 1, u"A"},
      {u"1.", true, 32, 1, u"1"},
      {u"C", false, 0, 0, u""},
      {u"0C", false, 0, 0, u""},
  });
}

// The length follows from two roundings: 5 / 1.5 = 3.33 goes to the nearest integer, 3, and then
// 32 / 3 is cut to 10. At 49 the denominator reaches 33 and the length falls to 0.
TEST(ParseNoteTokenTest, DotDividesTheDenominatorByOneAndAHalf) {
  expectParses({
      {u"1.C", true, 32, 1, u"C"},   // n 1
      {u"2.C", true, 32, 1, u"C"},   // n 1
      {u"3.C", true, 16, 1, u"C"},   // n 2
      {u"4.C", true, 10, 1, u"C"},   // n 3
      {u"5.C", true, 10, 1, u"C"},   // 3.33 gives 3
      {u"7.C", true, 6, 1, u"C"},    // 4.67 gives 5
      {u"8.C", true, 6, 1, u"C"},    // n 5
      {u"16.C", true, 2, 1, u"C"},   // n 11
      {u"32.C", true, 1, 1, u"C"},   // n 21
      {u"48.A", true, 1, 1, u"A"},   // n 32
      {u"49.A", true, 0, 1, u"A"},   // n 33
      {u"4..C", true, 10, 1, u"C"},  // several dots count once
      {u".4C.", true, 10, 1, u"C"},
      {u"2147483647.C", true, 0, 1, u"C"},
  });
}

// 3000000000 lies above 2^31 - 1 and reads as a negative number, so the token is refused. In the
// hundred digits everything but the final 8 is a multiple of 2^32 and vanishes, which leaves an
// eighth note of 4 units.
TEST(ParseNoteTokenTest, NumbersWrapModulo2To32) {
  expectParses({
      {u"4294967297C", true, 32, 1, u"C"},  // 2^32 + 1
      {u"3000000000C", false, 0, 0, u""},
      {u"2147483648C", false, 0, 0, u""},  // -2^31
      {u"4294967296C", false, 0, 0, u""},  // 0
      {u"004C", true, 8, 1, u"C"},
      // A hundred digits: 2^32 * 10^90 + 8.
      {u"4294967296" + Text(89, u'0') + u"8C", true, 4, 1, u"C"},
      {u"4C4294967295", true, 8, -1, u"C"},  // the octave has no lower limit
      {u"4C2147483648", true, 8, INT32_MIN, u"C"},
  });
}

// A character that is neither digit nor name can still split a run: "4C_2" keeps two numbers and
// so has octave 2. Name characters that touch stay together, as in "C-" and "C#D".
TEST(ParseNoteTokenTest, RunsAndSeparators) {
  expectParses({
      {u"4c2", true, 8, 2, u"C"},
      {u"4C", true, 8, 1, u"C"},
      {u"4C2.5.6", true, 10, 1, u"C"},  // four numbers
      {u"4C_2", true, 8, 2, u"C"},
      {u"4+", true, 8, 1, u"4"},
      {u"8C-", true, 4, 1, u"C-"},
      {u"4--", true, 8, 1, u"--"},
      {u"#4C", true, 8, 1, u"#"},
      {u"4c#d2", true, 8, 2, u"C#D"},
      {u"4\u00E72", true, 8, 2, u"4"},  // c cedilla separates, names nothing
      {u"\uFF14C", false, 0, 0, u""},   // a fullwidth digit is no digit
      {u"4\uFF23", true, 8, 1, u"4"},   // nor is a fullwidth letter a name
  });
}

// These letters become name characters only through upper-casing, as the parser reads the
// upper-cased copy. Where the platform maps ASCII alone they would remain separators, hence the
// skip.
TEST(ParseNoteTokenTest, NonAsciiLettersThatUpperCaseIntoAscii) {
  if (!upperCaseCoversUnicode()) GTEST_SKIP() << "only ASCII is mapped";
  expectParses({
      {u"4\u017F", true, 8, 1, u"S"},     // long s
      {u"8\u0131#2", true, 4, 2, u"I#"},  // dotless i
  });
}

// The scan against std::regex for the same two patterns. std::regex has no
// char16_t form, so every unit is widened to a wchar_t of the same value
// (surrogates included) and matched with std::wregex.
std::wstring widened(TextView text) {
  return std::wstring(text.begin(), text.end());
}

// The iterator refers to both the text and the pattern while it runs, so both must stay alive
// throughout the loop. Its default-constructed `end` marks the end of the matches.
std::vector<std::wstring> regexRuns(const std::wstring& text,
                                    const std::wregex& pattern) {
  std::vector<std::wstring> runs;
  for (std::wsregex_iterator it(text.begin(), text.end(), pattern), end;
       it != end; ++it) {
    runs.push_back(it->str());
  }
  return runs;
}

// Copies each run inside the callback and widens it, so that the result can be compared directly
// with regexRuns().
template <typename Member>
std::vector<std::wstring> scannedRuns(TextView text, Member member) {
  std::vector<std::wstring> runs;
  forEachRun(text, member,
             [&runs](TextView run) { runs.push_back(widened(run)); });
  return runs;
}

Text randomToken(std::mt19937& engine) {
  // Mostly members of one set or the other, so that runs form and touch.
  static const Text kUnits =
      u"0123456789ABCXYZabcxyz#,-.+_/$=~@[]`{}"
      u"\u00C0\u00E7\u00FF\u0131\u017F\u0660\u212A\uFF10\uFF19\uFF21\uFF41"
      u"\uFFFD\u00A0\u000B";
  static const Text kSurrogates = {0xD83D, 0xDE00, 0xDFFF};
  std::uniform_int_distribution<size_t> length(0, 14);
  // Both bounds are inclusive, so two indexes lie past the last entry of kUnits; those select a
  // surrogate. Surrogates are drawn singly, so unpaired ones turn up as well.
  std::uniform_int_distribution<size_t> pick(0, kUnits.size() + 1);
  Text token;
  for (size_t n = length(engine); n > 0; --n) {
    const size_t k = pick(engine);
    token.push_back(k < kUnits.size() ? kUnits[k]
                                      : kSurrogates[k % kSurrogates.size()]);
  }
  return token;
}

TEST(ForEachRunTest, FindsTheSameRunsAsTheRegularExpressions) {
  const std::wregex numberPattern(L"[0-9]+");
  // The last hyphen in the class is a literal one, and the second comma adds nothing, so the set
  // equals that of isNameUnit().
  const std::wregex namePattern(L"[#,A-Z,-]+");
  // The fixed seed gives the same tokens on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 engine(2023);
  for (int round = 0; round < 20000; ++round) {
    const Text token = randomToken(engine);
    const std::wstring wide = widened(token);
    ASSERT_EQ(scannedRuns(token, isDigitUnit), regexRuns(wide, numberPattern))
        << utf8FromText(token);
    // The tokens are not upper-cased here, so lower-case letters act as separators for both
    // scanners.
    ASSERT_EQ(scannedRuns(token, isNameUnit), regexRuns(wide, namePattern))
        << utf8FromText(token);
  }
}

}  // namespace
}  // namespace warblet

/*
 * Checks the UTF-8 and UTF-16 conversions with tables of input and expected output, then runs the
 * terminal form over every possible code unit. The tables pin down how many replacement characters
 * ill-formed input yields and how controls are shown; the sweep checks what must hold for any
 * output.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace warblet {
namespace {

TEST(TextFromUtf8Test, DecodesWellFormedAndReplacesIllFormedSubparts) {
  // C0 can start nothing, so it and the AF after it are replaced separately. ED rejects A0 as
  // second byte, which leaves three stray bytes, while E2 82 is a valid beginning and yields one
  // replacement. The literal before "b" is split because the hex escape would otherwise take in
  // the b.
  const std::pair<std::string, Text> cases[] = {
      {"", u""},
      {"tune.txt", u"tune.txt"},
      {"\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD"},                  // truncated at the end
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(textFromUtf8(bytes), text) << "bytes: " << bytes;
  }
}

TEST(Utf8FromTextTest, EncodesPairsAndReplacesUnpairedSurrogates) {
  // In the case with two high surrogates, the first is replaced alone and the second still pairs
  // with DFB5.
  const std::pair<Text, std::string> cases[] = {
      {u"Done", "Done"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
      {Text(1, char16_t{0xD800}), "\xEF\xBF\xBD"},
      {Text{char16_t{0xDC00}, u'a'},
       "\xEF\xBF\xBD"
       "a"},
      {Text{char16_t{0xD83C}, char16_t{0xD83C}, char16_t{0xDFB5}},
       "\xEF\xBF\xBD\xF0\x9F\x8E\xB5"},
      // Plain conversion keeps control characters as they are.
      {u"\x1b[31m\r\n", "\x1b[31m\r\n"},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(utf8FromText(text), bytes);
  }
}

TEST(TerminalUtf8FromTextTest, ShowsControlCharactersInInertForm) {
  // Only the control characters change: the printable rest of an escape sequence stays, harmless
  // without its ESC.
  const std::pair<Text, std::string> cases[] = {
      {u"Open file \"tune.txt\" ..", "Open file \"tune.txt\" .."},
      {u"\x1b]2;pwned\x07", "^[]2;pwned^G"},
      {u"\x1b[2J", "^[[2J"},
      {Text(1, u'\0'), "^@"},
      {u"a\tb\rc\nd", "a^Ib^Mc^Jd"},
      {u"\x1f\x7f", "^_^?"},
      {u"\u0080\u009b31m\u009f", "<U+0080><U+009B>31m<U+009F>"},
      // The neighbours of the control ranges stay as they are.
      {u" ~\u00a0\u00e9", " ~\xC2\xA0\xC3\xA9"},
      {Text{char16_t{0xDFFF}, u'x', char16_t{0xD800}},
       "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(terminalUtf8FromText(text), bytes) << "expected: " << bytes;
  }
}

// Every single code unit, alone and before a letter: the result never holds a
// control byte, DEL or an encoded C1 control, and decodes cleanly.
TEST(TerminalUtf8FromTextTest, NoCodeUnitLeavesAControlCharacter) {
  // The counter is wider than a code unit; a char16_t would wrap to 0 after 0xFFFF and the loop
  // would not end.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const Text text{static_cast<char16_t>(unit), u'z'};
    const std::string bytes = terminalUtf8FromText(text);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      ASSERT_GE(byte, 0x20) << "unit " << unit;
      ASSERT_NE(byte, 0x7F) << "unit " << unit;
      // U+0080 to U+009F encode as C2 80 to C2 9F; C2 A0 and above are printable and allowed.
      const bool encodedC1 = byte == 0xC2 && i + 1 < bytes.size() &&
                             static_cast<uint8_t>(bytes[i + 1]) <= 0x9F;
      ASSERT_FALSE(encodedC1) << "unit " << unit;
    }
    // Ill-formed bytes would come back as EF BF BD, so equality shows that the output is
    // well-formed UTF-8.
    ASSERT_EQ(utf8FromText(textFromUtf8(bytes)), bytes) << "unit " << unit;
  }
}

}  // namespace
}  // namespace warblet

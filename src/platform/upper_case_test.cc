/*
 * Checks the upper-casing of single units over all of ASCII, all surrogates and chosen Unicode
 * cases, and then of a whole text. Only the Unicode cases depend on the system's character data.
 */
#include "platform/upper_case.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace warblet {
namespace {

TEST(UpperCaseUnitTest, AsciiMapsOnlyLowerCaseLetters) {
  for (char16_t unit = 0; unit < 0x80; ++unit) {
    const char16_t expected =
        unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    EXPECT_EQ(upperCaseUnit(unit), expected) << "unit " << int(unit);
  }
}

TEST(UpperCaseUnitTest, SurrogatesStayAsTheyAre) {
  for (uint32_t unit = 0xD800; unit <= 0xDFFF; ++unit) {
    ASSERT_EQ(upperCaseUnit(static_cast<char16_t>(unit)), unit);
  }
}

TEST(UpperCaseUnitTest, FollowsTheSimpleUnicodeMapping) {
  // Without the mapping, units outside ASCII come back unchanged, and rows such as 00E9 to 00C9
  // would fail.
  if (!upperCaseCoversUnicode()) {
    GTEST_SKIP() << "no C.UTF-8 locale: only ASCII is mapped";
  }
  struct Case {
    char16_t unit;
    char16_t upper;
    const char* what;
  };
  // Rows with two equal values check that a unit is left alone; 0131 and 017F check that a unit
  // outside ASCII may map into it.
  const Case cases[] = {
      {0x00E9, 0x00C9, "e acute"},
      {0x00FF, 0x0178, "y diaeresis leaves Latin-1"},
      {0x00B5, 0x039C, "micro sign becomes capital mu"},
      {0x00DF, 0x00DF, "sharp s has no single upper case"},
      {0x0149, 0x0149, "n preceded by apostrophe would grow"},
      {0x0131, u'I', "dotless i becomes ASCII I"},
      {0x017F, u'S', "long s becomes ASCII S"},
      {0x01C6, 0x01C4, "dz digraph"},
      {0x01C5, 0x01C4, "title-case digraph"},
      {0x03C2, 0x03A3, "final sigma"},
      {0x0250, 0x2C6F, "turned a"},
      {0xFF41, 0xFF21, "fullwidth a"},
      {0x00C9, 0x00C9, "already upper case"},
      {0x4E2D, 0x4E2D, "no case"},
      {0xFFFD, 0xFFFD, "replacement character"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperCaseUnit(c.unit), c.upper) << c.what;
  }
}

TEST(UpperCasedTest, MapsEveryUnitAndKeepsTheLength) {
  // D83D DE00 is one character as a pair; both halves must pass through unchanged and in place.
  const Text text = {u'4', u'c', u'2', 0xD83D, 0xDE00, u'#', u'f', u'.'};
  const Text expected = {u'4', u'C', u'2', 0xD83D, 0xDE00, u'#', u'F', u'.'};
  EXPECT_EQ(upperCased(text), expected);
  EXPECT_EQ(upperCased(u""), u"");
}

}  // namespace
}  // namespace warblet

#include "platform/upper_case_mapping.h"

#include <gtest/gtest.h>

namespace warblet {
namespace {

// The letters where the system's mappings part ways (CharUpperW and plain
// LCMapStringEx leave the first five alone), as the C library maps them on
// Linux; and ASCII exactly as the notation needs it.
TEST(WindowsUpperCaseTest, SimpleUnicodeMappingLikeTheCLibrary) {
  ASSERT_TRUE(unicodeUpperCaseAvailable());
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x00B5, 0x039C},  // micro sign -> Greek capital mu
      {0x0131, 0x0049},  // dotless i -> I
      {0x017F, 0x0053},  // long s -> S
      {0x01C5, 0x01C4},  // Dz with caron (title case) -> DZ
      {0x03C2, 0x03A3},  // final sigma -> capital sigma
      {0x00E9, 0x00C9},  // e acute
      {0x00FF, 0x0178},  // y diaeresis
      {0x00DF, 0x00DF},  // sharp s has no one-unit upper case
      {0x0430, 0x0410},  // Cyrillic a
      {0xFF41, 0xFF21},  // fullwidth a
      {0x00C9, 0x00C9},  // already upper
      {0x2167, 0x2167},  // Roman numeral eight, already upper
  };
  for (const auto& [unit, upper] : cases) {
    EXPECT_EQ(unicodeUpperCase(unit), upper) << std::hex << unit;
  }
  for (uint32_t unit = 0; unit < 0x80; ++unit) {
    const uint32_t expected = unit >= 'a' && unit <= 'z' ? unit - 0x20 : unit;
    EXPECT_EQ(unicodeUpperCase(unit), expected) << unit;
  }
  EXPECT_EQ(unicodeUpperCase(0x1F600), 0x1F600U);
}

}  // namespace
}  // namespace warblet

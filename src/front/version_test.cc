/*
 * Checks the version record both through versionField() and as raw bytes, since the lookup depends
 * on how the fields are laid out.
 */
#include "front/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "front/player.h"

namespace warblet {
namespace {

TEST(VersionRecordTest, HoldsEveryFieldWithItsValue) {
  const struct {
    const char* key;
    std::string value;
  } fields[] = {
      {"FileVersion", WARBLET_VERSION},
      {"ProductVersion", WARBLET_VERSION},
      {"ProductName", "Warblet"},
      {"FileDescription", "Warblet"},
      {"CompanyName", "Ferrovane"},
      {"LegalCopyright", "Ferrovane"},
      // The record names the same address as the banner line.
      {"WebSite", kMakerWebAddress},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(versionField(field.key), field.value) << field.key;
  }
  EXPECT_EQ(std::string(WARBLET_VERSION), WARBLET_PROJECT_VERSION);
}

// project()'s version in the form a Windows version record holds: four
// numbers of 16 bits each (FILEVERSION a,b,c,d), joined by dots.
TEST(VersionRecordTest, TheVersionIsFourNumbersOfSixteenBits) {
  const std::string version = WARBLET_PROJECT_VERSION;
  int numbers = 0;
  size_t start = 0;
  while (start <= version.size()) {
    const size_t end = std::min(version.find('.', start), version.size());
    const std::string number = version.substr(start, end - start);
    ASSERT_FALSE(number.empty()) << version;
    // Must precede std::stoul(), which throws on text without digits and would accept a sign or
    // leading spaces.
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos)
        << version;
    EXPECT_LE(std::stoul(number), 0xFFFFUL) << version;
    ++numbers;
    start = end + 1;
  }
  EXPECT_EQ(numbers, 4) << version;
}

// Tries the end of a key, its beginning, no key at all, and a key that runs on into the value.
TEST(VersionRecordTest, MatchesWholeKeysOnly) {
  EXPECT_EQ(versionField("Version"), "");
  EXPECT_EQ(versionField("File"), "");
  EXPECT_EQ(versionField(""), "");
  EXPECT_EQ(versionField("FileVersion=1"), "");
}

TEST(VersionRecordTest, FieldsAreSeparatedByOneNulWithNoneAtTheEnd) {
  const std::string_view record = versionRecord();
  ASSERT_FALSE(record.empty());
  EXPECT_NE(record.back(), '\0');
  // The length is given because a plain literal would end at its first NUL, leaving an empty
  // string to search for.
  EXPECT_EQ(record.find(std::string_view("\0\0", 2)), std::string_view::npos);
  EXPECT_EQ(record.substr(0, 12), "FileVersion=");
}

}  // namespace
}  // namespace warblet

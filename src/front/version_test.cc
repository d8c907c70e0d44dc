#include "front/version.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(std::string(WARBLET_VERSION), "1.0.0.18");
}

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
  EXPECT_EQ(record.find(std::string_view("\0\0", 2)), std::string_view::npos);
  EXPECT_EQ(record.substr(0, 12), "FileVersion=");
}

}  // namespace
}  // namespace warblet

/*
 * Walks one six-byte tune through its whole life: reads that cross the end, a repeated close, and
 * a read after it. The helper folds a failed read into nullopt, which keeps it distinct from the
 * empty string of a read at the end.
 */
#include "platform/memory_tune_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace warblet {
namespace {

// The bytes of one read; nothing when it failed.
std::optional<std::string> readSome(TuneFile& file, size_t size) {
  std::string out(size, '\0');
  const DeviceResult<size_t> got =
      file.read(reinterpret_cast<uint8_t*>(out.data()), size);
  if (!got) return std::nullopt;
  out.resize(*got);
  return out;
}

TEST(MemoryTuneFileTest, ReadsLikeAFileAndKeepsItsLength) {
  MemoryTuneFile file("4C2 8D");
  EXPECT_EQ(file.length(), 6);
  EXPECT_EQ(readSome(file, 4), "4C2 ");
  // Two bytes remain after the first four, so this request for four is cut to 2.
  EXPECT_EQ(readSome(file, 4), "8D");
  EXPECT_EQ(readSome(file, 4), "");
  file.close();
  file.close();
  EXPECT_EQ(file.length(), 6);
  EXPECT_EQ(readSome(file, 1), std::nullopt);
  uint8_t byte = 0;
  EXPECT_EQ(file.read(&byte, 1).status().kind(), DeviceFailure::kClosed);
}

}  // namespace
}  // namespace warblet

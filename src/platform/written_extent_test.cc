#include "platform/written_extent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace warblet {
namespace {

TEST(WrittenExtentTest, OnlyRises) {
  WrittenExtent extent;
  EXPECT_EQ(extent.written(), 0u);
  extent.publish(100);
  extent.publish(40);
  EXPECT_EQ(extent.written(), 100u);
  EXPECT_EQ(extent.waitFor(50, std::chrono::milliseconds(0)), 100u);
  EXPECT_EQ(extent.waitFor(101, std::chrono::milliseconds(1)), 100u);
}

// A reader that waits sees every byte below the count it was woken with,
// as the writer left it (a race here is what ThreadSanitizer reports).
TEST(WrittenExtentTest, ReaderSeesWhatIsPublished) {
  constexpr size_t kBytes = 1 << 16;
  constexpr size_t kStep = 1 << 10;
  std::vector<unsigned char> buffer(kBytes, 0);
  WrittenExtent extent;
  std::thread writer([&] {
    for (size_t at = 0; at < kBytes; at += kStep) {
      for (size_t i = at; i < at + kStep; ++i) {
        buffer[i] = static_cast<unsigned char>(i % 251 + 1);
      }
      extent.publish(at + kStep);
    }
  });
  size_t checked = 0;
  bool allRight = true;
  while (checked < kBytes) {
    const size_t ready = extent.waitFor(checked + 1, std::chrono::seconds(10));
    ASSERT_GT(ready, checked) << "the writer stalled";
    for (; checked < ready; ++checked) {
      allRight = allRight && buffer[checked] == checked % 251 + 1;
    }
  }
  writer.join();
  EXPECT_TRUE(allRight);
}

}  // namespace
}  // namespace warblet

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

// A wait for a count already reached, exactly or more, returns at once
// (within a short limit, far below the bound it was given), and so does one
// woken by a publish of exactly its count.
TEST(WrittenExtentTest, AWaitForAReachedCountReturnsAtOnce) {
  constexpr auto kAtOnce = std::chrono::milliseconds(200);
  constexpr auto kLongBound = std::chrono::seconds(10);
  WrittenExtent extent;
  extent.publish(100);
  for (size_t bytes : {size_t{0}, size_t{99}, size_t{100}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(extent.waitFor(bytes, kLongBound), 100u) << bytes;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << bytes;
  }
  const auto start = std::chrono::steady_clock::now();
  waitUntilWhole(&extent, 100);
  waitUntilWhole(nullptr, 100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);

#if !defined(__EMSCRIPTEN__)  // the web build has no threads
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    extent.publish(200);
  });
  const auto woken = std::chrono::steady_clock::now();
  EXPECT_EQ(extent.waitFor(200, kLongBound), 200u);
  EXPECT_LT(std::chrono::steady_clock::now() - woken, kAtOnce);
  writer.join();
#endif
}

// A reader that waits sees every byte below the count it was woken with,
// as the writer left it (a race here is what ThreadSanitizer reports).
TEST(WrittenExtentTest, ReaderSeesWhatIsPublished) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the web build has no threads (see web_devices_test.cc)";
#endif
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

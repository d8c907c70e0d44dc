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

namespace warblet {
namespace {

// Without a ring every byte lies in the buffer; with one, the bytes before
// its start do, and each one after lies at its place in the ring, as many
// together as lie up to the ring's end.
TEST(WrittenExtentTest, LocatesEachByteInTheBufferOrTheRing) {
  const uint8_t buffer[8] = {};
  const uint8_t ring[10] = {};
  WrittenExtent plain;
  size_t together = 0;
  EXPECT_EQ(plain.locate(buffer, 5, together), buffer + 5);
  EXPECT_EQ(together, SIZE_MAX);

  WrittenExtent ringed;
  ringed.useRing(ring, sizeof ring, 4);
  struct Case {
    size_t offset;
    const uint8_t* at;
    size_t together;
  };
  const Case cases[] = {
      {0, buffer, 4},    {3, buffer + 3, 1},
      {4, ring, 10},     {9, ring + 5, 5},
      {13, ring + 9, 1}, {14, ring, 10},
      {37, ring + 3, 7}, {4 + 10 * 1000000, ring, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ringed.locate(buffer, c.offset, together), c.at) << c.offset;
    EXPECT_EQ(together, c.together) << c.offset;
  }
}

// The reader's view: a copy across the ring's end takes both parts, and
// lets go of what it took; bytes before the ring's start, or a buffer
// without a ring, are copied from the buffer.
TEST(WrittenExtentTest, CopiesAcrossTheRingsEndAndLetsTheBytesGo) {
  uint8_t ring[6];
  for (uint8_t i = 0; i < 6; ++i) ring[i] = static_cast<uint8_t>(10 + i);
  const uint8_t buffer[2] = {1, 2};
  WrittenExtent written;
  written.useRing(ring, sizeof ring, sizeof buffer);
  written.publish(100);
  uint8_t out[7] = {};
  copySamples(&written, buffer, 6, 5, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5),
            (std::vector<uint8_t>{14, 15, 10, 11, 12}));
  EXPECT_EQ(written.letGoOf(), 11u);
  copySamples(&written, buffer, 1, 3, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3),
            (std::vector<uint8_t>{2, 10, 11}));
  size_t count = 5;
  EXPECT_EQ(samplesAt(&written, buffer, 6, count), ring + 4);
  EXPECT_EQ(count, 2u);

  const uint8_t whole[4] = {7, 8, 9, 6};
  copySamples(nullptr, whole, 2, 2, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{9, 6}));
  count = 3;
  EXPECT_EQ(samplesAt(nullptr, whole, 1, count), whole + 1);
  EXPECT_EQ(count, 3u);
}

// The writer's wait for room: met by a letGo of enough, not by less, and
// ended for good by endWaits().
TEST(WrittenExtentTest, AWriterWaitsForWhatTheReaderLetsGo) {
  WrittenExtent written;
  EXPECT_FALSE(written.waitForLetGo(10, std::chrono::milliseconds(1)));
  written.letGo(9);
  written.letGo(3);
  EXPECT_EQ(written.letGoOf(), 9u);
  EXPECT_FALSE(written.waitForLetGo(10, std::chrono::milliseconds(1)));
  written.letGo(10);
  EXPECT_TRUE(written.waitForLetGo(10, std::chrono::milliseconds(0)));
  written.endWaits();
  EXPECT_FALSE(written.waitForLetGo(10, std::chrono::seconds(10)));
#if !defined(__EMSCRIPTEN__)  // the web build has no threads
  WrittenExtent ended;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ended.endWaits();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ended.waitForLetGo(1, std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  reader.join();
#endif
}

}  // namespace
}  // namespace warblet

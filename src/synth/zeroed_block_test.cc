#include "synth/zeroed_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace warblet {
namespace {

bool allZero(const ZeroedBlock& block) {
  const auto* bytes = static_cast<const uint8_t*>(block.data());
  for (size_t i = 0; i < block.size(); ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

// Heap blocks on either side of the mapping threshold and mappings of a
// page and of several huge pages: each starts zero and can be written to
// its last byte. A block released and taken again of the same size is
// zero again, even where the heap or the kernel hands back the same memory.
TEST(ZeroedBlockTest, EveryBlockStartsZeroAndIsWritableThroughout) {
  const size_t sizes[] = {1,
                          4096,
                          kMappedBlockBytes - 1,
                          kMappedBlockBytes,
                          kMappedBlockBytes + 1,
                          size_t{9} << 20};
  for (const size_t size : sizes) {
    for (int round = 0; round < 2; ++round) {
      ZeroedBlock block(size);
      ASSERT_NE(block.data(), nullptr) << size;
      EXPECT_EQ(block.size(), size);
      EXPECT_TRUE(allZero(block)) << size << " round " << round;
      std::memset(block.data(), 0xA5, size);
      EXPECT_EQ(static_cast<const uint8_t*>(block.data())[size - 1], 0xA5);
    }
  }
}

TEST(ZeroedBlockTest, EmptyBlockHoldsNothing) {
  const ZeroedBlock empty;
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0U);
  const ZeroedBlock none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0U);
}

// 2^60 bytes lie beyond any address space, so the system must refuse them;
// where size_t has 32 bits (the web build), so do 2^32 - 1.
TEST(ZeroedBlockTest, RefusedBlockThrowsBadAlloc) {
  EXPECT_THROW(
      ZeroedBlock(sizeof(size_t) == 8 ? size_t(uint64_t{1} << 60) : SIZE_MAX),
      std::bad_alloc);
  EXPECT_THROW(allocateZeroedBytes(SIZE_MAX), std::bad_alloc);
}

// Moving hands the block over and leaves the source empty; assigning
// releases what the target held (the sanitizer builds would report a leak
// or a double release).
TEST(ZeroedBlockTest, MovingHandsOverOwnership) {
  static_assert(!std::is_copy_constructible_v<ZeroedBlock>);
  static_assert(std::is_nothrow_move_assignable_v<ZeroedBlock>);
  for (const size_t size : {size_t{64}, 2 * kMappedBlockBytes}) {
    ZeroedBlock source(size);
    static_cast<uint8_t*>(source.data())[size - 1] = 7;
    void* const storage = source.data();

    ZeroedBlock moved(std::move(source));
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(moved.size(), size);
    EXPECT_EQ(source.data(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.size(), 0U);       // NOLINT(bugprone-use-after-move)

    ZeroedBlock target(size);
    target = std::move(moved);
    EXPECT_EQ(target.data(), storage);
    EXPECT_EQ(static_cast<uint8_t*>(target.data())[size - 1], 7);

    ZeroedBlock& same = target;
    target = std::move(same);
    EXPECT_EQ(target.data(), storage);
    EXPECT_EQ(target.size(), size);
  }
}

// Advice never changes what memory holds, touched or not, and ranges that
// are small, unaligned or empty are accepted as they are.
TEST(ZeroedBlockTest, HugePageAdviceKeepsTheContents) {
  std::vector<uint8_t> touched(size_t{5} << 20);
  for (size_t i = 0; i < touched.size(); ++i) {
    touched[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  adviseHugePages(touched.data() + 3, touched.size() - 5);
  adviseHugePages(touched.data() + 1, 4096);
  adviseHugePages(touched.data(), 0);
  adviseHugePages(nullptr, 0);
  size_t changed = 0;
  for (size_t i = 0; i < touched.size(); ++i) {
    changed += touched[i] != static_cast<uint8_t>(i * 7 + 1);
  }
  EXPECT_EQ(changed, 0U);

  // Fresh pages that nothing has written: they read as zero after the
  // advice, and what is written into them afterwards stays.
  const size_t bytes = size_t{5} << 20;
  auto* fresh = static_cast<uint8_t*>(mapZeroedPages(bytes));
  ASSERT_NE(fresh, nullptr);
  adviseHugePages(fresh, bytes);
  EXPECT_EQ(std::count(fresh, fresh + bytes, 0),
            static_cast<std::ptrdiff_t>(bytes));
  fresh[bytes / 2] = 9;
  adviseHugePages(fresh, bytes);
  EXPECT_EQ(fresh[bytes / 2], 9);
  EXPECT_EQ(std::count(fresh, fresh + bytes, 0),
            static_cast<std::ptrdiff_t>(bytes - 1));
  unmapZeroedPages(fresh, bytes);
}

}  // namespace
}  // namespace warblet

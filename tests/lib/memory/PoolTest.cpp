/*
 * Runs the pool functions against a simulated pool that knows which blocks are live and how large
 * they are, and that can be told to fail allocations. The fixture connects that pool to the boot
 * services for the length of one test. Each test has to give back its blocks, because TearDown
 * fails it for a live block or a bad free.
 */
#include "lib/memory/Pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/Pool.h"
#include "uefi/ModuleGlobals.h"

namespace {

class PoolTest : public testing::Test {
protected:
  sim::Pool pool;
  // Declared after pool because it is built from it; members are destroyed in reverse order, so
  // the services go first.
  sim::ScopedPoolServices services{pool};

  // Gives a block of rising values: Filled(6, 10) holds 10 to 15. The allocation is not checked,
  // so call this before arming a failure.
  void* Filled(UINTN size, UINT8 first) {
    auto* block = static_cast<UINT8*>(PoolAlloc(size));
    for (UINTN i = 0; i < size; ++i) {
      block[i] = static_cast<UINT8>(first + i);
    }
    return block;
  }
  // Calls the boot service directly, so the cleanup does not depend on PoolFree. A failed
  // assertion leaves this function but not the calling test.
  void Release(void* block) { ASSERT_EQ(ModuleBootServices->FreePool(block), EFI_SUCCESS); }
  void TearDown() override {
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.BadFrees(), 0u);
  }
};

TEST_F(PoolTest, AllocCopyCopiesAndZeroSizeCopiesNothing) {
  const UINT8 source[5] = {1, 2, 3, 4, 5};
  auto* copy = static_cast<UINT8*>(PoolAllocCopy(sizeof source, source));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, source, sizeof source), 0);
  Release(copy);

  // Size zero still gives a real block, which has to be released like any other, and the null
  // source is accepted.
  void* empty = PoolAllocCopy(0, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(pool.BlockSize(empty), 0u);
  Release(empty);
}

TEST_F(PoolTest, ReallocGrowsWithZeroTailAndFreesTheOldBlock) {
  void* old = Filled(6, 10);
  auto* grown = static_cast<UINT8*>(PoolRealloc(6, 10, old));
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(pool.IsLive(old));
  const UINT8 expected[10] = {10, 11, 12, 13, 14, 15, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(grown, expected, sizeof expected), 0);
  Release(grown);
}

TEST_F(PoolTest, ReallocShrinkKeepsTheFirstBytes) {
  auto* shrunk = static_cast<UINT8*>(PoolRealloc(10, 4, Filled(10, 1)));
  ASSERT_NE(shrunk, nullptr);
  const UINT8 expected[4] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(shrunk, expected, sizeof expected), 0);
  // The old block's pointer was not kept, so the count of one is what shows that it was freed.
  EXPECT_EQ(pool.LiveBlocks(), 1u);
  Release(shrunk);
}

TEST_F(PoolTest, ReallocOfNullGivesAZeroBlock) {
  auto* block = static_cast<UINT8*>(PoolRealloc(0, 7, nullptr));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(block[i], 0);
  }
  Release(block);
}

TEST_F(PoolTest, FailedAllocationsReturnNullAndKeepTheOldBlock) {
  void* old = Filled(6, 20);
  // The count starts here: 1 means the next allocation, although Filled has already made one.
  pool.FailNthAllocation(1);
  EXPECT_EQ(PoolRealloc(6, 12, old), nullptr);
  ASSERT_TRUE(pool.IsLive(old));
  EXPECT_EQ(static_cast<UINT8*>(old)[5], 25);

  // This failure lasts over both calls below, until the argument 0 turns it off.
  pool.FailFromNthAllocation(1);
  EXPECT_EQ(PoolAlloc(1), nullptr);
  EXPECT_EQ(PoolAllocCopy(6, old), nullptr);
  pool.FailFromNthAllocation(0);
  Release(old);
}

TEST_F(PoolTest, GrowKeepsTheOldBytesWithoutZeroFillAndFreesTheOldBlock) {
  void* old = Filled(6, 30);
  auto* grown = static_cast<UINT8*>(PoolGrow(6, 64, old));
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(pool.IsLive(old));
  EXPECT_EQ(pool.BlockSize(grown), 64u);
  // Only the six old bytes are compared, since PoolGrow promises nothing about the contents of
  // bytes 6 to 63.
  const UINT8 expected[6] = {30, 31, 32, 33, 34, 35};
  EXPECT_EQ(std::memcmp(grown, expected, sizeof expected), 0);
  // The old block is gone and only the grown one is left.
  EXPECT_EQ(pool.LiveBlocks(), 1u);
  Release(grown);

  void* fresh = PoolGrow(0, 8, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(pool.BlockSize(fresh), 8u);
  Release(fresh);
}

TEST_F(PoolTest, FailedGrowReturnsNullAndKeepsTheOldBlock) {
  void* old = Filled(4, 40);
  pool.FailNthAllocation(1);
  EXPECT_EQ(PoolGrow(4, 16, old), nullptr);
  ASSERT_TRUE(pool.IsLive(old));
  EXPECT_EQ(static_cast<UINT8*>(old)[3], 43);
  // After a failed grow the caller still owns the old block and has to free it.
  PoolFree(old);
  EXPECT_FALSE(pool.IsLive(old));
}

TEST_F(PoolTest, FreeReleasesABlockAndIgnoresNull) {
  void* block = PoolAlloc(3);
  ASSERT_NE(block, nullptr);
  PoolFree(block);
  EXPECT_FALSE(pool.IsLive(block));
  // A null block makes no service call: a FreePool(null) would count as a
  // bad free in the simulated pool.
  PoolFree(nullptr);
  EXPECT_EQ(pool.BadFrees(), 0u);
}

} // namespace

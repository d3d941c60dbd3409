/*
 * Allocates and frees pool blocks through a boot services table, then checks which arguments it
 * refuses.
 */
#include "host/HeapBootServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HeapBootServices, AllocatesAndFreesHeapBlocks) {
  EFI_BOOT_SERVICES* services = host::HeapBootServices();
  ASSERT_EQ(services, host::HeapBootServices());
  void* block = nullptr;
  ASSERT_EQ(services->AllocatePool(EfiBootServicesData, 32, &block), EFI_SUCCESS);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, 32);
  EXPECT_EQ(services->FreePool(block), EFI_SUCCESS);

  // A request for zero bytes still yields a non-null pointer, which has to be freed like any other
  // block.
  void* empty = nullptr;
  ASSERT_EQ(services->AllocatePool(EfiBootServicesData, 0, &empty), EFI_SUCCESS);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(services->FreePool(empty), EFI_SUCCESS);
}

TEST(HeapBootServices, RefusesWhatTheServicesRefuse) {
  EFI_BOOT_SERVICES* services = host::HeapBootServices();
  void* block = nullptr;
  EXPECT_EQ(services->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(services->AllocatePool(EfiMaxMemoryType, 8, &block), EFI_INVALID_PARAMETER);
  // A refused request leaves the caller's pointer as it was.
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(services->FreePool(nullptr), EFI_INVALID_PARAMETER);
  // RaiseTPL is null here, so code run on this table must not call it.
  EXPECT_EQ(services->RaiseTPL, nullptr);
}

} // namespace

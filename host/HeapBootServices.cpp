/*
 * Fills a boot services table with two pool functions over malloc and free, and hands the same
 * table to every caller.
 */
#include "host/HeapBootServices.h"

#include <cstdlib>

namespace host {

namespace {

EFI_STATUS EFIAPI HeapAllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** block) {
  if (block == nullptr || type >= EfiMaxMemoryType) {
    return EFI_INVALID_PARAMETER;
  }
  // malloc(0) may return null, which the next test would report as out of resources.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *block = memory;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HeapFreePool(void* block) {
  if (block == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(block);
  return EFI_SUCCESS;
}

} // namespace

EFI_BOOT_SERVICES* HeapBootServices() {
  // Built once, on the first call, even when several threads arrive together.
  static EFI_BOOT_SERVICES table = [] {
    EFI_BOOT_SERVICES services{};
    services.AllocatePool = HeapAllocatePool;
    services.FreePool = HeapFreePool;
    return services;
  }();
  return &table;
}

} // namespace host

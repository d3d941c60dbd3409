#include "api/HostBootServices.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "driver/ModuleGlobals.h"

namespace qev {

namespace {

EFI_STATUS EFIAPI HostAllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** block) {
  if (block == nullptr || type >= EfiMaxMemoryType) {
    return EFI_INVALID_PARAMETER;
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *block = memory;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostFreePool(void* block) {
  if (block == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(block);
  return EFI_SUCCESS;
}

// Every other service is null; nothing in the library calls one.
EFI_BOOT_SERVICES* HostTable() {
  static EFI_BOOT_SERVICES table = [] {
    EFI_BOOT_SERVICES services{};
    services.AllocatePool = HostAllocatePool;
    services.FreePool = HostFreePool;
    return services;
  }();
  return &table;
}

std::mutex InstallLock;

} // namespace

void UseHostBootServices() {
  // The firmware library reads ModuleBootServices as a plain pointer. It is
  // written only here, only while it is null, so no thread can be reading
  // it in the library at that moment; every other caller sees it set.
  std::atomic_ref<EFI_BOOT_SERVICES*> current(ModuleBootServices);
  if (current.load(std::memory_order_acquire) != nullptr) {
    return;
  }
  const std::lock_guard<std::mutex> hold(InstallLock);
  if (current.load(std::memory_order_relaxed) == nullptr) {
    current.store(HostTable(), std::memory_order_release);
  }
}

} // namespace qev

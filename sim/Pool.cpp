/*
 * Serves pool requests from the host heap and keeps every live block's size in a map, against
 * which frees are checked. The service functions receive no context, so they reach their pool
 * through a file-level pointer that ScopedPoolServices sets before publishing its table.
 */
#include "sim/Pool.h"

#include <cstdlib>
#include <cstring>

#include "uefi/ModuleGlobals.h"

namespace sim {

namespace {

// Fresh blocks are filled with this byte so that code relying on
// uninitialised pool content shows up in tests.
constexpr unsigned char FreshFill = 0xA5;

Pool* activePool = nullptr;

EFI_STATUS EFIAPI PoolAllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** block) {
  return activePool->Allocate(type, size, block);
}

EFI_STATUS EFIAPI PoolFreePool(void* block) {
  return activePool->Free(block);
}

} // namespace

Pool::~Pool() {
  for (auto& [block, size] : blocks_) {
    std::free(const_cast<void*>(block));
  }
}

EFI_STATUS Pool::Allocate(EFI_MEMORY_TYPE type, UINTN size, void** block) {
  if (block == nullptr || type >= EfiMaxMemoryType) {
    return EFI_INVALID_PARAMETER;
  }
  // Injected failures count too, rejected arguments do not: after 5 counted calls,
  // FailNthAllocation(2) sets failAt_ to 7, so only the seventh fails.
  ++allocations_;
  if ((failAt_ != 0 && allocations_ == failAt_) || (failFrom_ != 0 && allocations_ >= failFrom_)) {
    ++failed_;
    return EFI_OUT_OF_RESOURCES;
  }
  // malloc(0) may return null, which would look like exhaustion; the recorded size stays 0.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    ++failed_;
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(memory, FreshFill, size);
  blocks_[memory] = size;
  *block = memory;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(void* block) {
  auto found = blocks_.find(block);
  // Null and already freed pointers end here, before std::free.
  if (found == blocks_.end()) {
    ++badFrees_;
    return EFI_INVALID_PARAMETER;
  }
  blocks_.erase(found);
  std::free(block);
  return EFI_SUCCESS;
}

std::uint64_t Pool::BlockSize(const void* block) const {
  auto found = blocks_.find(block);
  // A live zero-size block also gives 0; IsLive tells them apart.
  return found == blocks_.end() ? 0 : found->second;
}

ScopedPoolServices::ScopedPoolServices(Pool& pool) : previous_(ModuleBootServices) {
  activePool = &pool;
  table_.AllocatePool = PoolAllocatePool;
  table_.FreePool = PoolFreePool;
  ModuleBootServices = &table_;
}

ScopedPoolServices::~ScopedPoolServices() {
  // table_ dies with this object, so the global must stop pointing at it.
  ModuleBootServices = previous_;
  activePool = nullptr;
}

} // namespace sim

// Host heap behind the AllocatePool and FreePool boot services, with fault
// injection and a record of live blocks so tests catch leaks and bad frees.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "uefi/Uefi.h"

namespace sim {

class Pool {
public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool();

  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, UINTN size, void** block);
  EFI_STATUS Free(void* block);

  // The n-th allocation from now (1 = the next one) fails with
  // EFI_OUT_OF_RESOURCES; 0 clears the fault.
  void FailNthAllocation(std::uint64_t n) { failAt_ = n == 0 ? 0 : allocations_ + n; }
  // Every allocation from the n-th on fails; 0 clears the fault.
  void FailFromNthAllocation(std::uint64_t n) { failFrom_ = n == 0 ? 0 : allocations_ + n; }

  std::uint64_t LiveBlocks() const { return blocks_.size(); }
  std::uint64_t Allocations() const { return allocations_; }
  std::uint64_t FailedAllocations() const { return failed_; }
  // FreePool calls with a pointer that is not a live block.
  std::uint64_t BadFrees() const { return badFrees_; }
  std::uint64_t BlockSize(const void* block) const;
  bool IsLive(const void* block) const { return blocks_.count(block) != 0; }

private:
  std::unordered_map<const void*, UINTN> blocks_;
  std::uint64_t allocations_ = 0;
  std::uint64_t failed_ = 0;
  std::uint64_t badFrees_ = 0;
  std::uint64_t failAt_ = 0;
  std::uint64_t failFrom_ = 0;
};

// Points ModuleBootServices at a boot-services table whose AllocatePool and
// FreePool use the given pool, for library code outside a full simulated
// platform (tests, tools, fuzzers). Restores the previous table when it ends.
// Only one may be active at a time.
class ScopedPoolServices {
public:
  explicit ScopedPoolServices(Pool& pool);
  ScopedPoolServices(const ScopedPoolServices&) = delete;
  ScopedPoolServices& operator=(const ScopedPoolServices&) = delete;
  ~ScopedPoolServices();

private:
  EFI_BOOT_SERVICES table_{};
  EFI_BOOT_SERVICES* previous_;
};

} // namespace sim

#include "api/HostBootServices.h"

#include <atomic>
#include <mutex>

#include "host/HeapBootServices.h"
#include "uefi/ModuleGlobals.h"

namespace qev {

namespace {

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
    current.store(host::HeapBootServices(), std::memory_order_release);
  }
}

} // namespace qev

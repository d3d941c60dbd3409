/*
 * Wraps the boot services' pool calls and turns every allocation error into null. Resizing
 * allocates a new block, copies, and frees the old one last, so a failed allocation leaves the
 * caller's block intact. ModuleBootServices must be set before any allocation.
 */
#include "lib/memory/Pool.h"

#include "lib/memory/Bytes.h"
#include "uefi/ModuleGlobals.h"

void* PoolAlloc(UINTN size) {
  void* block = nullptr;
  if (EFI_ERROR(ModuleBootServices->AllocatePool(EfiBootServicesData, size, &block))) {
    return nullptr;
  }
  return block;
}

void* PoolAllocCopy(UINTN size, const void* source) {
  void* block = PoolAlloc(size);
  if (block == nullptr) {
    return nullptr;
  }
  if (size != 0 && block != source) {
    CopyBytes(block, source, size);
  }
  return block;
}

void* PoolRealloc(UINTN oldSize, UINTN newSize, void* oldBlock) {
  void* block = PoolAlloc(newSize);
  if (block == nullptr) {
    return nullptr;
  }
  if (newSize != 0) {
    ZeroBytes(block, newSize);
  }
  if (oldBlock == nullptr) {
    return block;
  }
  // Growing from 24 to 64 bytes keeps 24 and leaves the other 40 zero; shrinking from 64 to 24
  // copies just 24.
  const UINTN keep = oldSize < newSize ? oldSize : newSize;
  if (keep != 0 && block != oldBlock) {
    CopyBytes(block, oldBlock, keep);
  }
  PoolFree(oldBlock);
  return block;
}

void* PoolGrow(UINTN oldSize, UINTN newSize, void* oldBlock) {
  void* block = PoolAlloc(newSize);
  if (block == nullptr) {
    return nullptr;
  }
  if (oldBlock == nullptr) {
    return block;
  }
  if (oldSize != 0) {
    // Copies oldSize bytes unchecked, so newSize must not be smaller.
    CopyBytes(block, oldBlock, oldSize);
  }
  PoolFree(oldBlock);
  return block;
}

void PoolFree(void* block) {
  if (block != nullptr) {
    ModuleBootServices->FreePool(block);
  }
}

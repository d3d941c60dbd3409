// Boot-services pool wrappers. Every block is EfiBootServicesData and its
// receiver releases it with PoolFree (the boot service FreePool). Null is the
// only failure signal.
#pragma once

#include "uefi/Uefi.h"

// Returns a new, uninitialised block of size bytes, or null.
void* PoolAlloc(UINTN size);

// Returns a new block holding a copy of size bytes of source, or null.
void* PoolAllocCopy(UINTN size, const void* source);

// Returns a new zero-filled block of newSize bytes holding the first
// min(oldSize, newSize) bytes of oldBlock, and frees oldBlock. On failure it
// returns null and oldBlock stays with the caller, unchanged.
void* PoolRealloc(UINTN oldSize, UINTN newSize, void* oldBlock);

// Returns a new block of newSize bytes (at least oldSize) holding the first
// oldSize bytes of oldBlock, and frees oldBlock. Unlike PoolRealloc the bytes
// beyond oldSize are not zero-filled: for a builder that grows its block
// geometrically and writes everything it later reads. On failure it returns
// null and oldBlock stays with the caller, unchanged.
void* PoolGrow(UINTN oldSize, UINTN newSize, void* oldBlock);

// Releases a block from these wrappers (or any pool block) through the boot
// service FreePool. A null block is ignored: no service call is made.
void PoolFree(void* block);

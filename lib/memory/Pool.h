// Boot-services pool wrappers. Every block is EfiBootServicesData and its
// receiver releases it with the boot service FreePool. Null is the only
// failure signal.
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

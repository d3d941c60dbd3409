// Byte fill and overlap-safe byte copy.
#pragma once

#include "uefi/Uefi.h"

// Sets length bytes at buffer to zero and returns buffer.
void* ZeroBytes(void* buffer, UINTN length);

// Copies length bytes from source to destination and returns destination.
// The ranges may overlap in either direction.
void* CopyBytes(void* destination, const void* source, UINTN length);

/*
 * Fills and copies memory in unaligned 8-byte words, then finishes the last 0 to 7 bytes singly.
 * CopyBytes compares the two addresses to choose a direction that keeps overlapping data intact.
 */
#include "lib/memory/Bytes.h"

#include "lib/memory/Unaligned.h"

void* ZeroBytes(void* buffer, UINTN length) {
  UINT8* out = static_cast<UINT8*>(buffer);
  for (UINTN words = length / 8; words != 0; --words, out += 8) {
    WriteUnaligned64(out, 0);
  }
  for (UINTN rest = length % 8; rest != 0; --rest) {
    *out++ = 0;
  }
  return buffer;
}

void* CopyBytes(void* destination, const void* source, UINTN length) {
  // Without this, length - 1 below would wrap around.
  if (length == 0) {
    return destination;
  }
  UINT8* out = static_cast<UINT8*>(destination);
  const UINT8* in = static_cast<const UINT8*>(source);
  const UINTN outAddress = reinterpret_cast<UINTN>(out);
  const UINTN inAddress = reinterpret_cast<UINTN>(in);
  // Forward unless the destination starts inside the source, above its start.
  if (inAddress >= outAddress || inAddress + (length - 1) < outAddress) {
    for (UINTN words = length / 8; words != 0; --words, out += 8, in += 8) {
      WriteUnaligned64(out, ReadUnaligned64(in));
    }
    for (UINTN rest = length % 8; rest != 0; --rest) {
      *out++ = *in++;
    }
    return destination;
  }
  // Copying 16 bytes from 100 to 108 must run from the end, or bytes 108 to 115 would be
  // overwritten before they are read.
  for (UINTN index = length; index != 0; --index) {
    out[index - 1] = in[index - 1];
  }
  return destination;
}

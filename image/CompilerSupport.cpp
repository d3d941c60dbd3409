// The routines clang calls on its own when it compiles for the x86-64
// Windows target: block fill and copy for large aggregate initialisation and
// assignment, and the stack probe for frames larger than one page. The image
// links no C runtime, so these are the only definitions of them.
//
// This file is compiled with -ffreestanding -fno-builtin, so the loops below
// stay loops and never turn back into calls to the routines they implement.

#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "uefi/Uefi.h"

extern "C" {

// Sets length bytes at buffer to the low byte of value and returns buffer.
void* memset(void* buffer, int value, UINTN length) {
  const UINT8 byte = static_cast<UINT8>(value);
  const UINT64 pattern = 0x0101010101010101ULL * byte;
  UINT8* out = static_cast<UINT8*>(buffer);
  for (UINTN words = length / 8; words != 0; --words, out += 8) {
    WriteUnaligned64(out, pattern);
  }
  for (UINTN rest = length % 8; rest != 0; --rest) {
    *out++ = byte;
  }
  return buffer;
}

// Copies length bytes and returns destination. Overlap is allowed, so memcpy
// and memmove are the same routine.
void* memcpy(void* destination, const void* source, UINTN length) {
  return CopyBytes(destination, source, length);
}

void* memmove(void* destination, const void* source, UINTN length) {
  return CopyBytes(destination, source, length);
}

// Stack probe. The caller passes the size of the frame it is about to
// allocate in RAX and subtracts it from RSP itself afterwards; the probe
// touches each page of the new frame from the top down, so that a guard page
// below the stack is hit in order and never skipped. It keeps every register
// except R10, R11 and the flags, and leaves RSP unchanged.
__attribute__((naked)) void __chkstk() {
  __asm__("leaq 8(%rsp), %r10\n\t" // RSP of the caller before its call
          "movq %rax, %r11\n\t"
          "cmpq $0x1000, %r11\n\t"
          "jb 2f\n"
          "1:\n\t"
          "subq $0x1000, %r10\n\t"
          "testq %r10, (%r10)\n\t"
          "subq $0x1000, %r11\n\t"
          "cmpq $0x1000, %r11\n\t"
          "ja 1b\n"
          "2:\n\t"
          "subq %r11, %r10\n\t"
          "testq %r10, (%r10)\n\t"
          "retq");
}

} // extern "C"

// Console lines for the test-only QEMU images. Each line is built in a small
// fixed buffer and written with one ConOut->OutputString call, so that lines
// from different images never interleave. Text that does not fit is cut off;
// the line always ends with CR LF.
#pragma once

#include "uefi/Uefi.h"

namespace qemutest {

class ConsoleLine {
public:
  explicit ConsoleLine(EFI_SYSTEM_TABLE* systemTable) : SystemTable(systemTable) {}

  ConsoleLine& Text(const char* text) {
    while (*text != '\0') {
      Put(static_cast<CHAR16>(*text++));
    }
    return *this;
  }

  // Appends value in decimal.
  ConsoleLine& Decimal(UINT64 value) {
    CHAR16 digits[20];
    UINTN count = 0;
    do {
      digits[count++] = static_cast<CHAR16>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count != 0) {
      Put(digits[--count]);
    }
    return *this;
  }

  // Appends the low digits * 4 bits of value as upper-case hexadecimal
  // digits, without a prefix.
  ConsoleLine& Hex(UINT64 value, UINTN digits) {
    for (UINTN shift = digits * 4; shift != 0; shift -= 4) {
      Put(static_cast<CHAR16>("0123456789ABCDEF"[(value >> (shift - 4)) & 0xF]));
    }
    return *this;
  }

  // Ends the line and writes it to the console.
  void Print() {
    Buffer[Length] = u'\r';
    Buffer[Length + 1] = u'\n';
    Buffer[Length + 2] = 0;
    SystemTable->ConOut->OutputString(SystemTable->ConOut, Buffer);
  }

private:
  static constexpr UINTN Capacity = 120;

  void Put(CHAR16 unit) {
    if (Length < Capacity) {
      Buffer[Length++] = unit;
    }
  }

  EFI_SYSTEM_TABLE* SystemTable;
  UINTN Length = 0;
  CHAR16 Buffer[Capacity + 3];
};

} // namespace qemutest

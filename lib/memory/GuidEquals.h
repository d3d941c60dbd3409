// Comparing GUIDs byte by byte, for the firmware and the host code alike.
#pragma once

#include "uefi/Uefi.h"

// True when a and b hold the same 16 bytes.
inline bool GuidEquals(const EFI_GUID& a, const EFI_GUID& b) {
  const UINT8* x = reinterpret_cast<const UINT8*>(&a);
  const UINT8* y = reinterpret_cast<const UINT8*>(&b);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (x[i] != y[i]) {
      return false;
    }
  }
  return true;
}

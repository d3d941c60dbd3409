// Reads and writes of multi-byte fields at any byte address. Device-path
// nodes are packed, so their fields are never accessed through a cast
// pointer. The byte copies compile to single moves.
#pragma once

#include "uefi/Uefi.h"

inline UINT16 ReadUnaligned16(const void* address) {
  UINT16 value;
  __builtin_memcpy(&value, address, sizeof value);
  return value;
}

inline UINT32 ReadUnaligned32(const void* address) {
  UINT32 value;
  __builtin_memcpy(&value, address, sizeof value);
  return value;
}

inline UINT64 ReadUnaligned64(const void* address) {
  UINT64 value;
  __builtin_memcpy(&value, address, sizeof value);
  return value;
}

inline void WriteUnaligned16(void* address, UINT16 value) {
  __builtin_memcpy(address, &value, sizeof value);
}

inline void WriteUnaligned32(void* address, UINT32 value) {
  __builtin_memcpy(address, &value, sizeof value);
}

inline void WriteUnaligned64(void* address, UINT64 value) {
  __builtin_memcpy(address, &value, sizeof value);
}

// Big-endian fields (FibreEx and SasEx addresses, iSCSI LUN).
inline UINT64 ReadBigEndian64(const void* address) {
  return __builtin_bswap64(ReadUnaligned64(address));
}

inline void WriteBigEndian64(void* address, UINT64 value) {
  WriteUnaligned64(address, __builtin_bswap64(value));
}

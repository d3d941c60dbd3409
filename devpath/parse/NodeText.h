// Helpers the parse routines share to turn argument text into node fields.
#pragma once

#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

// Text lengths are measured up to this many characters. Every node whose
// size follows an argument's length grows by at least one byte for every two
// characters, so a longer argument always makes a node past 65,535 bytes.
inline constexpr UINTN ArgumentLengthCap = 0x20000;

// The length of an argument, at most ArgumentLengthCap.
UINTN ArgumentLength(const CHAR16* text);

// NewNode for a length computed from text: null when length passes 65,535
// bytes, so a node is never built with a wrapped 16-bit length.
EFI_DEVICE_PATH_PROTOCOL* NewSizedNode(UINT8 type, UINT8 subType, UINTN length);

// The low-order bytes of a value, for fields narrower than 64 bits.
inline UINT8 Low8(UINT64 value) {
  return static_cast<UINT8>(value);
}
inline UINT16 Low16(UINT64 value) {
  return static_cast<UINT16>(value);
}
inline UINT32 Low32(UINT64 value) {
  return static_cast<UINT32>(value);
}

// The node as bytes, for writing fields at their offsets.
inline UINT8* NodeBytes(EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<UINT8*>(node);
}

// The first byte of a field of node, for fields written as bytes.
template <typename T>
UINT8* NodeAt(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<T> field) {
  return NodeBytes(node) + field.Offset;
}
inline UINT8* NodeAt(EFI_DEVICE_PATH_PROTOCOL* node, NodeTail tail) {
  return NodeBytes(node) + tail.Offset;
}

// Stores a number in a field of its own width, unaligned. A value of another
// width does not compile: narrow it first (Low8, Low16, Low32).
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT8> field, UINT8 value) {
  *NodeAt(node, field) = value;
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT16> field, UINT16 value) {
  WriteUnaligned16(NodeAt(node, field), value);
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT32> field, UINT32 value) {
  WriteUnaligned32(NodeAt(node, field), value);
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT64> field, UINT64 value) {
  WriteUnaligned64(NodeAt(node, field), value);
}
template <typename T, typename V>
void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<T> field, V value) = delete;

// True when text equals keyword exactly, case included. An empty text matches
// no keyword.
bool ArgumentIs(const CHAR16* text, const CHAR16* keyword);

struct KeywordValue {
  const CHAR16* Keyword;
  UINT64 Value;
};

// Looks text up in a keyword table; stores the value of the first match.
template <UINTN Count>
bool LookUpKeyword(const CHAR16* text, const KeywordValue (&table)[Count], UINT64* value) {
  for (const KeywordValue& entry : table) {
    if (ArgumentIs(text, entry.Keyword)) {
      *value = entry.Value;
      return true;
    }
  }
  return false;
}

// Writes the low 8 bits of the first count characters of text to output.
void StoreTextBytes(UINT8* output, const CHAR16* text, UINTN count);

// Returns the piece of text at *cursor up to the next separator, which is
// overwritten with a zero, and moves the cursor past it. At the end of the
// text it returns the empty text and leaves the cursor there.
CHAR16* NextPiece(CHAR16** cursor, CHAR16 separator);

// Parses a registry-format GUID into the 16 bytes at field, which may be
// unaligned. A malformed text leaves the field as it was.
void StoreGuidText(UINT8* field, const CHAR16* text);

// Copies a GUID constant into the 16 bytes at field.
void StoreGuid(UINT8* field, const EFI_GUID& guid);

// Releases a node or other pool block through the boot services.
void FreePoolBlock(void* block);

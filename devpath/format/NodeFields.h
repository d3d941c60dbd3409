// Field access shared by the node formatters. Nodes are packed, so every
// multi-byte field is read unaligned; text fields are handed to the print
// engine only as zero-ended texts that lie wholly inside the node or in a
// copy of it.
#pragma once

#include "devpath/format/TextBuffer.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

inline const UINT8* NodeBytes(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<const UINT8*>(node);
}
inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return ReadUnaligned16(node->Length);
}
// The first byte of a field of node, for fields read as bytes.
template <typename T>
const UINT8* NodeAt(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<T> field) {
  return NodeBytes(node) + field.Offset;
}
inline const UINT8* NodeAt(const EFI_DEVICE_PATH_PROTOCOL* node, NodeTail tail) {
  return NodeBytes(node) + tail.Offset;
}

// A number field at its own width, read unaligned.
inline UINT8 NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT8> field) {
  return *NodeAt(node, field);
}
inline UINT16 NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT16> field) {
  return ReadUnaligned16(NodeAt(node, field));
}
inline UINT32 NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT32> field) {
  return ReadUnaligned32(NodeAt(node, field));
}
inline UINT64 NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT64> field) {
  return ReadUnaligned64(NodeAt(node, field));
}
// An aligned copy of a GUID field, for %g.
inline EFI_GUID NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<EFI_GUID> field) {
  EFI_GUID guid;
  CopyBytes(&guid, NodeAt(node, field), sizeof guid);
  return guid;
}

// A zero-ended ASCII text taken from bytes [offset, end) of a node: in place
// when a zero byte ends it there, otherwise a terminated pool copy of all the
// bytes up to end. An offset at or past end gives the empty text.
struct NodeAsciiText {
  const CHAR8* Text;
  CHAR8* Copy;      // the pool copy to free with PoolFree, or null
  UINTN NextOffset; // the offset after the text's zero byte, or end
};

// False (and buffer marked failed) when the copy cannot be allocated.
bool TakeNodeAscii(TextBuffer* buffer, const UINT8* bytes, UINTN offset, UINTN end,
                   NodeAsciiText* text);

// The same for a CHAR16 text of (end - offset) / 2 characters: in place when a
// zero character ends it and its address is aligned for CHAR16, otherwise a
// terminated, aligned pool copy of the characters before the first zero.
struct NodeWideText {
  const CHAR16* Text;
  CHAR16* Copy;
};

bool TakeNodeWide(TextBuffer* buffer, const UINT8* bytes, UINTN offset, UINTN end,
                  NodeWideText* text);

// True when an ASCII text starting at offset has its zero byte before end.
bool NodeAsciiEndsBefore(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next);

// Appends each of count bytes with "%02x".
void AppendHexBytes(TextBuffer* buffer, const UINT8* bytes, UINTN count);

// The SAS topology text of the SAS vendor node and of SasEx; tail follows
// each of its last pieces ("," for the vendor form, "" for SasEx).
void AppendSasTopology(TextBuffer* buffer, UINT16 topology, const CHAR16* tail);

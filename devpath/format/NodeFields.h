// Field access shared by the node formatters. Nodes are packed, so every
// multi-byte field is read unaligned; text fields are read only inside the
// node.
#pragma once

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
// A big-endian field as the host-order value.
inline UINT64 NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<BigEndian64> field) {
  return ReadBigEndian64(NodeAt(node, field));
}
// An aligned copy of a GUID field.
inline EFI_GUID NodeRead(const EFI_DEVICE_PATH_PROTOCOL* node, NodeField<EFI_GUID> field) {
  EFI_GUID guid;
  CopyBytes(&guid, NodeAt(node, field), sizeof guid);
  return guid;
}

// True when an ASCII text starting at offset has its zero byte before end.
bool NodeAsciiEndsBefore(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next);

// The offset after the zero byte of the ASCII text at offset, or end when
// the text runs to end (or offset is at or past it).
UINTN NodeAsciiNext(const UINT8* bytes, UINTN offset, UINTN end);

// 0x and every digit of a big-endian field's value: 0x%016lx.
CHAR16* PutBigEndianHex(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node,
                        NodeField<BigEndian64> field);

// The SAS topology text of the SAS vendor node and of SasEx, with tail (a
// character, or 0 for none) after each of its last pieces: "," for the vendor
// form, none for SasEx. At most SasTopologyMost characters.
inline constexpr UINT64 SasTopologyMost = 29; // SATA,External,Expanded,0x100,
CHAR16* PutSasTopology(CHAR16* out, UINT16 topology, CHAR16 tail);

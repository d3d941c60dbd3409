// Building device-path nodes: allocation of a node with its header set, and
// the field writes the parse routines make through the layouts of
// uefi/DevicePathNodes.h.
#pragma once

#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

// Returns a zero-filled pool node of length bytes with its header set, or
// null when length is below 4 or the pool is exhausted. The caller frees it
// with FreePool.
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length);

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

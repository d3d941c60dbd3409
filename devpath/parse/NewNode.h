// Building device-path nodes: a node with its header set, in a pool block of
// its own or at the end of a path block.
#pragma once

#include "devpath/parse/NodeArena.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Returns a zero-filled pool node of length bytes with its header set, or
// null when length is below 4 or the pool is exhausted. The caller frees it
// with FreePool.
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length);

// NewNode for a length computed from text: null when length passes 65,535
// bytes, so a node is never built with a wrapped 16-bit length.
EFI_DEVICE_PATH_PROTOCOL* NewSizedNode(UINT8 type, UINT8 subType, UINTN length);

// The same node built at Bytes + Size of path, growing the block as needed;
// Size is left to the caller, who adds length once the node is complete.
EFI_DEVICE_PATH_PROTOCOL* NewNodeAtEnd(NodeArena* path, UINT8 type, UINT8 subType, UINT16 length);

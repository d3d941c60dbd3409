// The device-path utilities: size, copy, append and instance walk over
// binary device paths, each result a new pool block the caller frees with
// PoolFree (FreePool).
//
// No call trusts its input. A path is read node by node from its first byte:
// a node whose Length is below 4 makes the path malformed, and so does a path
// that has not reached its end-of-path node within MaxDevicePathSize bytes,
// so a path without an end node never runs through memory. A malformed path
// has size 0 and gives a null result wherever it is an input, as does a
// result that would pass MaxDevicePathSize.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// The largest path the utilities read or build, end node included.
inline constexpr UINTN MaxDevicePathSize = 64 * 1024;

// Bytes up to and including the end-of-path node, every instance counted;
// 0 for null or a malformed path.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path);

// A copy of path; null for null, a malformed path or no memory.
EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);

// first without its end node, then second. With one of them null, a copy of
// the other; with both null, a path of only an end-of-path node.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* first,
                                           const EFI_DEVICE_PATH_PROTOCOL* second);

// path without its end node, then node (its Length bytes), then an
// end-of-path node. A null node gives a copy of path, a null path node and an
// end node, both null an end-only path. A node of Length below 4 gives null.
EFI_DEVICE_PATH_PROTOCOL* AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* path,
                                           const EFI_DEVICE_PATH_PROTOCOL* node);

// path, an end-of-instance node in place of its end node, then instance. A
// null path gives a copy of instance; a null instance gives null.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* path,
                                                   const EFI_DEVICE_PATH_PROTOCOL* instance);

// A copy of the instance at *cursor ended by an end-of-path node, with its
// size (end node included) in *size when size is not null; *cursor moves to
// the next instance, or to null after the last. Null when cursor or *cursor
// is null. When the path from *cursor on is malformed (even if the
// instance at *cursor is not): null, *cursor null and *size 0.
EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor,
                                                 UINTN* size);

// TRUE when an end-of-instance node comes before the end of the path; FALSE
// for null or a malformed path.
BOOLEAN IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* path);

// A zero-filled node of length bytes with its header set; null when length
// is below 4 or memory runs out.
EFI_DEVICE_PATH_PROTOCOL* CreateDeviceNode(UINT8 type, UINT8 subType, UINT16 length);

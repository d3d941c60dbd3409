/*
 * Puts the C calling interface of the three UEFI device-path protocols in front of the library's
 * own functions. The wrappers are private and are reached through the three constant tables at the
 * end, whose entries are matched to the protocol members by position. The text wrappers add checks
 * of their own, while the utilities wrappers forward their arguments and leave null and malformed
 * input to the library. No state is kept between calls.
 */
#include "devpath/protocols/DevicePathProtocols.h"

#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "devpath/utilities/DevicePathUtilities.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

namespace {

// Callers are other images and may pass any nonzero byte for true. This turns a 2, say, into TRUE,
// so the formatters see just the two defined values.
BOOLEAN AsBoolean(BOOLEAN value) {
  return value != FALSE ? TRUE : FALSE;
}

// The node needs no end node after it. Its own Length is the bound given to the formatter, and a
// Length too small for the 4-byte header is refused first.
CHAR16* EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                                       BOOLEAN allowShortcuts) {
  if (node == nullptr) {
    return nullptr;
  }
  // A single node is read no further than its own Length.
  const UINT16 length = ReadUnaligned16(node->Length);
  if (length < DEVICE_PATH_HEADER_LENGTH) {
    return nullptr;
  }
  return FormatDevicePathNode(node, length, AsBoolean(displayOnly), AsBoolean(allowShortcuts)).Text;
}

CHAR16* EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN displayOnly,
                                       BOOLEAN allowShortcuts) {
  // Measuring the path first also covers null, which has size 0, and gives the formatter a bound
  // that ends with the end-of-path node.
  const UINTN size = DevicePathSize(path);
  if (size == 0) {
    return nullptr;
  }
  return FormatDevicePath(path, size, AsBoolean(displayOnly), AsBoolean(allowShortcuts)).Text;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDeviceNode(const CHAR16* text) {
  if (text == nullptr) {
    return nullptr;
  }
  DevicePathTextResult result{};
  // The parsed node is passed on to the caller only on success; every other status becomes null,
  // since the protocol call has no way to return a status.
  return ParseDeviceNodeText(text, &result) == EFI_SUCCESS ? result.Path : nullptr;
}

// Works like the node conversion, with one more check on the total size of the result.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDevicePath(const CHAR16* text) {
  if (text == nullptr) {
    return nullptr;
  }
  DevicePathTextResult result{};
  if (ParseDevicePathText(text, &result) != EFI_SUCCESS) {
    return nullptr;
  }
  // A path the utilities would call malformed is not handed out.
  if (result.Size > MaxDevicePathSize) {
    // The caller never sees this block, so it must be freed here or it would leak.
    PoolFree(result.Path);
    return nullptr;
  }
  return result.Path;
}

UINTN EFIAPI GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return DevicePathSize(path);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI DuplicatePath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return DuplicateDevicePath(path);
}

// One null argument gives a copy of the other path, and two nulls give a path with just an end
// node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendPath(const EFI_DEVICE_PATH_PROTOCOL* first,
                                            const EFI_DEVICE_PATH_PROTOCOL* second) {
  return AppendDevicePath(first, second);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendNode(const EFI_DEVICE_PATH_PROTOCOL* path,
                                            const EFI_DEVICE_PATH_PROTOCOL* node) {
  return AppendDeviceNode(path, node);
}

// A null path gives a copy of the instance, but a null instance gives null.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendInstance(const EFI_DEVICE_PATH_PROTOCOL* path,
                                                const EFI_DEVICE_PATH_PROTOCOL* instance) {
  return AppendDevicePathInstance(path, instance);
}

// The library moves the caller's cursor in place: to the next instance, or to null after the last
// one, which is how a caller's loop ends.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetNextInstance(EFI_DEVICE_PATH_PROTOCOL** cursor, UINTN* size) {
  // The cursor only ever points into the caller's own path, so handing back
  // a pointer without const is what the interface asks for.
  return NextDevicePathInstance(const_cast<const EFI_DEVICE_PATH_PROTOCOL**>(cursor), size);
}

BOOLEAN EFIAPI IsMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return IsDevicePathMultiInstance(path);
}

// The length counts the 4-byte header; the bytes after the header start as zero for the caller to
// fill.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI CreateNode(UINT8 type, UINT8 subType, UINT16 length) {
  return CreateDeviceNode(type, subType, length);
}

} // namespace

// The order is node first, then path, as in the from-text table. Both tables must follow the
// member order of their protocol structures.
const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextInterface = {ConvertDeviceNodeToText,
                                                                    ConvertDevicePathToText};
const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextInterface = {ConvertTextToDeviceNode,
                                                                        ConvertTextToDevicePath};
// Several of these functions have the same signature, so two swapped entries, such as AppendPath
// and AppendNode, would compile and fail only at run time.
const EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesInterface = {
    GetDevicePathSize, DuplicatePath,   AppendPath,      AppendNode,
    AppendInstance,    GetNextInstance, IsMultiInstance, CreateNode};

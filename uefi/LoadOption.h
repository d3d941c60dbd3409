// EFI_LOAD_OPTION, the data of a Boot#### or Driver#### variable, once: the
// fields in order, then the attribute bits. The description is zero-ended
// CHAR16 text of any length, so the file-path list and the optional data
// after it have no fixed offset; the list holds FilePathListLength bytes and
// the optional data runs to the end of the variable. Nothing is aligned.
#pragma once

#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

namespace LoadOptionLayout {
inline constexpr NodeField<UINT32> Attributes{0};
inline constexpr NodeField<UINT16> FilePathListLength{4};
// The zero-ended Description, then FilePathList, then OptionalData.
inline constexpr NodeTail Description{6};
// The fixed fields before Description.
inline constexpr UINT16 HeaderLength = 6;
static_assert(HeaderLength == FilePathListLength.End() && HeaderLength == Description.Offset);
// The most bytes FilePathListLength can give the file paths.
inline constexpr UINTN FilePathListMaxLength = 0xFFFF;
} // namespace LoadOptionLayout

// Attribute bits.
inline constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
inline constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
inline constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;
inline constexpr UINT32 LOAD_OPTION_CATEGORY = 0x00001F00;
inline constexpr UINT32 LOAD_OPTION_CATEGORY_BOOT = 0x00000000;
inline constexpr UINT32 LOAD_OPTION_CATEGORY_APP = 0x00000100;

// Registry-format GUID text (8-4-4-4-12 hexadecimal digits).
#pragma once

#include "uefi/Uefi.h"

// Parses the 36 characters at text into guid. The output changes only on
// EFI_SUCCESS. EFI_INVALID_PARAMETER for null arguments, EFI_UNSUPPORTED for
// malformed text. Nothing past character 35 is read.
EFI_STATUS ParseGuidText(const CHAR16* text, EFI_GUID* guid);

// The three device-path protocols of the UEFI standard over our library:
// to text (the node and whole-path formatters), from text (the node and
// whole-path parsers) and the utilities. Every result is a new pool block the
// caller frees with FreePool; a null argument, a malformed path, text that
// does not convert or a failed allocation gives null (size 0, FALSE).
#pragma once

#include "uefi/Protocols.h"

extern const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextInterface;
extern const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextInterface;
extern const EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesInterface;

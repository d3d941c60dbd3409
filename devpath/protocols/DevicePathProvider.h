// The entry point of the device-path provider image, a boot-service driver.
#pragma once

#include "uefi/Uefi.h"

// Keeps the system table for the library's pool calls, then installs the
// three device-path protocols and the provider's marker protocol on one new
// handle with one InstallMultipleProtocolInterfaces call, and sets the
// image's Unload so that UnloadImage removes them again. Returns the
// install's status; on an error nothing stays installed.
extern "C" EFI_STATUS EFIAPI DevicePathProviderEntry(EFI_HANDLE imageHandle,
                                                     EFI_SYSTEM_TABLE* systemTable);

// The image's Unload: uninstalls what the entry installed, with one
// UninstallMultipleProtocolInterfaces call. An error (another image still
// holds a protocol open) keeps the image and its protocols in place.
EFI_STATUS EFIAPI DevicePathProviderUnload(EFI_HANDLE imageHandle);

/*
 * Publishes the device-path protocols when the image starts and withdraws them when it is
 * unloaded. The entry first sets the module's service pointers, then installs all the interfaces
 * on one handle and records it; the unload routine uses that handle as its sign that something is
 * installed. Install and uninstall share one list of pairs, so the two cannot drift apart.
 */
#include "devpath/protocols/DevicePathProvider.h"

#include "devpath/protocols/DevicePathProtocols.h"
#include "uefi/ModuleGlobals.h"

namespace {

// The handle the protocols live on, null while none are installed.
EFI_HANDLE ProviderHandle = nullptr;
// Static because the installed interface is this object itself, not a copy; it has to live as long
// as the protocol is on the handle.
QEV_DEVICE_PATH_PROVIDER_PROTOCOL ProviderMarker = {};

// The boot services take interfaces as plain VOID pointers, so const is cast away here.
VOID* Interface(const void* table) {
  return const_cast<void*>(table);
}

// The handle's protocols as the GUID and interface pairs of the
// multiple-interface install and uninstall, ended by null.
#define QEV_PROVIDER_PROTOCOL_PAIRS                                                                \
  &DevicePathToTextProtocolGuid, Interface(&DevicePathToTextInterface),                            \
      &DevicePathFromTextProtocolGuid, Interface(&DevicePathFromTextInterface),                    \
      &DevicePathUtilitiesProtocolGuid, Interface(&DevicePathUtilitiesInterface),                  \
      &DevicePathProviderProtocolGuid, Interface(&ProviderMarker), nullptr

} // namespace

extern "C" EFI_STATUS EFIAPI DevicePathProviderEntry(EFI_HANDLE imageHandle,
                                                     EFI_SYSTEM_TABLE* systemTable) {
  // These come first because the calls below go through ModuleBootServices.
  ModuleSystemTable = systemTable;
  ModuleBootServices = systemTable->BootServices;
  ModuleRuntimeServices = systemTable->RuntimeServices;

  // Fetched before the install, so a failure here leaves nothing to undo.
  EFI_LOADED_IMAGE_PROTOCOL* loadedImage = nullptr;
  EFI_STATUS status = ModuleBootServices->HandleProtocol(imageHandle, &LoadedImageProtocolGuid,
                                                         reinterpret_cast<VOID**>(&loadedImage));
  if (EFI_ERROR(status)) {
    return status;
  }
  // The marker is filled in before the install makes it visible to other images.
  ProviderMarker.Revision = DevicePathProviderRevision;
  ProviderMarker.ImageHandle = imageHandle;
  // A null handle asks the firmware to create a new one.
  EFI_HANDLE handle = nullptr;
  status =
      ModuleBootServices->InstallMultipleProtocolInterfaces(&handle, QEV_PROVIDER_PROTOCOL_PAIRS);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Recorded only after success, so a nonnull ProviderHandle means the protocols are installed.
  ProviderHandle = handle;
  loadedImage->Unload = DevicePathProviderUnload;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DevicePathProviderUnload(EFI_HANDLE) {
  if (ProviderHandle == nullptr) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS status = ModuleBootServices->UninstallMultipleProtocolInterfaces(
      ProviderHandle, QEV_PROVIDER_PROTOCOL_PAIRS);
  // The handle is kept on failure, so a later unload can try again.
  if (EFI_ERROR(status)) {
    return status;
  }
  ProviderHandle = nullptr;
  return EFI_SUCCESS;
}

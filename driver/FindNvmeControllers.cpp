/*
 * Walks configuration space in bus, device, function order and records each NVM Express controller
 * as a packed routing identifier, which the enumeration callback then passes to the RAID service.
 */
#include "driver/RaidModeDriver.h"
#include "uefi/PcieConfig.h"

namespace {

constexpr UINTN VendorDeviceRegister = 0;
constexpr UINT32 DevicesPerBus = 32;
constexpr UINT32 FunctionsPerDevice = 8;

} // namespace

UINTN FindNvmeControllers(NvmeControllerTable* table) {
  UINTN count = 0;
  for (UINT32 bus = FirstScannedBus; bus <= LastScannedBus; ++bus) {
    for (UINT32 device = 0; device < DevicesPerBus; ++device) {
      for (UINT32 function = 0; function < FunctionsPerDevice; ++function) {
        if (ReadPcieConfig32(bus, device, function, VendorDeviceRegister) == PcieAbsentFunction) {
          continue;
        }
        const UINT32 classCode = ReadPcieConfig32(bus, device, function, PcieClassCodeRegister);
        if ((classCode & PcieClassCodeMask) != NvmExpressClassCode) {
          continue;
        }
        // Bus 2, device 3, function 1 gives 0x200 | 0x18 | 1 = 0x219.
        table->Entries[count] = (bus << 8) | (device << 3) | function;
        ++count;
        // Returning here keeps the next store inside Entries.
        if (count == MaxNvmeControllers) {
          return count;
        }
      }
    }
  }
  return count;
}

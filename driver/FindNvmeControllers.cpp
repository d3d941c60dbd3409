#include "driver/PcieConfig.h"
#include "driver/RaidModeDriver.h"

namespace {

constexpr UINTN VendorDeviceRegister = 0;
constexpr UINTN ClassCodeRegister = 8;
// Base class 01h, subclass 08h, programming interface 02h; the low byte
// (revision ID) is ignored.
constexpr UINT32 ClassCodeMask = 0xFFFFFF00;
constexpr UINT32 NvmExpressClassCode = 0x01080200;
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
        const UINT32 classCode = ReadPcieConfig32(bus, device, function, ClassCodeRegister);
        if ((classCode & ClassCodeMask) != NvmExpressClassCode) {
          continue;
        }
        table->Entries[count] = (bus << 8) | (device << 3) | function;
        ++count;
        if (count == MaxNvmeControllers) {
          return count;
        }
      }
    }
  }
  return count;
}

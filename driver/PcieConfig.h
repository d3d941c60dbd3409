// Reads of the memory-mapped PCI Express configuration space.
#pragma once

#include "uefi/Uefi.h"

inline constexpr UINTN PcieConfigBase = QEV_PCIE_CONFIG_BASE;

// A function whose register 0 reads this is absent.
inline constexpr UINT32 PcieAbsentFunction = 0xFFFFFFFF;

// Returns the 32-bit register at offset reg of bus, device and function,
// read with one 32-bit volatile access. reg must be a multiple of 4.
inline UINT32 ReadPcieConfig32(UINT32 bus, UINT32 device, UINT32 function, UINT32 reg) {
  const UINTN address = PcieConfigBase + (static_cast<UINTN>(bus & 0xFF) << 20) +
                        (static_cast<UINTN>(device & 0x1F) << 15) +
                        (static_cast<UINTN>(function & 0x7) << 12) + (reg & 0xFFC);
  return *reinterpret_cast<const volatile UINT32*>(address);
}

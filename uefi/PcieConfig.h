// Reads of the memory-mapped PCI Express configuration space.
#pragma once

#include "uefi/Uefi.h"

inline constexpr UINTN PcieConfigBase = QEV_PCIE_CONFIG_BASE;

// A function whose register 0 reads this is absent.
inline constexpr UINT32 PcieAbsentFunction = 0xFFFFFFFF;

// The class code register: base class, subclass and programming interface
// in its top 24 bits, the revision ID in its low byte, which the mask drops.
inline constexpr UINT32 PcieClassCodeRegister = 8;
inline constexpr UINT32 PcieClassCodeMask = 0xFFFFFF00;
// An NVM Express controller: base class 01h, subclass 08h, programming
// interface 02h, revision 00h.
inline constexpr UINT32 NvmExpressClassCode = 0x01080200;

// Returns the 32-bit register at offset reg of bus, device and function,
// read with one 32-bit volatile access. reg must be a multiple of 4.
inline UINT32 ReadPcieConfig32(UINT32 bus, UINT32 device, UINT32 function, UINT32 reg) {
  const UINTN address = PcieConfigBase + (static_cast<UINTN>(bus & 0xFF) << 20) +
                        (static_cast<UINTN>(device & 0x1F) << 15) +
                        (static_cast<UINTN>(function & 0x7) << 12) + (reg & 0xFFC);
  return *reinterpret_cast<const volatile UINT32*>(address);
}

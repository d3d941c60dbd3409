// Names of the numbers the call log records, as a firmware engineer reads
// them: event types, task priority levels, variable attributes, memory
// types, RAID service commands and PCI class codes.
#pragma once

#include <cstdint>
#include <string>

#include "uefi/Uefi.h"

namespace sim {

// "EVT_NOTIFY_SIGNAL", "EVT_TIMER|EVT_NOTIFY_WAIT"; unnamed bits as a
// hexadecimal rest; "0" for none.
std::string EventTypeName(UINT32 type);

// "TPL_CALLBACK", or empty for a level with no name.
std::string TplName(EFI_TPL tpl);

// "NV|BS|RT"; unnamed bits as a hexadecimal rest; "0" for none.
std::string VariableAttributesName(UINT32 attributes);

// "EfiBootServicesData", or empty.
std::string MemoryTypeName(UINT32 type);

// "query", "add controller", or empty.
std::string RaidCommandName(UINT32 command);

// A PCI class code register with its four bytes apart, as lspci names them:
// "class 01 subclass 08 prog-if 02 rev 00 (0x01080200)", followed by the
// function's name when it has one ("NVM Express", "SATA AHCI").
std::string PciClassText(std::uint32_t classCode);

} // namespace sim

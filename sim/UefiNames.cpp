/*
 * Gives names to numeric UEFI and PCI values through small constant tables. Values that stand for
 * one thing go through NameOf, which needs an exact match and gives an empty text otherwise. Bit
 * masks go through FlagNames, which joins the names it finds and prints what remains in
 * hexadecimal, so no bit is lost. PciClassText splits a register into bytes and adds a name from
 * the same kind of table.
 */
#include "sim/UefiNames.h"

#include <cstdio>

#include "uefi/PcieConfig.h"
#include "uefi/Protocols.h"

namespace sim {

namespace {

struct NamedValue {
  std::uint64_t value;
  const char* name;
};

// Combined types first, so that their bits are named once.
constexpr NamedValue EventTypeBits[] = {
    {EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, "EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE"},
    {EVT_SIGNAL_EXIT_BOOT_SERVICES, "EVT_SIGNAL_EXIT_BOOT_SERVICES"},
    {EVT_TIMER, "EVT_TIMER"},
    {EVT_RUNTIME, "EVT_RUNTIME"},
    {EVT_NOTIFY_WAIT, "EVT_NOTIFY_WAIT"},
    {EVT_NOTIFY_SIGNAL, "EVT_NOTIFY_SIGNAL"},
};

constexpr NamedValue AttributeBits[] = {
    {EFI_VARIABLE_NON_VOLATILE, "NV"},
    {EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
    {EFI_VARIABLE_RUNTIME_ACCESS, "RT"},
};

constexpr NamedValue TplNames[] = {
    {TPL_APPLICATION, "TPL_APPLICATION"},
    {TPL_CALLBACK, "TPL_CALLBACK"},
    {TPL_NOTIFY, "TPL_NOTIFY"},
    {TPL_HIGH_LEVEL, "TPL_HIGH_LEVEL"},
};

constexpr NamedValue MemoryTypeNames[] = {
    {EfiLoaderCode, "EfiLoaderCode"},
    {EfiLoaderData, "EfiLoaderData"},
    {EfiBootServicesCode, "EfiBootServicesCode"},
    {EfiBootServicesData, "EfiBootServicesData"},
    {EfiRuntimeServicesCode, "EfiRuntimeServicesCode"},
    {EfiRuntimeServicesData, "EfiRuntimeServicesData"},
};

constexpr NamedValue RaidCommandNames[] = {
    {RaidCommandQuery, "query"},
    {RaidCommandAddController, "add controller"},
};

// Class, subclass and programming interface (the register's top 24 bits).
constexpr NamedValue PciFunctionNames[] = {
    {0x010601, "SATA AHCI"},
    {NvmExpressClassCode >> 8, "NVM Express"},
};

// Taking the array by reference lets the compiler deduce Count, so a table can grow without a
// separate length.
template <std::size_t Count>
std::string NameOf(const NamedValue (&table)[Count], std::uint64_t value) {
  for (const NamedValue& entry : table) {
    if (entry.value == value) {
      return entry.name;
    }
  }
  return "";
}

// Table order matters, because a matched entry removes its bits. EVT_SIGNAL_EXIT_BOOT_SERVICES
// (0x201) contains EVT_NOTIFY_SIGNAL (0x200); listed later, it could not match any more.
template <std::size_t Count>
std::string FlagNames(const NamedValue (&table)[Count], std::uint64_t value) {
  std::string text;
  for (const NamedValue& entry : table) {
    // All bits of the entry must be set; a plain nonzero test would let a combined type match on
    // one shared bit.
    if ((value & entry.value) == entry.value) {
      text += (text.empty() ? "" : "|") + std::string(entry.name);
      value &= ~entry.value;
    }
  }
  // Runs for leftover bits, or when the value was 0 from the start. Attributes 0x27 give
  // "NV|BS|RT|0x20"; 0 gives "0" and not "0x0".
  if (value != 0 || text.empty()) {
    char rest[24];
    std::snprintf(rest, sizeof rest, "0x%llX", static_cast<unsigned long long>(value));
    text += (text.empty() ? "" : "|") + std::string(value == 0 ? "0" : rest);
  }
  return text;
}

} // namespace

std::string EventTypeName(UINT32 type) {
  return FlagNames(EventTypeBits, type);
}

std::string TplName(EFI_TPL tpl) {
  return NameOf(TplNames, tpl);
}

std::string VariableAttributesName(UINT32 attributes) {
  return FlagNames(AttributeBits, attributes);
}

std::string MemoryTypeName(UINT32 type) {
  return NameOf(MemoryTypeNames, type);
}

std::string RaidCommandName(UINT32 command) {
  return NameOf(RaidCommandNames, command);
}

std::string PciClassText(std::uint32_t classCode) {
  char text[64];
  // The text takes 51 characters and a terminating zero, whatever the class code, so it fits.
  std::snprintf(text, sizeof text, "class %02x subclass %02x prog-if %02x rev %02x (0x%08X)",
                classCode >> 24, (classCode >> 16) & 0xFF, (classCode >> 8) & 0xFF,
                classCode & 0xFF, classCode);
  // The lowest byte is the revision; shifting it out lets 0x01060100 and 0x01060130 both find
  // 0x010601.
  const std::string name = NameOf(PciFunctionNames, classCode >> 8);
  return name.empty() ? text : text + std::string("  ") + name;
}

} // namespace sim


/*
 * Maps node names to the routines that parse them. BuildNodeNameIndex turns the table into a hash
 * index of table positions at compile time, and FindNodeParser looks names up through that index
 * instead of walking the table. Both go through NameSlot and NextNameSlot, so inserting and
 * finding follow the same path. Static assertions tie the table to the strict check's rows and
 * bound how full and how crowded the index gets, so a table change that breaks either stops the
 * build.
 */
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {

// A new entry also needs a row of the same name at the same place in StrictNodeRules and a higher
// NodeParserTableEntries. The null row is not indexed, as BuildNodeNameIndex stops before it.
constexpr NodeParserEntry NodeParserTable[NodeParserTableEntries + 1] = {
    {u"Path", ParsePath},
    {u"HardwarePath", ParseHardwarePath},
    {u"Pci", ParsePci},
    {u"PcCard", ParsePcCard},
    {u"MemoryMapped", ParseMemoryMapped},
    {u"VenHw", ParseVenHw},
    {u"Ctrl", ParseCtrl},
    {u"BMC", ParseBMC},
    {u"AcpiPath", ParseAcpiPath},
    {u"Acpi", ParseAcpi},
    {u"PciRoot", ParsePciRoot},
    {u"PcieRoot", ParsePcieRoot},
    {u"Floppy", ParseFloppy},
    {u"Keyboard", ParseKeyboard},
    {u"Serial", ParseSerial},
    {u"ParallelPort", ParseParallelPort},
    {u"AcpiEx", ParseAcpiEx},
    {u"AcpiExp", ParseAcpiExp},
    {u"AcpiAdr", ParseAcpiAdr},
    {u"Msg", ParseMsg},
    {u"Ata", ParseAta},
    {u"Scsi", ParseScsi},
    {u"Fibre", ParseFibre},
    {u"FibreEx", ParseFibreEx},
    {u"I1394", ParseI1394},
    {u"USB", ParseUSB},
    {u"I2O", ParseI2O},
    {u"Infiniband", ParseInfiniband},
    {u"VenMsg", ParseVenMsg},
    {u"VenPcAnsi", ParseVenPcAnsi},
    {u"VenVt100", ParseVenVt100},
    {u"VenVt100Plus", ParseVenVt100Plus},
    {u"VenUtf8", ParseVenUtf8},
    {u"UartFlowCtrl", ParseUartFlowCtrl},
    {u"SAS", ParseSAS},
    {u"SasEx", ParseSasEx},
    {u"NVMe", ParseNVMe},
    {u"UFS", ParseUFS},
    {u"SD", ParseSD},
    {u"eMMC", ParseeMMC},
    {u"DebugPort", ParseDebugPort},
    {u"MAC", ParseMAC},
    {u"IPv4", ParseIPv4},
    {u"IPv6", ParseIPv6},
    {u"Uart", ParseUart},
    {u"UsbClass", ParseUsbClass},
    {u"UsbAudio", ParseUsbAudio},
    {u"UsbCDCControl", ParseUsbCDCControl},
    {u"UsbHID", ParseUsbHID},
    {u"UsbImage", ParseUsbImage},
    {u"UsbPrinter", ParseUsbPrinter},
    {u"UsbMassStorage", ParseUsbMassStorage},
    {u"UsbHub", ParseUsbHub},
    {u"UsbCDCData", ParseUsbCDCData},
    {u"UsbSmartCard", ParseUsbSmartCard},
    {u"UsbVideo", ParseUsbVideo},
    {u"UsbDiagnostic", ParseUsbDiagnostic},
    {u"UsbWireless", ParseUsbWireless},
    {u"UsbDeviceFirmwareUpdate", ParseUsbDeviceFirmwareUpdate},
    {u"UsbIrdaBridge", ParseUsbIrdaBridge},
    {u"UsbTestAndMeasurement", ParseUsbTestAndMeasurement},
    {u"UsbWwid", ParseUsbWwid},
    {u"Unit", ParseUnit},
    {u"iSCSI", ParseiSCSI},
    {u"Vlan", ParseVlan},
    {u"Dns", ParseDns},
    {u"Uri", ParseUri},
    {u"Bluetooth", ParseBluetooth},
    {u"Wi-Fi", ParseWiFi},
    {u"BluetoothLE", ParseBluetoothLE},
    {u"MediaPath", ParseMediaPath},
    {u"HD", ParseHD},
    {u"CDROM", ParseCDROM},
    {u"VenMedia", ParseVenMedia},
    {u"Media", ParseMedia},
    {u"Fv", ParseFv},
    {u"FvFile", ParseFvFile},
    {u"Offset", ParseOffset},
    {u"RamDisk", ParseRamDisk},
    {u"VirtualDisk", ParseVirtualDisk},
    {u"VirtualCD", ParseVirtualCD},
    {u"PersistentVirtualDisk", ParsePersistentVirtualDisk},
    {u"PersistentVirtualCD", ParsePersistentVirtualCD},
    {u"BbsPath", ParseBbsPath},
    {u"BBS", ParseBBS},
    {u"Sata", ParseSata},
    {nullptr, nullptr},
};

// The strict check's rows follow this table name by name.
static_assert(StrictNodeRuleCount == NodeParserTableEntries);
static_assert(SameNodeNames(NodeParserTable, StrictNodeRules, NodeParserTableEntries));

namespace {

// Open-addressing index of the table's names: a name's slot is its hash, or
// the first free slot after it. Built at compile time from the table, so a
// lookup hashes the name (its length and its first, middle and last characters) and
// compares it with one entry, at most two.
constexpr UINTN NameSlotCount = 256;
constexpr UINT8 FreeNameSlot = 0xFF;
// The first half keeps table positions distinct from the free mark; the second leaves over half
// the slots free, so a search ends at a free slot at the latest.
static_assert(NodeParserTableEntries < FreeNameSlot && NodeParserTableEntries * 2 < NameSlotCount);

// For "HD", 2*41 + 72*53 + 68*11 + 68 is 4714, whose low eight bits give slot 106.
constexpr UINTN NameSlot(const CHAR16* name, UINTN length) {
  // Without this, an empty name would read the character before its start.
  if (length == 0) {
    return 0;
  }
  const UINT32 hash = static_cast<UINT32>(length) * 41 + static_cast<UINT32>(name[0]) * 53 +
                      static_cast<UINT32>(name[length - 1]) * 11 +
                      static_cast<UINT32>(name[length / 2]);
  // The mask acts as a remainder because NameSlotCount is a power of two; NextNameSlot relies on
  // the same to go from slot 255 to 0.
  return hash & (NameSlotCount - 1);
}

constexpr UINTN NextNameSlot(UINTN slot) {
  return (slot + 1) & (NameSlotCount - 1);
}

constexpr UINTN EntryNameLength(const CHAR16* name) {
  UINTN length = 0;
  while (name[length] != 0) {
    ++length;
  }
  return length;
}

struct NodeNameIndex {
  UINT8 Entry[NameSlotCount];
  // The most slots a name of the table lies past its hash.
  UINTN LongestProbe;
};

// Entries go in in table order, so of two equal names the earlier is found.
constexpr NodeNameIndex BuildNodeNameIndex() {
  NodeNameIndex index{};
  // The braces leave zeros, which would mean entry 0, Path, so the slots are marked free before
  // the first insertion.
  for (UINT8& entry : index.Entry) {
    entry = FreeNameSlot;
  }
  for (UINTN i = 0; i < NodeParserTableEntries; ++i) {
    const CHAR16* name = NodeParserTable[i].Name;
    UINTN slot = NameSlot(name, EntryNameLength(name));
    UINTN probe = 0;
    while (index.Entry[slot] != FreeNameSlot) {
      slot = NextNameSlot(slot);
      ++probe;
    }
    index.Entry[slot] = static_cast<UINT8>(i);
    index.LongestProbe = probe > index.LongestProbe ? probe : index.LongestProbe;
  }
  return index;
}

constexpr NodeNameIndex NodeNames = BuildNodeNameIndex();
// If a new name fails this, the multipliers in NameSlot or the slot count need other values.
static_assert(NodeNames.LongestProbe <= 1, "the name hash spreads the table's names badly");

// The name must hold no zero within length: a shorter entry name then differs at its own zero and
// is not read past it. The last test refuses longer entries, so "Acpi" does not match "AcpiEx".
// Case counts.
bool NameIs(const CHAR16* entryName, const CHAR16* name, UINTN length) {
  for (UINTN i = 0; i < length; ++i) {
    if (entryName[i] != name[i]) {
      return false;
    }
  }
  return entryName[length] == 0;
}

} // namespace

// Returns a pointer into the constant table, which the caller must not free, or null for an
// unknown name.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length) {
  for (UINTN slot = NameSlot(name, length);; slot = NextNameSlot(slot)) {
    const UINT8 entry = NodeNames.Entry[slot];
    // Entries are not removed from the index, so a free slot on the way proves the name absent:
    // its insertion would have taken that slot.
    if (entry == FreeNameSlot) {
      return nullptr;
    }
    if (NameIs(NodeParserTable[entry].Name, name, length)) {
      return &NodeParserTable[entry];
    }
  }
}

} // namespace legacy

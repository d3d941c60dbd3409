/*
 * Gives each device-path node name its pair of routines and finds the pair for a name taken from
 * path text. The two routines of a row share one reader: ParseX hands ReadX to ReadArgumentText,
 * which runs it on a zero-ended text and puts the node in a pool block of its own, while ReadX can
 * be called directly on a NodeArguments. A hash index over the rows is computed from the table
 * during compilation, so the table has to stay defined above it. FindNodeParser hashes the name,
 * probes the index and confirms the hit by comparing characters. Everything here is constant data,
 * so lookups need no setup call.
 */
#include "devpath/parse/NodeParserTable.h"

#include "devpath/parse/ParseGenericHardwareAcpi.h"
#include "devpath/parse/ParseMediaBbs.h"
#include "devpath/parse/ParseMessagingNetwork.h"
#include "devpath/parse/ParseMessagingStorage.h"
#include "devpath/parse/ParseMessagingUsbUartWireless.h"

// Each ParseX is ReadX on its zero-ended argument text.
#define QEV_PARSE_FROM_TEXT(name)                                                                  \
  EFI_DEVICE_PATH_PROTOCOL* Parse##name(CHAR16* text) {                                            \
    return ReadArgumentText(text, Read##name);                                                     \
  }
// The name is pasted into identifiers, so Path defines ParsePath around ReadPath. It must
// therefore be a valid identifier, which is why the row for the text "Wi-Fi" uses WiFi here.
QEV_PARSE_FROM_TEXT(Path)
QEV_PARSE_FROM_TEXT(HardwarePath)
QEV_PARSE_FROM_TEXT(Pci)
QEV_PARSE_FROM_TEXT(PcCard)
QEV_PARSE_FROM_TEXT(MemoryMapped)
QEV_PARSE_FROM_TEXT(VenHw)
QEV_PARSE_FROM_TEXT(Ctrl)
QEV_PARSE_FROM_TEXT(BMC)
QEV_PARSE_FROM_TEXT(AcpiPath)
QEV_PARSE_FROM_TEXT(Acpi)
QEV_PARSE_FROM_TEXT(PciRoot)
QEV_PARSE_FROM_TEXT(PcieRoot)
QEV_PARSE_FROM_TEXT(Floppy)
QEV_PARSE_FROM_TEXT(Keyboard)
QEV_PARSE_FROM_TEXT(Serial)
QEV_PARSE_FROM_TEXT(ParallelPort)
QEV_PARSE_FROM_TEXT(AcpiEx)
QEV_PARSE_FROM_TEXT(AcpiExp)
QEV_PARSE_FROM_TEXT(AcpiAdr)
QEV_PARSE_FROM_TEXT(Msg)
QEV_PARSE_FROM_TEXT(Ata)
QEV_PARSE_FROM_TEXT(Scsi)
QEV_PARSE_FROM_TEXT(Fibre)
QEV_PARSE_FROM_TEXT(FibreEx)
QEV_PARSE_FROM_TEXT(I1394)
QEV_PARSE_FROM_TEXT(USB)
QEV_PARSE_FROM_TEXT(I2O)
QEV_PARSE_FROM_TEXT(Infiniband)
QEV_PARSE_FROM_TEXT(VenMsg)
QEV_PARSE_FROM_TEXT(VenPcAnsi)
QEV_PARSE_FROM_TEXT(VenVt100)
QEV_PARSE_FROM_TEXT(VenVt100Plus)
QEV_PARSE_FROM_TEXT(VenUtf8)
QEV_PARSE_FROM_TEXT(UartFlowCtrl)
QEV_PARSE_FROM_TEXT(SAS)
QEV_PARSE_FROM_TEXT(SasEx)
QEV_PARSE_FROM_TEXT(NVMe)
QEV_PARSE_FROM_TEXT(UFS)
QEV_PARSE_FROM_TEXT(SD)
QEV_PARSE_FROM_TEXT(eMMC)
QEV_PARSE_FROM_TEXT(DebugPort)
QEV_PARSE_FROM_TEXT(MAC)
QEV_PARSE_FROM_TEXT(IPv4)
QEV_PARSE_FROM_TEXT(IPv6)
QEV_PARSE_FROM_TEXT(Uart)
QEV_PARSE_FROM_TEXT(UsbClass)
QEV_PARSE_FROM_TEXT(UsbAudio)
QEV_PARSE_FROM_TEXT(UsbCDCControl)
QEV_PARSE_FROM_TEXT(UsbHID)
QEV_PARSE_FROM_TEXT(UsbImage)
QEV_PARSE_FROM_TEXT(UsbPrinter)
QEV_PARSE_FROM_TEXT(UsbMassStorage)
QEV_PARSE_FROM_TEXT(UsbHub)
QEV_PARSE_FROM_TEXT(UsbCDCData)
QEV_PARSE_FROM_TEXT(UsbSmartCard)
QEV_PARSE_FROM_TEXT(UsbVideo)
QEV_PARSE_FROM_TEXT(UsbDiagnostic)
QEV_PARSE_FROM_TEXT(UsbWireless)
QEV_PARSE_FROM_TEXT(UsbDeviceFirmwareUpdate)
QEV_PARSE_FROM_TEXT(UsbIrdaBridge)
QEV_PARSE_FROM_TEXT(UsbTestAndMeasurement)
QEV_PARSE_FROM_TEXT(UsbWwid)
QEV_PARSE_FROM_TEXT(Unit)
QEV_PARSE_FROM_TEXT(iSCSI)
QEV_PARSE_FROM_TEXT(Vlan)
QEV_PARSE_FROM_TEXT(Dns)
QEV_PARSE_FROM_TEXT(Uri)
QEV_PARSE_FROM_TEXT(Bluetooth)
QEV_PARSE_FROM_TEXT(WiFi)
QEV_PARSE_FROM_TEXT(BluetoothLE)
QEV_PARSE_FROM_TEXT(MediaPath)
QEV_PARSE_FROM_TEXT(HD)
QEV_PARSE_FROM_TEXT(CDROM)
QEV_PARSE_FROM_TEXT(VenMedia)
QEV_PARSE_FROM_TEXT(Media)
QEV_PARSE_FROM_TEXT(Fv)
QEV_PARSE_FROM_TEXT(FvFile)
QEV_PARSE_FROM_TEXT(Offset)
QEV_PARSE_FROM_TEXT(RamDisk)
QEV_PARSE_FROM_TEXT(VirtualDisk)
QEV_PARSE_FROM_TEXT(VirtualCD)
QEV_PARSE_FROM_TEXT(PersistentVirtualDisk)
QEV_PARSE_FROM_TEXT(PersistentVirtualCD)
QEV_PARSE_FROM_TEXT(BbsPath)
QEV_PARSE_FROM_TEXT(BBS)
QEV_PARSE_FROM_TEXT(Sata)
#undef QEV_PARSE_FROM_TEXT

constexpr NodeParserEntry NodeParserTable[NodeParserTableEntries + 1] = {
    {u"Path", ParsePath, ReadPath},
    {u"HardwarePath", ParseHardwarePath, ReadHardwarePath},
    {u"Pci", ParsePci, ReadPci},
    {u"PcCard", ParsePcCard, ReadPcCard},
    {u"MemoryMapped", ParseMemoryMapped, ReadMemoryMapped},
    {u"VenHw", ParseVenHw, ReadVenHw},
    {u"Ctrl", ParseCtrl, ReadCtrl},
    {u"BMC", ParseBMC, ReadBMC},
    {u"AcpiPath", ParseAcpiPath, ReadAcpiPath},
    {u"Acpi", ParseAcpi, ReadAcpi},
    {u"PciRoot", ParsePciRoot, ReadPciRoot},
    {u"PcieRoot", ParsePcieRoot, ReadPcieRoot},
    {u"Floppy", ParseFloppy, ReadFloppy},
    {u"Keyboard", ParseKeyboard, ReadKeyboard},
    {u"Serial", ParseSerial, ReadSerial},
    {u"ParallelPort", ParseParallelPort, ReadParallelPort},
    {u"AcpiEx", ParseAcpiEx, ReadAcpiEx},
    {u"AcpiExp", ParseAcpiExp, ReadAcpiExp},
    {u"AcpiAdr", ParseAcpiAdr, ReadAcpiAdr},
    {u"Msg", ParseMsg, ReadMsg},
    {u"Ata", ParseAta, ReadAta},
    {u"Scsi", ParseScsi, ReadScsi},
    {u"Fibre", ParseFibre, ReadFibre},
    {u"FibreEx", ParseFibreEx, ReadFibreEx},
    {u"I1394", ParseI1394, ReadI1394},
    {u"USB", ParseUSB, ReadUSB},
    {u"I2O", ParseI2O, ReadI2O},
    {u"Infiniband", ParseInfiniband, ReadInfiniband},
    {u"VenMsg", ParseVenMsg, ReadVenMsg},
    {u"VenPcAnsi", ParseVenPcAnsi, ReadVenPcAnsi},
    {u"VenVt100", ParseVenVt100, ReadVenVt100},
    {u"VenVt100Plus", ParseVenVt100Plus, ReadVenVt100Plus},
    {u"VenUtf8", ParseVenUtf8, ReadVenUtf8},
    {u"UartFlowCtrl", ParseUartFlowCtrl, ReadUartFlowCtrl},
    {u"SAS", ParseSAS, ReadSAS},
    {u"SasEx", ParseSasEx, ReadSasEx},
    {u"NVMe", ParseNVMe, ReadNVMe},
    {u"UFS", ParseUFS, ReadUFS},
    {u"SD", ParseSD, ReadSD},
    {u"eMMC", ParseeMMC, ReadeMMC},
    {u"DebugPort", ParseDebugPort, ReadDebugPort},
    {u"MAC", ParseMAC, ReadMAC},
    {u"IPv4", ParseIPv4, ReadIPv4},
    {u"IPv6", ParseIPv6, ReadIPv6},
    {u"Uart", ParseUart, ReadUart},
    {u"UsbClass", ParseUsbClass, ReadUsbClass},
    {u"UsbAudio", ParseUsbAudio, ReadUsbAudio},
    {u"UsbCDCControl", ParseUsbCDCControl, ReadUsbCDCControl},
    {u"UsbHID", ParseUsbHID, ReadUsbHID},
    {u"UsbImage", ParseUsbImage, ReadUsbImage},
    {u"UsbPrinter", ParseUsbPrinter, ReadUsbPrinter},
    {u"UsbMassStorage", ParseUsbMassStorage, ReadUsbMassStorage},
    {u"UsbHub", ParseUsbHub, ReadUsbHub},
    {u"UsbCDCData", ParseUsbCDCData, ReadUsbCDCData},
    {u"UsbSmartCard", ParseUsbSmartCard, ReadUsbSmartCard},
    {u"UsbVideo", ParseUsbVideo, ReadUsbVideo},
    {u"UsbDiagnostic", ParseUsbDiagnostic, ReadUsbDiagnostic},
    {u"UsbWireless", ParseUsbWireless, ReadUsbWireless},
    {u"UsbDeviceFirmwareUpdate", ParseUsbDeviceFirmwareUpdate, ReadUsbDeviceFirmwareUpdate},
    {u"UsbIrdaBridge", ParseUsbIrdaBridge, ReadUsbIrdaBridge},
    {u"UsbTestAndMeasurement", ParseUsbTestAndMeasurement, ReadUsbTestAndMeasurement},
    {u"UsbWwid", ParseUsbWwid, ReadUsbWwid},
    {u"Unit", ParseUnit, ReadUnit},
    {u"iSCSI", ParseiSCSI, ReadiSCSI},
    {u"Vlan", ParseVlan, ReadVlan},
    {u"Dns", ParseDns, ReadDns},
    {u"Uri", ParseUri, ReadUri},
    {u"Bluetooth", ParseBluetooth, ReadBluetooth},
    {u"Wi-Fi", ParseWiFi, ReadWiFi},
    {u"BluetoothLE", ParseBluetoothLE, ReadBluetoothLE},
    {u"MediaPath", ParseMediaPath, ReadMediaPath},
    {u"HD", ParseHD, ReadHD},
    {u"CDROM", ParseCDROM, ReadCDROM},
    {u"VenMedia", ParseVenMedia, ReadVenMedia},
    {u"Media", ParseMedia, ReadMedia},
    {u"Fv", ParseFv, ReadFv},
    {u"FvFile", ParseFvFile, ReadFvFile},
    {u"Offset", ParseOffset, ReadOffset},
    {u"RamDisk", ParseRamDisk, ReadRamDisk},
    {u"VirtualDisk", ParseVirtualDisk, ReadVirtualDisk},
    {u"VirtualCD", ParseVirtualCD, ReadVirtualCD},
    {u"PersistentVirtualDisk", ParsePersistentVirtualDisk, ReadPersistentVirtualDisk},
    {u"PersistentVirtualCD", ParsePersistentVirtualCD, ReadPersistentVirtualCD},
    {u"BbsPath", ParseBbsPath, ReadBbsPath},
    {u"BBS", ParseBBS, ReadBBS},
    {u"Sata", ParseSata, ReadSata},
    {nullptr, nullptr, nullptr},
};

namespace {

// Open-addressing index of the table's names: a name's slot is its hash, or
// the first free slot after it. Built at compile time from the table, so a
// lookup hashes the name (its length and its first, middle and last characters) and
// compares it with one entry, at most two.
constexpr UINTN NameSlotCount = 256;
// Marks a slot without an entry. Row numbers start at 0, so 0 could not serve as the mark.
constexpr UINT8 FreeNameSlot = 0xFF;
// The first condition keeps every row number in a UINT8 and distinct from the free mark. The
// second keeps the index less than half full, so each probe loop reaches a free slot and ends.
// With 256 slots it holds up to 127 rows (254 < 256) and stops the build at 128.
static_assert(NodeParserTableEntries < FreeNameSlot && NodeParserTableEntries * 2 < NameSlotCount);

// Used both to build the index and to search it, so a change to the formula moves both sides
// together.
constexpr UINTN NameSlot(const CHAR16* name, UINTN length) {
  // An empty name has no characters to index; length - 1 would wrap around.
  if (length == 0) {
    return 0;
  }
  // For "Pci": 3 * 41 + 80 * 53 + 105 * 11 + 99 = 5617, which the mask reduces to slot 241. A
  // two-letter name such as "HD" uses its last character as the middle one too, since 2 / 2 is 1.
  const UINT32 hash = static_cast<UINT32>(length) * 41 + static_cast<UINT32>(name[0]) * 53 +
                      static_cast<UINT32>(name[length - 1]) * 11 +
                      static_cast<UINT32>(name[length / 2]);
  // The mask equals a remainder only while NameSlotCount is a power of two. Only the low 8 bits
  // survive, so a wrap of the 32-bit sum does no harm.
  return hash & (NameSlotCount - 1);
}

// Wraps from slot 255 to slot 0, so a probe that starts at the end of the index continues at its
// beginning.
constexpr UINTN NextNameSlot(UINTN slot) {
  return (slot + 1) & (NameSlotCount - 1);
}

// Needs a zero-ended name, as the table's are; a lookup gets its length from the caller instead.
constexpr UINTN EntryNameLength(const CHAR16* name) {
  UINTN length = 0;
  while (name[length] != 0) {
    ++length;
  }
  return length;
}

// Maps a slot to a row number of NodeParserTable, or to FreeNameSlot.
struct NodeNameIndex {
  UINT8 Entry[NameSlotCount];
  // The most slots a name of the table lies past its hash.
  UINTN LongestProbe;
};

// Entries go in in table order, so of two equal names the earlier is found.
constexpr NodeNameIndex BuildNodeNameIndex() {
  NodeNameIndex index{};
  // The zeros from the initialization would read as row 0 in every slot, so the free mark has to
  // be written first.
  for (UINT8& entry : index.Entry) {
    entry = FreeNameSlot;
  }
  // Stops before the ending row, whose null Name cannot be read. If the table has fewer rows than
  // NodeParserTableEntries, the rows left over have null names too, and reading one here fails the
  // compilation.
  for (UINTN i = 0; i < NodeParserTableEntries; ++i) {
    const CHAR16* name = NodeParserTable[i].Name;
    UINTN slot = NameSlot(name, EntryNameLength(name));
    UINTN probe = 0;
    // A taken slot pushes the name to the next one; the lookup walks the same way.
    while (index.Entry[slot] != FreeNameSlot) {
      slot = NextNameSlot(slot);
      ++probe;
    }
    index.Entry[slot] = static_cast<UINT8>(i);
    index.LongestProbe = probe > index.LongestProbe ? probe : index.LongestProbe;
  }
  return index;
}

// Being constexpr, this forces the build at compile time, so the index is ready before any code
// runs.
constexpr NodeNameIndex NodeNames = BuildNodeNameIndex();
// A new row that lands two or more slots past its hash stops the build here; other multipliers in
// NameSlot redistribute the names.
static_assert(NodeNames.LongestProbe <= 1, "the name hash spreads the table's names badly");

// Compares a zero-ended table name with length characters that need no ending zero. Those
// characters must not include a zero: a shorter table name is rejected because its ending zero
// differs from the character at that place.
bool NameIs(const CHAR16* entryName, const CHAR16* name, UINTN length) {
  for (UINTN i = 0; i < length; ++i) {
    if (entryName[i] != name[i]) {
      return false;
    }
  }
  // Rejects a table name that merely begins with the text: "Acpi" does not match "AcpiEx", which
  // has "E" at index 4.
  return entryName[length] == 0;
}

} // namespace

// Returns the row for exactly these length characters, case included, or null when the table has
// none, as for an empty name. The row belongs to the constant table and is not to be freed.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length) {
  for (UINTN slot = NameSlot(name, length);; slot = NextNameSlot(slot)) {
    const UINT8 entry = NodeNames.Entry[slot];
    // Names are never removed from the index, so a free slot proves that the name was not placed
    // further on.
    if (entry == FreeNameSlot) {
      return nullptr;
    }
    // Different names can share a slot, so the hash alone decides nothing; on a mismatch the
    // search moves on.
    if (NameIs(NodeParserTable[entry].Name, name, length)) {
      return &NodeParserTable[entry];
    }
  }
}

#include "devpath/parse/NodeParserTable.h"

#include "devpath/parse/ParseGenericHardwareAcpi.h"
#include "devpath/parse/ParseMediaBbs.h"
#include "devpath/parse/ParseMessagingNetwork.h"
#include "devpath/parse/ParseMessagingStorage.h"
#include "devpath/parse/ParseMessagingUsbUartWireless.h"
#include "uefi/DevicePathNodes.h"

// Each ParseX is ReadX on its zero-ended argument text.
#define QEV_PARSE_FROM_TEXT(name, routine, type, subType, flags)                                   \
  EFI_DEVICE_PATH_PROTOCOL* Parse##routine(CHAR16* text) {                                         \
    return ReadArgumentText(text, Read##routine);                                                  \
  }
QEV_NODE_PARSERS(QEV_PARSE_FROM_TEXT)
#undef QEV_PARSE_FROM_TEXT

#define QEV_NODE_PARSER_ROW(name, routine, type, subType, flags)                                   \
  {name, Read##routine, type, subType, flags},
constexpr NodeParserEntry NodeParserTable[] = {
    QEV_NODE_PARSERS(QEV_NODE_PARSER_ROW)
    // The end of the table.
    {nullptr, nullptr, 0, 0},
};
#undef QEV_NODE_PARSER_ROW

constexpr UINTN NodeParserTableEntries = sizeof NodeParserTable / sizeof NodeParserTable[0] - 1;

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

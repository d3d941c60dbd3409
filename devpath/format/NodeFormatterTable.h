// The table that maps a node's type and subtype to its format routine, with
// each row's length and text requirements, and the generic text form of any
// node. The routines themselves are declared by family (Format*.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Appends the text of one node to buffer, with no separator before or after
// it. The node is complete and only read. DisplayOnly asks for the short
// display text of the kinds that have one; AllowShortcuts lets FormatVendor
// name well-known messaging vendor nodes.
typedef void (*NodeFormatRoutine)(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node,
                                  BOOLEAN displayOnly, BOOLEAN allowShortcuts);

struct NodeFormatterEntry {
  UINT8 Type;
  UINT8 SubType;
  NodeFormatRoutine Routine;
};

// How a row's node must look before its routine may be called on it: the
// bytes the routine reads, and the text fields that must end inside the node.
// The last three mark text fields that need not end inside the node (the
// routine copies them); like the others they are checked for characters the
// text form cannot carry (NodeTextNeedsGenericForm).
enum NodeTextCheck : UINT8 {
  NodeTextNone = 0,
  NodeTextAcpiExStrings = 1,  // AcpiEx HIDSTR, UIDSTR and CIDSTR (ASCII)
  NodeTextIscsiName = 2,      // iSCSI TargetName (ASCII)
  NodeTextBbsDescription = 3, // BBS DescriptionString (ASCII)
  NodeTextFilePathName = 4,   // file-path PathName (CHAR16)
  NodeTextUri = 5,            // Uri, to the end of the node (ASCII)
  NodeTextWiFiSsid = 6,       // Wi-Fi Ssid, all of its bytes (ASCII)
  NodeTextUsbWwidSerial = 7,  // UsbWwid SerialNumber, to the end (CHAR16)
};

struct NodeFormatterLimit {
  UINT8 Type;
  UINT8 SubType;
  UINT16 MinimumLength;
  NodeTextCheck TextCheck;
};

struct NodeTypeNameEntry {
  UINT8 Type;
  const CHAR16* Name;
};

inline constexpr UINTN NodeFormatterCount = 49;

// The 49 rows, then an all-zero entry.
extern const NodeFormatterEntry NodeFormatterTable[NodeFormatterCount + 1];
// Row i's requirements, for the walkers; the routines accept anything a
// walker lets through. Row i names the node kind of NodeFormatterTable row i,
// and its minimum is that kind's length in NodeLayoutTable (both checked when
// the table is compiled).
extern const NodeFormatterLimit NodeFormatterLimitTable[NodeFormatterCount];
// Types 1 to 5 and their generic names, then a zero entry.
extern const NodeTypeNameEntry NodeTypeNameTable[6];

// The row of every type and subtype that has one, built at compile time from
// the table so a lookup is one load: types 1 to 5 and the end type have rows,
// with subtypes below 32; any other entry is NodeFormatterCount.
inline constexpr UINTN NodeFormatterIndexedSubTypes = 32;
inline constexpr UINTN NodeFormatterIndexedTypes = 7;
struct NodeFormatterRowIndex {
  UINT8 Row[NodeFormatterIndexedTypes][NodeFormatterIndexedSubTypes];
};
extern const NodeFormatterRowIndex NodeFormatterRows;
static_assert(NodeFormatterCount < 0xFF);

// The index's slot of a node type: 1 to 5 for types 1 to 5, 6 for the end
// type, 0 (no rows) for any other.
constexpr UINTN NodeFormatterTypeSlot(UINT8 type) {
  return type >= 1 && type <= 5 ? type : type == END_DEVICE_PATH_TYPE ? 6 : 0;
}

// The row index of a type and subtype, or NodeFormatterCount when no row has them.
inline UINTN FindNodeFormatter(UINT8 type, UINT8 subType) {
  if (subType >= NodeFormatterIndexedSubTypes) {
    return NodeFormatterCount;
  }
  return NodeFormatterRows.Row[NodeFormatterTypeSlot(type)][subType];
}

// True when node (Length bytes, Length at least 4) meets row's limits.
bool NodeMeetsFormatterLimit(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row);

// True when a text field of node (which meets row's limits) holds a character
// that the parser would take as syntax once the routine prints the field as
// it stands: "," "(" or ")" inside a Name(arguments) node; "/" "," or "(" in
// a file-path name, which is printed bare (a ")" there parses back as it is).
bool NodeTextNeedsGenericForm(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row);

// True when the text fields of node (of row, at least its minimum length)
// let the routine print it: NodeMeetsFormatterLimit, and without displayOnly
// not NodeTextNeedsGenericForm.
bool NodeTextFieldsTakeRoutine(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row,
                               BOOLEAN displayOnly);

// The routine of node (Length bytes, Length at least 4) when its row's
// limits let it be called, or null when the node prints in the generic form:
// no row, below the row's limits, or a text field that
// NodeTextFieldsTakeRoutine refuses. Inline, as the whole-path walker asks
// it for every node.
inline NodeFormatRoutine NodeFormatterFor(const EFI_DEVICE_PATH_PROTOCOL* node,
                                          BOOLEAN displayOnly) {
  const UINTN row = FindNodeFormatter(node->Type, node->SubType);
  if (row == NodeFormatterCount) {
    return nullptr;
  }
  const NodeFormatterLimit& limit = NodeFormatterLimitTable[row];
  if (ReadUnaligned16(node->Length) < limit.MinimumLength ||
      (limit.TextCheck != NodeTextNone && !NodeTextFieldsTakeRoutine(node, row, displayOnly))) {
    return nullptr;
  }
  return NodeFormatterTable[row].Routine;
}

// Appends the generic text of any node, which parses back to the same bytes:
// Name(subtype,data) with the type's name from NodeTypeNameTable, or
// Path(type,subtype,data) for other types; numbers in decimal, data as
// upper-case hexadecimal digit pairs, the data argument left out when empty.
void AppendGenericNode(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node);

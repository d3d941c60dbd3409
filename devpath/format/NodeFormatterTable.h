// The table that maps a node's type and subtype to its format routine, with
// each row's node shape taken from NodeLayoutTable (minimum length and text
// fields), and the generic text form of any node. The routines themselves
// are declared by family (Format*.h).
#pragma once

#include "devpath/format/TextBuffer.h"
#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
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

struct NodeTypeNameEntry {
  UINT8 Type;
  const CHAR16* Name;
};

// One row for each row of NodeLayoutTable, in any order (both checked when
// the table is compiled), then an all-zero entry.
inline constexpr UINTN NodeFormatterCount = NodeLayoutCount;
extern const NodeFormatterEntry NodeFormatterTable[NodeFormatterCount + 1];
// Types 1 to 5 and their generic names, then a zero entry.
extern const NodeTypeNameEntry NodeTypeNameTable[6];

// What FindNodeFormatter gives for a type and subtype that no row has.
inline constexpr UINT8 NoNodeFormatter = 0xFF;
static_assert(NodeFormatterCount < NoNodeFormatter);

// The largest subtype of any node kind, plus one.
constexpr UINTN NodeLayoutSubTypeBound() {
  UINTN bound = 0;
  for (const NodeLayoutEntry& entry : NodeLayoutTable) {
    bound = entry.SubType >= bound ? entry.SubType + 1U : bound;
  }
  return bound;
}

// The row of every type and subtype, built at compile time from the table so
// a lookup is one load: types 1 to 5 and the end type, each subtype up to the
// largest a node kind has; NoNodeFormatter where no row has them. Beside
// it, row i's node shape copied from NodeLayoutTable, which the walkers
// check before they call the routine; the routines accept anything a walker
// lets through.
inline constexpr UINTN NodeFormatterIndexedTypes = 7;
inline constexpr UINTN NodeFormatterIndexedSubTypes = NodeLayoutSubTypeBound();
struct NodeFormatterRowIndex {
  UINT8 Row[NodeFormatterIndexedTypes][NodeFormatterIndexedSubTypes];
};
extern const NodeFormatterRowIndex NodeFormatterRows;
struct NodeFormatterShapeTable {
  NodeLayoutEntry Shape[NodeFormatterCount];
};
extern const NodeFormatterShapeTable NodeFormatterShapes;

// The index's slot of a node type: 1 to 5 for types 1 to 5, 6 for the end
// type, 0 (no rows) for any other.
constexpr UINTN NodeFormatterTypeSlot(UINT8 type) {
  return type >= 1 && type <= 5 ? type : type == END_DEVICE_PATH_TYPE ? 6 : 0;
}

// The row index of a type and subtype, or NoNodeFormatter when no row has them.
inline UINTN FindNodeFormatter(UINT8 type, UINT8 subType) {
  if (subType >= NodeFormatterIndexedSubTypes) {
    return NoNodeFormatter;
  }
  return NodeFormatterRows.Row[NodeFormatterTypeSlot(type)][subType];
}

// True when the text fields of node (of row, at least its minimum length)
// let the routine print it: every zero-ended text ends inside the node, and
// without displayOnly no text holds a character that the parser would take
// as syntax once the routine prints the field as it stands: "," "(" or ")"
// inside a Name(arguments) node; "/" "," or "(" in a bare file-path name (a
// ")" there parses back as it is).
bool NodeTextFieldsTakeRoutine(const EFI_DEVICE_PATH_PROTOCOL* node, UINTN row,
                               BOOLEAN displayOnly);

// The routine of node (Length bytes, Length at least 4) when its row's
// shape lets it be called, or null when the node prints in the generic form:
// no row, shorter than the row's minimum, or a text field that
// NodeTextFieldsTakeRoutine refuses. Inline, as the whole-path walker asks
// it for every node.
inline NodeFormatRoutine NodeFormatterFor(const EFI_DEVICE_PATH_PROTOCOL* node,
                                          BOOLEAN displayOnly) {
  const UINTN row = FindNodeFormatter(node->Type, node->SubType);
  if (row == NoNodeFormatter) {
    return nullptr;
  }
  const NodeLayoutEntry& shape = NodeFormatterShapes.Shape[row];
  if (ReadUnaligned16(node->Length) < shape.MinimumLength ||
      (shape.Text.Count != 0 && !NodeTextFieldsTakeRoutine(node, row, displayOnly))) {
    return nullptr;
  }
  return NodeFormatterTable[row].Routine;
}

// Appends the generic text of any node, which parses back to the same bytes:
// Name(subtype,data) with the type's name from NodeTypeNameTable, or
// Path(type,subtype,data) for other types; numbers in decimal, data as
// upper-case hexadecimal digit pairs, the data argument left out when empty.
void AppendGenericNode(TextBuffer* buffer, const EFI_DEVICE_PATH_PROTOCOL* node);

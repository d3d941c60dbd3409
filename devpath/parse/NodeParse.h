// Building device-path nodes from the text of one node: node allocation, the
// argument tokenizer, the number converters and the table of node names.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// Returns a zero-filled pool node of length bytes with its header set, or
// null when length is below 4 or the pool is exhausted. The caller frees it
// with FreePool.
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length);

// Returns the argument at *cursor and moves the cursor past it. The comma
// that ends the argument is overwritten with a zero. Once the text is used
// up, every call returns an empty text; never returns null.
CHAR16* NextArgument(CHAR16** cursor);

// Converts an argument: hexadecimal when an x or X follows its leading spaces
// and zeros, decimal otherwise. Gives 0 for text without digits and for text
// longer than TextBound characters, and all bits set on overflow.
UINT64 ArgToNumber(const CHAR16* text);

// Stores ArgToNumber(text) at destination, which may be unaligned.
void ArgToNumber64(const CHAR16* text, void* destination);

// A parse routine takes the writable, zero-ended text between a node name's
// parentheses and returns a new node, or null when the node cannot be built
// (memory exhausted, a node longer than 65,535 bytes, or Dns without
// addresses). It may overwrite commas in the text with zeros.
typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeParseRoutine)(CHAR16* text);

struct NodeParserEntry {
  const CHAR16* Name;
  NodeParseRoutine Parse;
};

inline constexpr UINTN NodeParserTableEntries = 86;

// Every node name with its parse routine, ended by an entry whose two fields
// are null. Names are matched exactly, case included.
extern const NodeParserEntry NodeParserTable[NodeParserTableEntries + 1];

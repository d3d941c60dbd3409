// The table of node names: every name the text form knows, with the routine
// that builds its node from the text of its arguments.
#pragma once

#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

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

// The entry whose name is the length characters at name, matched exactly
// (case included), or null when no entry has that name.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length);

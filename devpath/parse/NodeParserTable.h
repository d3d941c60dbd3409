// The table of node names: every name the text form knows, with the routine
// that builds its node from the text of its arguments.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// A name with the routine that reads its arguments and builds its node
// (the ParseX of each name runs it on a zero-ended text), the node kind it
// builds (NodeKindAny where the text gives the type or subtype), and what
// the walker must know of it.
struct NodeParserEntry {
  const CHAR16* Name;
  NodeReadRoutine Read;
  UINT8 Type;
  UINT8 SubType;
  UINT8 Flags = 0;
};

// The type or subtype of a row that takes it from its arguments.
inline constexpr UINT8 NodeKindAny = 0xFF;
// Flags: an empty argument list builds no node, as it names nothing the
// node must hold (Dns() names no server address).
inline constexpr UINT8 NodeParserNeedsArguments = 0x01;

// Every node name with its routine, ended by an entry whose name is null;
// NodeParserTableEntries rows before it. Names are matched exactly, case
// included.
extern const NodeParserEntry NodeParserTable[];
extern const UINTN NodeParserTableEntries;

// The entry whose name is the length characters at name, matched exactly
// (case included), or null when no entry has that name.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length);

// The table of node names: every name the text form knows, with the routine
// that builds its node from the text of its arguments.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// A parse routine takes the zero-ended text between a node name's
// parentheses and returns a new pool node, or null when the node cannot be
// built (memory exhausted, a node longer than 65,535 bytes, or Dns without
// addresses). It leaves the text as it is.
typedef EFI_DEVICE_PATH_PROTOCOL* (*NodeParseRoutine)(CHAR16* text);

// A name with its parse routine and the reader routine the walker calls for
// it (the same routine: Parse runs Read on its text).
struct NodeParserEntry {
  const CHAR16* Name;
  NodeParseRoutine Parse;
  NodeReadRoutine Read;
};

inline constexpr UINTN NodeParserTableEntries = 86;

// Every node name with its parse routine, ended by an entry whose two fields
// are null. Names are matched exactly, case included.
extern const NodeParserEntry NodeParserTable[NodeParserTableEntries + 1];

// The entry whose name is the length characters at name, matched exactly
// (case included), or null when no entry has that name.
const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length);

// The parse routines several families build on: raw-data nodes and vendor
// nodes, each of a type (and subtype) the caller gives.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/Uefi.h"

// A node of the given type whose subtype is the next argument and whose data
// is the one after it as hexadecimal digit pairs (an odd last digit is
// dropped; a non-digit leaves all data zero).
bool ReadRawNode(NodeArguments& in, UINT8 type, const Argument& subType);
bool ReadRawNode(NodeArguments& in, UINT8 type);
// A vendor node: GUID, then hexadecimal data of (digits + 1) / 2 bytes.
bool ReadVendorNode(NodeArguments& in, UINT8 type, UINT8 subType);

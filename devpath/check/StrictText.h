// The strict check of device-path text: says where a text does not mean what
// it says, beside the parsers, which never reject an argument. It is the
// parser's own walk in its strict mode (ParseDevicePathText.cpp): the same
// nodes, instances, names and arguments, each argument read by the same
// reader, which reports what it would take silently. It allocates nothing,
// changes nothing and builds no node.
#pragma once

#include "devpath/parse/PathProblem.h"
#include "uefi/Uefi.h"

// The most problems of one text handed to the sink; the check goes on
// counting the rest without describing them.
inline constexpr UINTN StrictProblemLimit = 100;

// Checks a whole device-path text (nodes and instances as
// ParseDevicePathText reads them) and hands the first StrictProblemLimit
// problems to sink, which may be null to count them only. Returns the number
// of problems found, those past the limit included; a null text is one
// EmptyNode problem. Its cost is linear in the text.
UINTN CheckDevicePathText(const CHAR16* text, PathProblemSink sink, void* context);

// The same for the text of one node, as ParseDeviceNodeText reads it: a
// separator outside parentheses is text after the node.
UINTN CheckDeviceNodeText(const CHAR16* text, PathProblemSink sink, void* context);

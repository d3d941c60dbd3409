// Whole device-path text to its binary form, and the text of one node.
//
// Text form: nodes are separated by "/" and instances by ",", both only
// outside parentheses. A node is Name(arguments), with Name matched exactly
// (case included) against NodeParserTable and the text up to the matching
// ")" handed to the node's parse routine; parentheses inside the arguments
// nest. A node text without "(" is a file-path node (media type 4, subtype
// 4) holding its characters and a zero character. The text is taken as it
// stands: whitespace is never skipped, so a space outside parentheses belongs
// to the node text (it is part of a file path, makes a name unknown, or is
// text after ")"). An empty text is the empty path: only the end node.
//
// An instance may be empty: nothing before the first ",", between two or
// after the last contributes no node, so "," is two empty instances (an
// end-of-instance node and the end node), matching how an empty instance of
// a binary path is written. A node may not be empty: "A//B", "A/", "/A",
// "A/,B" and "A,/B" are refused. The text may not hold an end-of-path node
// (type 0x7F subtype 0xFF, e.g. Path(127,255)): the parser adds the only one,
// and one in the middle would cut off every node after it when the path is
// read. Path(127,1) is an end-of-instance node and is accepted.
#pragma once

#include "devpath/parse/PathProblem.h"
#include "uefi/DevicePath.h"
#include "uefi/Uefi.h"

// What a conversion produced. On success Path is a pool block (the caller
// frees it with FreePool) holding Size bytes and Error is None; on failure
// Path is null and the error fields say what went wrong and where: the first
// problem of the text that is not a warning (PathProblem.h), since the parse
// routines never refuse an argument, one of its structure or of building.
struct DevicePathTextResult {
  EFI_DEVICE_PATH_PROTOCOL* Path;
  UINTN Size;
  PathProblemKind Error;
  // Index of the character where the problem was found (0 = first).
  UINTN ErrorOffset;
  // The failing node's name, as an index and a length into the text; both 0
  // for an empty node. For a file-path node it spans the whole node text.
  UINTN NameOffset;
  UINTN NameLength;
  // The failing node is a file-path node rather than Name(arguments).
  BOOLEAN FilePathNode;
};

// Converts a whole device-path text: its nodes, an end-of-instance node
// after every instance but the last (empty instances included), and an
// end-of-path node. Returns EFI_SUCCESS, or on any error frees everything it
// built and returns EFI_INVALID_PARAMETER (null pointers, malformed text, an
// end-of-path node in the text), EFI_NOT_FOUND (unknown name) or
// EFI_OUT_OF_RESOURCES (a node or the path not built). The nodes are built
// in the path's own block and the arguments read where they stand, so
// however many nodes the text has, the parse takes one pool block for a short
// path, two for a long path of common nodes and at most three for any text.
EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result);

// Converts the text of exactly one node, Name(arguments) or a file path,
// into that node alone, without an end node. A separator outside
// parentheses is text after the node, and an empty text is an empty node.
// Any node the routine builds is returned, an end-of-path node included.
// Statuses as for ParseDevicePathText.
EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result);

// The strict check of device-path text: says where a text does not mean what
// it says, beside the parsers, which never reject an argument. It is the
// parser's own walk in its strict mode (ParseDevicePathText.cpp): the same
// nodes, instances, names and arguments, each argument read by the same
// reader, which reports what it would take silently. It allocates nothing,
// changes nothing and builds no node.
#pragma once

#include "uefi/NodeKeywords.h"
#include "uefi/Uefi.h"

enum class StrictProblemKind : UINT8 {
  // Structure of the text, as the parser refuses it.
  EmptyNode,
  UnknownNodeName,
  MissingCloseParenthesis,
  TextAfterNode,
  EndOfPathNode,
  // The node's arguments.
  TooManyArguments,
  // Dns() names no address.
  MissingAddress,
  // An argument after the empty one that ends an AcpiAdr list.
  ArgumentAfterListEnd,
  // Value: what the parser reads.
  NotANumber,
  // Value: what the field keeps; Limit: the largest value it holds.
  NumberTooLarge,
  // A value the field holds but that has no meaning there; Limit: the
  // largest one with a meaning.
  NumberAboveLimit,
  // HD format 1 or 2 as a number: only the signature type is set.
  FormatNumberForKeyword,
  // A numeric SAS topology with bits that its kind does not use.
  TopologyBitsUnused,
  // Keywords are the valid ones.
  NotAKeyword,
  MalformedGuid,
  MalformedIpv4Address,
  MalformedIpv6Address,
  // Position: the "/" of an address prefix, which the node does not hold.
  AddressPrefixIgnored,
  OddHexLength,
  // Position: the first character that is not a hexadecimal digit.
  NotHexadecimal,
  // Value: the bytes given; Minimum and Limit: the bytes the node takes.
  WrongByteCount,
  MalformedEui64,
  MalformedEisaId,
  // Value: the product number; the node keeps its low 16 bits.
  EisaProductTooLarge,
  // Value: the characters given; Limit: the characters the field holds.
  TextTooLong,
  // Position: a character above 0xFF in text stored one byte per character.
  CharacterTooWide,
  // An argument the node has no place for, given another argument; Value:
  // that other argument's number. (An HD signature after a numeric format;
  // the SAS location, connection and drive bay without a topology that has
  // them.)
  ArgumentIgnored,
  // One of two arguments that count only together (gateway and mask or
  // prefix length) without the other; Value: the other's number.
  ArgumentWithoutPartner,
  // Warnings, which the text means as written but which are seldom meant:
  // a "/" between two file-path nodes (Position: the "/"), where a file path
  // written with "/" becomes one node per piece; and a file path ending in
  // "\" (Position: the "\").
  FilePathSlash,
  FilePathTrailingBackslash,
};

// True for the kinds that warn of a text that parses as written.
constexpr bool IsStrictWarning(StrictProblemKind kind) {
  return kind == StrictProblemKind::FilePathSlash ||
         kind == StrictProblemKind::FilePathTrailingBackslash;
}

inline constexpr UINTN NoNodeRule = ~static_cast<UINTN>(0);
inline constexpr UINTN MaxSuggestions = 3;

// The most problems of one text handed to the sink; the check goes on
// counting the rest without describing them.
inline constexpr UINTN StrictProblemLimit = 100;

// A hint beside an unknown name.
enum class StrictNameHint : UINT8 {
  None,
  // File(...): a file path is written bare, as the file-path node's text.
  BareFilePath,
};

struct StrictProblem {
  StrictProblemKind Kind;
  // Index of the character the problem is at (0 = first).
  UINTN Position;
  // The node's name (for a file-path node, its whole text) in the text.
  UINTN NameOffset;
  UINTN NameLength;
  // The node's row in NodeParserTable, or NoNodeRule.
  UINTN NodeRule;
  // The argument's number (1 = first), 0 for a problem of the whole node,
  // and its characters in the text.
  UINTN Argument;
  UINTN ArgumentOffset;
  UINTN ArgumentLength;
  // For an argument: the bits its field keeps (0 when it is no number), and
  // the keywords it may be, with whether a number may stand instead.
  UINT8 FieldBits;
  bool KeywordOrNumber;
  const KeywordTable* Keywords;
  UINT64 Value;
  UINT64 Minimum;
  UINT64 Limit;
  // For UnknownNodeName: the rows of the closest known names, best first,
  // and a hint.
  UINTN Suggestions[MaxSuggestions];
  UINTN SuggestionCount;
  StrictNameHint Hint;
};

// Receives each problem in text order; context is the caller's.
typedef void (*StrictProblemSink)(void* context, const StrictProblem& problem);

// Checks a whole device-path text (nodes and instances as
// ParseDevicePathText reads them) and hands the first StrictProblemLimit
// problems to sink, which may be null to count them only. Returns the number
// of problems found, those past the limit included; a null text is one
// EmptyNode problem. Its cost is linear in the text.
UINTN CheckDevicePathText(const CHAR16* text, StrictProblemSink sink, void* context);

// The same for the text of one node, as ParseDeviceNodeText reads it: a
// separator outside parentheses is text after the node.
UINTN CheckDeviceNodeText(const CHAR16* text, StrictProblemSink sink, void* context);

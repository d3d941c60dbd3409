// The problems of device-path text, one vocabulary for the parser and the
// strict check: the walker reports every problem it finds through one sink
// (NodeArguments.h's PathProblemReporter). The parser's sink keeps the first
// problem that is not a warning and stops the walk, so a parse error is that
// problem; the strict check's sink collects them all and the walk goes on
// wherever the text can still be read.
#pragma once

#include "uefi/NodeKeywords.h"
#include "uefi/Uefi.h"

enum class PathProblemKind : UINT8 {
  None,
  // The structure of the text, which the parser refuses: nothing where a node
  // must be (next to a "/", or an empty node text); Name( with a name that
  // is not in NodeParserTable; Name( without the matching ")"; something
  // other than a separator or the end after a node's ")"; a node that builds
  // an end-of-path node (type 0x7F subtype 0xFF), which would end the path
  // early.
  EmptyNode,
  UnknownNodeName,
  MissingCloseParenthesis,
  TextAfterNode,
  EndOfPathNode,
  // A node whose row needs arguments written without any: Dns() names no
  // server address.
  MissingAddress,
  // The parser alone: the node was not built (memory ran out, or the node
  // would pass 65,535 bytes); memory for the path ran out; the text or the
  // result pointer was null.
  NodeNotBuilt,
  OutOfMemory,
  InvalidParameter,
  // The node's arguments, which the strict check reports and the parser
  // reads as they are.
  TooManyArguments,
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
constexpr bool IsPathProblemWarning(PathProblemKind kind) {
  return kind == PathProblemKind::FilePathSlash ||
         kind == PathProblemKind::FilePathTrailingBackslash;
}

inline constexpr UINTN NoNodeRule = ~static_cast<UINTN>(0);
inline constexpr UINTN MaxSuggestions = 3;

// A hint beside an unknown name.
enum class StrictNameHint : UINT8 {
  None,
  // File(...): a file path is written bare, as the file-path node's text.
  BareFilePath,
};

struct PathProblem {
  PathProblemKind Kind;
  // Index of the character the problem is at (0 = first).
  UINTN Position;
  // The node's name (for a file-path node, its whole text) in the text.
  UINTN NameOffset;
  UINTN NameLength;
  // The node's row in NodeParserTable, or NoNodeRule.
  UINTN NodeRule;
  // The node is a file-path node (its name is its whole text).
  bool FilePathNode;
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
typedef void (*PathProblemSink)(void* context, const PathProblem& problem);

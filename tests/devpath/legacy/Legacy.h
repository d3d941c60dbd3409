// The device-path parser and strict check as they were before the typed
// argument reader, kept in namespace legacy for the differential test only:
// the new reader must give the same nodes, errors and problems.
#pragma once

#include "lib/memory/Unaligned.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/Uefi.h"

namespace legacy {

// ---- parse/NodeArena.h
// The block a whole-path parse builds its nodes in, one after the other, so
// that a path of any length takes a fixed number of pool blocks.

// A pool block holding Size bytes of finished nodes, with room for Capacity.
// Rest is the text still to be parsed, kept current by the walker (null when
// there is none to plan from). The first growth measures Rest once and sizes
// the block for it at the density of common nodes; a text denser than that
// grows it once more, to the most its nodes can take; only a node longer
// than that bound (none is) would make the block double after that.
struct NodeArena {
  UINT8* Bytes;
  UINTN Size;
  UINTN Capacity;
  const CHAR16* Rest;
  // The capacity of the second growth; 0 until the first growth.
  UINTN Planned;
  bool Measured;
};

// Makes room for extra more bytes after Size, moving the nodes to a larger
// block when needed. False when the pool is exhausted, with the arena as it
// was.
bool ReserveNodeArena(NodeArena* arena, UINTN extra);

// Lends the arena to the next NewNode call only: that call builds its node at
// Bytes + Size (reserving the room, but leaving Size to the lender) instead of
// in a pool block of its own; every other NewNode call uses the pool. The
// lender calls it just before one parse routine that builds its node with one
// NewNode and never reallocates or frees it, and calls EndNodeArenaLoan right
// after; a node at Bytes + Size is then the routine's. The loan belongs to
// the calling thread (the firmware has one), and a routine never runs a
// walker itself, so loans do not nest.
void LendNodeArena(NodeArena* arena);
void EndNodeArenaLoan();

// ---- parse/Arguments.h
// The argument tokenizer and the converters the parse routines share to turn
// argument text into node fields.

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

// Text lengths are measured up to this many characters. Every node whose
// size follows an argument's length grows by at least one byte for every two
// characters, so a longer argument always makes a node past 65,535 bytes.
inline constexpr UINTN ArgumentLengthCap = 0x20000;

// The length of an argument, at most ArgumentLengthCap.
UINTN ArgumentLength(const CHAR16* text);

// True when text equals keyword exactly, case included. An empty text matches
// no keyword.
bool ArgumentIs(const CHAR16* text, const CHAR16* keyword);

struct KeywordValue {
  const CHAR16* Keyword;
  UINT64 Value;
};

// Looks text up in a keyword table; stores the value of the first match.
template <UINTN Count>
bool LookUpKeyword(const CHAR16* text, const KeywordValue (&table)[Count], UINT64* value) {
  for (const KeywordValue& entry : table) {
    if (ArgumentIs(text, entry.Keyword)) {
      *value = entry.Value;
      return true;
    }
  }
  return false;
}

// Writes the low 8 bits of the first count characters of text to output.
void StoreTextBytes(UINT8* output, const CHAR16* text, UINTN count);

// Returns the piece of text at *cursor up to the next separator, which is
// overwritten with a zero, and moves the cursor past it. At the end of the
// text it returns the empty text and leaves the cursor there.
CHAR16* NextPiece(CHAR16** cursor, CHAR16 separator);

// Parses a registry-format GUID into the 16 bytes at field, which may be
// unaligned. A malformed text leaves the field as it was.
void StoreGuidText(UINT8* field, const CHAR16* text);

// Copies a GUID constant into the 16 bytes at field.
void StoreGuid(UINT8* field, const EFI_GUID& guid);

// ---- parse/NewNode.h
// Building device-path nodes: allocation of a node with its header set, and
// the field writes the parse routines make through the layouts of
// uefi/DevicePathNodes.h.

// Returns a zero-filled pool node of length bytes with its header set, or
// null when length is below 4 or the pool is exhausted. The caller frees it
// with FreePool.
EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length);

// NewNode for a length computed from text: null when length passes 65,535
// bytes, so a node is never built with a wrapped 16-bit length.
EFI_DEVICE_PATH_PROTOCOL* NewSizedNode(UINT8 type, UINT8 subType, UINTN length);

// The low-order bytes of a value, for fields narrower than 64 bits.
inline UINT8 Low8(UINT64 value) {
  return static_cast<UINT8>(value);
}
inline UINT16 Low16(UINT64 value) {
  return static_cast<UINT16>(value);
}
inline UINT32 Low32(UINT64 value) {
  return static_cast<UINT32>(value);
}

// The node as bytes, for writing fields at their offsets.
inline UINT8* NodeBytes(EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<UINT8*>(node);
}

// The first byte of a field of node, for fields written as bytes.
template <typename T>
UINT8* NodeAt(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<T> field) {
  return NodeBytes(node) + field.Offset;
}
inline UINT8* NodeAt(EFI_DEVICE_PATH_PROTOCOL* node, NodeTail tail) {
  return NodeBytes(node) + tail.Offset;
}

// Stores a number in a field of its own width, unaligned. A value of another
// width does not compile: narrow it first (Low8, Low16, Low32).
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT8> field, UINT8 value) {
  *NodeAt(node, field) = value;
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT16> field, UINT16 value) {
  WriteUnaligned16(NodeAt(node, field), value);
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT32> field, UINT32 value) {
  WriteUnaligned32(NodeAt(node, field), value);
}
inline void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<UINT64> field, UINT64 value) {
  WriteUnaligned64(NodeAt(node, field), value);
}
template <typename T, typename V>
void NodeWrite(EFI_DEVICE_PATH_PROTOCOL* node, NodeField<T> field, V value) = delete;

// ---- parse/DevicePathText.h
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

enum class DevicePathTextError : UINT8 {
  None,
  // The text pointer or the result pointer was null.
  InvalidParameter,
  // Nothing where a node must be: next to a "/", or an empty node text.
  EmptyNode,
  // Name( with a name that is not in NodeParserTable.
  UnknownNodeName,
  // Name( without the matching ")".
  MissingCloseParenthesis,
  // Something other than a separator or the end after a node's ")".
  TextAfterNode,
  // The node's routine returned null, or a file path too long for a node:
  // memory ran out or the node would pass 65,535 bytes.
  NodeNotBuilt,
  // Dns() names no server address.
  DnsWithoutAddress,
  // Memory for the argument copy or for the path itself ran out.
  OutOfMemory,
  // A node of the path text built an end-of-path node (type 0x7F subtype
  // 0xFF), which would end the path early.
  EndOfPathInText,
};

// What a conversion produced. On success Path is a pool block (the caller
// frees it with FreePool) holding Size bytes; on failure Path is null and
// the error fields say what went wrong and where.
struct DevicePathTextResult {
  EFI_DEVICE_PATH_PROTOCOL* Path;
  UINTN Size;
  DevicePathTextError Error;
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
// in the path's own block, so however many nodes the text has, the parse
// takes one pool block for a short path, two for a long path of common
// nodes, at most three for any text, and one more for an argument text of
// 256 characters or more.
EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result);

// Converts the text of exactly one node, Name(arguments) or a file path,
// into that node alone, without an end node. A separator outside
// parentheses is text after the node, and an empty text is an empty node.
// Any node the routine builds is returned, an end-of-path node included.
// Statuses as for ParseDevicePathText.
EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result);

// ---- parse/NodeParserTable.h
// The table of node names: every name the text form knows, with the routine
// that builds its node from the text of its arguments.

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

// ---- parse/ParseGenericHardwareAcpi.h
// The parse routines of the generic raw-data nodes, the hardware nodes (type
// 1) and the ACPI nodes (type 2), and the shared routines other names build on.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.

// A node of the given type whose subtype is the first argument and whose data
// is the second argument's hexadecimal digit pairs (an odd last digit is
// dropped; a non-digit leaves all data zero).
EFI_DEVICE_PATH_PROTOCOL* ParseRawNode(UINT8 type, CHAR16* text);
// A vendor node: GUID, then hexadecimal data of (digits + 1) / 2 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(CHAR16* text, UINT8 type, UINT8 subType);
// The 32-bit packed EISA ID of a text such as PNP0A03.
UINT32 PackEisaId(const CHAR16* text);
// An ACPI node with HID PNP followed by productNumber, UID from the text.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiWellKnown(CHAR16* text, UINT16 productNumber);

EFI_DEVICE_PATH_PROTOCOL* ParsePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseHardwarePath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMediaPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBbsPath(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePci(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcCard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMapped(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenHw(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePciRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRoot(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFloppy(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSerial(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExp(CHAR16* text);
// Grows its node by 4 bytes per value; frees it and returns null when a
// growth fails or the node would pass 65,535 bytes.
EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdr(CHAR16* text);

// ---- parse/ParseMessagingStorage.h
// The parse routines of the messaging nodes (type 3) for storage and bus
// devices, and of the vendor-defined messaging nodes for terminals, flow
// control, SAS and the debug port.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.

// The 16-bit SAS DeviceTopology from its four argument texts.
UINT16 ParseSasTopology(const CHAR16* deviceType, const CHAR16* location, const CHAR16* connection,
                        const CHAR16* driveBay);

EFI_DEVICE_PATH_PROTOCOL* ParseAta(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseScsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibre(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFibreEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI1394(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUSB(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseI2O(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseInfiniband(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMsg(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenPcAnsi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenVt100Plus(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenUtf8(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUartFlowCtrl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSAS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSasEx(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseNVMe(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUFS(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseeMMC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseDebugPort(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseSata(CHAR16* text);

// ---- parse/ParseMessagingNetwork.h
// The parse routines of the network messaging nodes (type 3): MAC, IPv4, IPv6,
// iSCSI, VLAN, DNS and URI.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.

// 17 for "UDP", 6 for "TCP", otherwise the argument's number.
UINT64 ParseIpProtocol(const CHAR16* text);

EFI_DEVICE_PATH_PROTOCOL* ParseMAC(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv4(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseIPv6(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseiSCSI(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVlan(CHAR16* text);
// Null also for an empty argument text, which names no server address.
EFI_DEVICE_PATH_PROTOCOL* ParseDns(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUri(CHAR16* text);

// ---- parse/ParseMessagingUsbUartWireless.h
// The parse routines of the messaging nodes (type 3) for the serial line, USB
// devices and wireless links.
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.

// Where a USB class node's class and subclass come from: the next argument
// when the FromText field is nonzero, otherwise the fixed value.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 FixedClass;
  UINT8 SubClassFromText;
  UINT8 FixedSubClass;
};

EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* text, const UsbClassTemplate& classTemplate);

EFI_DEVICE_PATH_PROTOCOL* ParseUart(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClass(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudio(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCControl(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHID(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImage(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinter(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorage(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHub(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCData(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCard(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideo(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnostic(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWireless(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdate(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridge(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurement(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwid(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseUnit(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetooth(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseWiFi(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLE(CHAR16* text);

// ---- parse/ParseMediaBbs.h
// The parse routines of the media nodes (type 4) and the BIOS boot
// specification node (type 5).
//
// Each routine is a NodeParseRoutine (NodeParserTable.h): it takes the
// writable argument text of one node and returns a new pool node, or null when
// the node cannot be built. No routine rejects malformed arguments: a missing
// argument reads as empty text, a number without digits as 0, and a GUID,
// byte-string or address that does not parse leaves its field zero.

EFI_DEVICE_PATH_PROTOCOL* ParseHD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseCDROM(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVenMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseMedia(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFv(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseFvFile(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseOffset(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseRamDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualDisk(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParsePersistentVirtualCD(CHAR16* text);
EFI_DEVICE_PATH_PROTOCOL* ParseBBS(CHAR16* text);

// ---- check/StrictNodeRules.h
// What the arguments of every node name may be, for the strict check of
// device-path text. One row per NodeParserTable entry, in the same order; the
// parser table checks the names against these rows at compile time.
//
// The rows follow the node layouts and the parse routines: a number keeps the
// low bits its field has room for, a keyword is matched exactly (case
// included), a GUID is registry-format text, and a byte string is pairs of
// hexadecimal digits. Rows marked "judgment" accept a little more or less than
// the parse routine distinguishes, as their comments say.

enum class ArgumentKind : UINT8 {
  // A decimal number, or hexadecimal after 0x, that fits Field (the bits the
  // parser keeps) and is at most Limit (the largest value with a meaning).
  Number,
  // Hexadecimal digits with or without 0x, as Number.
  HexNumber,
  // One of Keywords, or a Number.
  KeywordOrNumber,
  // One of Keywords; any other text reads as the field's default.
  Keyword,
  // Registry-format GUID text, 8-4-4-4-12 hexadecimal digits.
  Guid,
  Ipv4Address,
  Ipv6Address,
  // An IPv4 or IPv6 address: the first "." or ":" of the node's arguments
  // chooses the family for every address.
  DnsAddress,
  // Pairs of hexadecimal digits: at least Minimum and at most Limit bytes.
  HexBytes,
  // Hexadecimal digit pairs: 6 bytes for interface types 0 and 1 (the next
  // argument), 32 bytes for the others.
  MacAddress,
  // Eight hyphen-separated hexadecimal bytes, such as 00-11-22-33-44-55-66-77.
  Eui64,
  // Three letters and a hexadecimal product number of 16 bits, such as PNP0A03.
  EisaId,
  // An EisaId, or 0 for none.
  EisaIdOrZero,
  // Free text stored one byte per character: at most Limit characters (0 for
  // no limit other than the node's size), each below 0x100.
  ByteText,
  // Free text stored as it is (file paths, serial numbers).
  WideText,
  // HD partition format: MBR, GPT, or an 8-bit signature type other than 1
  // and 2 (a number sets the signature type alone; MBR and GPT set the
  // partition format too).
  PartitionFormat,
  // HD signature: a 32-bit Number after MBR, a Guid after GPT, ignored after
  // a numeric format.
  PartitionSignature,
  // SAS device type: one of Keywords, or a 16-bit topology whose text form
  // keeps every bit: 0 alone when it names no topology, no drive bay bits
  // when it names no bay.
  SasTopology,
};

struct KeywordList {
  const CHAR16* const* Words;
  UINT8 Count;
};

struct ArgumentRule {
  ArgumentKind Kind;
  UINT64 Limit;
  UINT64 Minimum;
  const KeywordList* Keywords;
  UINT64 Field;
};

inline constexpr UINTN MaxRuleArguments = 8;

struct NodeRule {
  const CHAR16* Name;
  // The arguments the node takes. With RepeatLast the last rule repeats for
  // any number of arguments.
  UINT8 Count;
  bool RepeatLast;
  ArgumentRule Arguments[MaxRuleArguments];
  // Two arguments (numbered from 1) that count only together: one without
  // the other is ignored. 0 for none.
  UINT8 Paired[2] = {0, 0};
};

namespace strict_rules {

inline constexpr UINT64 Bits(UINT8 bits) {
  return bits == 64 ? ~0ULL : (1ULL << bits) - 1;
}
inline constexpr ArgumentRule Num(UINT8 bits) {
  return {ArgumentKind::Number, Bits(bits), 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule NumUpTo(UINT64 limit, UINT8 bits) {
  return {ArgumentKind::Number, limit, 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule HexNum(UINT8 bits) {
  return {ArgumentKind::HexNumber, Bits(bits), 0, nullptr, Bits(bits)};
}
inline constexpr ArgumentRule KeyOrNum(const KeywordList& keywords, UINT8 bits) {
  return {ArgumentKind::KeywordOrNumber, Bits(bits), 0, &keywords, Bits(bits)};
}
inline constexpr ArgumentRule KeyOrNumUpTo(const KeywordList& keywords, UINT64 limit, UINT8 bits) {
  return {ArgumentKind::KeywordOrNumber, limit, 0, &keywords, Bits(bits)};
}
inline constexpr ArgumentRule Key(const KeywordList& keywords) {
  return {ArgumentKind::Keyword, 0, 0, &keywords, 0};
}
inline constexpr ArgumentRule Of(ArgumentKind kind, UINT64 limit = 0, UINT64 minimum = 0) {
  return {kind, limit, minimum, nullptr, 0};
}
inline constexpr ArgumentRule GuidText = Of(ArgumentKind::Guid);
inline constexpr ArgumentRule Text = Of(ArgumentKind::ByteText);
// Data bytes of a raw node (65,535 - 4) and of a vendor node (65,535 - 20).
inline constexpr ArgumentRule RawData = Of(ArgumentKind::HexBytes, 65531);
inline constexpr ArgumentRule VendorData = Of(ArgumentKind::HexBytes, 65515);

#define QEV_KEYWORDS(name, ...)                                                                    \
  inline constexpr const CHAR16* name##Words[] = {__VA_ARGS__};                                    \
  inline constexpr KeywordList name = {name##Words, sizeof name##Words / sizeof name##Words[0]}

QEV_KEYWORDS(AtaChannel, u"Primary", u"Secondary");
QEV_KEYWORDS(AtaDrive, u"Master", u"Slave");
// Judgment: "None" is no keyword of the parser, but any text that is none of
// its keywords gives no flow control, which is what None says.
QEV_KEYWORDS(FlowControl, u"XonXoff", u"Hardware", u"None");
QEV_KEYWORDS(SasDeviceType, u"NoTopology", u"SATA", u"SAS");
QEV_KEYWORDS(SasLocation, u"External", u"Internal");
QEV_KEYWORDS(SasConnection, u"Expanded", u"Direct");
QEV_KEYWORDS(IpProtocol, u"UDP", u"TCP");
// Judgment: only Static is a keyword of the parser; any other text reads as
// DHCP, the name the formatter prints.
QEV_KEYWORDS(Ipv4Origin, u"Static", u"DHCP");
// Judgment: any text but the first two reads as stateful auto-configuration.
QEV_KEYWORDS(Ipv6Origin, u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure");
// Judgment: any text but CRC32C reads as no digest, which None says.
QEV_KEYWORDS(IscsiDigest, u"None", u"CRC32C");
// Judgment: any text but None and CHAP_UNI reads as CHAP_BI.
QEV_KEYWORDS(IscsiAuthentication, u"None", u"CHAP_UNI", u"CHAP_BI");
// Judgment: any text but TCP reads as the reserved protocol 1, which the
// formatter prints as "reserved".
QEV_KEYWORDS(IscsiProtocol, u"TCP", u"reserved");
QEV_KEYWORDS(UartDefault, u"DEFAULT");
// Judgment: the parser looks only at the first letter; the strict check asks
// for the letter alone.
QEV_KEYWORDS(UartParity, u"D", u"N", u"E", u"O", u"M", u"S");
QEV_KEYWORDS(UartStopBits, u"D", u"1", u"1.5", u"2");
QEV_KEYWORDS(PartitionFormat, u"MBR", u"GPT");
QEV_KEYWORDS(BbsDeviceType, u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network");

#undef QEV_KEYWORDS

inline constexpr NodeRule Raw(const CHAR16* name) {
  return {name, 2, false, {Num(8), RawData}};
}
inline constexpr NodeRule Numbers(const CHAR16* name, UINT8 first, UINT8 second = 0,
                                  UINT8 third = 0) {
  const UINT8 count = third != 0 ? 3 : second != 0 ? 2 : 1;
  return {name, count, false, {Num(first), Num(second), Num(third)}};
}
inline constexpr NodeRule NoArguments(const CHAR16* name) {
  return {name, 0, false, {}};
}
inline constexpr NodeRule UsbClassRule(const CHAR16* name, UINT8 count) {
  // Vendor and product, then as many 8-bit fields as the name leaves to the
  // text (class, subclass, protocol); an empty field is a wildcard.
  return {name, count, false, {Num(16), Num(16), Num(8), Num(8), Num(8)}};
}
inline constexpr NodeRule RamDiskRule(const CHAR16* name, bool withGuid) {
  return {name, static_cast<UINT8>(withGuid ? 4 : 3), false, {Num(64), Num(64), Num(16), GuidText}};
}

} // namespace strict_rules

inline constexpr UINTN StrictNodeRuleCount = 86;

inline constexpr NodeRule StrictNodeRules[StrictNodeRuleCount] = {
    {u"Path", 3, false, {strict_rules::Num(8), strict_rules::Num(8), strict_rules::RawData}},
    strict_rules::Raw(u"HardwarePath"),
    strict_rules::Numbers(u"Pci", 8, 8),
    strict_rules::Numbers(u"PcCard", 8),
    strict_rules::Numbers(u"MemoryMapped", 32, 64, 64),
    {u"VenHw", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    strict_rules::Numbers(u"Ctrl", 32),
    {u"BMC", 2, false, {strict_rules::Num(8), strict_rules::HexNum(64)}},
    strict_rules::Raw(u"AcpiPath"),
    {u"Acpi", 2, false, {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Num(32)}},
    strict_rules::Numbers(u"PciRoot", 32),
    strict_rules::Numbers(u"PcieRoot", 32),
    strict_rules::Numbers(u"Floppy", 32),
    strict_rules::Numbers(u"Keyboard", 32),
    strict_rules::Numbers(u"Serial", 32),
    strict_rules::Numbers(u"ParallelPort", 32),
    {u"AcpiEx",
     6,
     false,
     {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Of(ArgumentKind::EisaId),
      strict_rules::Num(32), strict_rules::Text, strict_rules::Text, strict_rules::Text}},
    {u"AcpiExp",
     3,
     false,
     {strict_rules::Of(ArgumentKind::EisaId), strict_rules::Of(ArgumentKind::EisaIdOrZero),
      strict_rules::Text}},
    // The list of ADR values ends at the first empty argument.
    {u"AcpiAdr", 1, true, {strict_rules::Num(32)}},
    strict_rules::Raw(u"Msg"),
    // Judgment: channel and drive are 8-bit fields, but only 0 and 1 have a
    // meaning (the text form names no other value).
    {u"Ata",
     3,
     false,
     {strict_rules::KeyOrNumUpTo(strict_rules::AtaChannel, 1, 8),
      strict_rules::KeyOrNumUpTo(strict_rules::AtaDrive, 1, 8), strict_rules::Num(16)}},
    strict_rules::Numbers(u"Scsi", 16, 16),
    strict_rules::Numbers(u"Fibre", 64, 64),
    strict_rules::Numbers(u"FibreEx", 64, 64),
    {u"I1394", 1, false, {strict_rules::HexNum(64)}},
    strict_rules::Numbers(u"USB", 8, 8),
    strict_rules::Numbers(u"I2O", 32),
    {u"Infiniband",
     5,
     false,
     {strict_rules::Num(32), strict_rules::GuidText, strict_rules::Num(64), strict_rules::Num(64),
      strict_rules::Num(64)}},
    {u"VenMsg", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    strict_rules::NoArguments(u"VenPcAnsi"),
    strict_rules::NoArguments(u"VenVt100"),
    strict_rules::NoArguments(u"VenVt100Plus"),
    strict_rules::NoArguments(u"VenUtf8"),
    {u"UartFlowCtrl", 1, false, {strict_rules::Key(strict_rules::FlowControl)}},
    // The location keeps 1 bit and the connection 2; a drive bay is 1 to 256
    // (0 for none). When the device type is NoTopology or a number, the last
    // three arguments are not used.
    {u"SAS",
     8,
     false,
     {strict_rules::Num(64),
      strict_rules::Num(64),
      strict_rules::Num(16),
      {ArgumentKind::SasTopology, strict_rules::Bits(16), 0, &strict_rules::SasDeviceType,
       strict_rules::Bits(16)},
      strict_rules::KeyOrNum(strict_rules::SasLocation, 1),
      strict_rules::KeyOrNum(strict_rules::SasConnection, 2),
      strict_rules::NumUpTo(256, 16),
      strict_rules::Num(32)}},
    {u"SasEx",
     7,
     false,
     {strict_rules::Num(64),
      strict_rules::Num(64),
      strict_rules::Num(16),
      {ArgumentKind::SasTopology, strict_rules::Bits(16), 0, &strict_rules::SasDeviceType,
       strict_rules::Bits(16)},
      strict_rules::KeyOrNum(strict_rules::SasLocation, 1),
      strict_rules::KeyOrNum(strict_rules::SasConnection, 2),
      strict_rules::NumUpTo(256, 16)}},
    {u"NVMe", 2, false, {strict_rules::Num(32), strict_rules::Of(ArgumentKind::Eui64)}},
    strict_rules::Numbers(u"UFS", 8, 8),
    strict_rules::Numbers(u"SD", 8),
    strict_rules::Numbers(u"eMMC", 8),
    strict_rules::NoArguments(u"DebugPort"),
    {u"MAC", 2, false, {strict_rules::Of(ArgumentKind::MacAddress), strict_rules::Num(8)}},
    {u"IPv4",
     6,
     false,
     {strict_rules::Of(ArgumentKind::Ipv4Address),
      strict_rules::KeyOrNum(strict_rules::IpProtocol, 16),
      strict_rules::Key(strict_rules::Ipv4Origin), strict_rules::Of(ArgumentKind::Ipv4Address),
      strict_rules::Of(ArgumentKind::Ipv4Address), strict_rules::Of(ArgumentKind::Ipv4Address)},
     {5, 6}},
    {u"IPv6",
     6,
     false,
     {strict_rules::Of(ArgumentKind::Ipv6Address),
      strict_rules::KeyOrNum(strict_rules::IpProtocol, 16),
      strict_rules::Key(strict_rules::Ipv6Origin), strict_rules::Of(ArgumentKind::Ipv6Address),
      strict_rules::Num(8), strict_rules::Of(ArgumentKind::Ipv6Address)},
     {5, 6}},
    {u"Uart",
     4,
     false,
     {strict_rules::KeyOrNum(strict_rules::UartDefault, 64),
      strict_rules::KeyOrNum(strict_rules::UartDefault, 8),
      strict_rules::KeyOrNum(strict_rules::UartParity, 8),
      strict_rules::KeyOrNum(strict_rules::UartStopBits, 8)}},
    strict_rules::UsbClassRule(u"UsbClass", 5),
    strict_rules::UsbClassRule(u"UsbAudio", 4),
    strict_rules::UsbClassRule(u"UsbCDCControl", 4),
    strict_rules::UsbClassRule(u"UsbHID", 4),
    strict_rules::UsbClassRule(u"UsbImage", 4),
    strict_rules::UsbClassRule(u"UsbPrinter", 4),
    strict_rules::UsbClassRule(u"UsbMassStorage", 4),
    strict_rules::UsbClassRule(u"UsbHub", 4),
    strict_rules::UsbClassRule(u"UsbCDCData", 4),
    strict_rules::UsbClassRule(u"UsbSmartCard", 4),
    strict_rules::UsbClassRule(u"UsbVideo", 4),
    strict_rules::UsbClassRule(u"UsbDiagnostic", 4),
    strict_rules::UsbClassRule(u"UsbWireless", 4),
    strict_rules::UsbClassRule(u"UsbDeviceFirmwareUpdate", 3),
    strict_rules::UsbClassRule(u"UsbIrdaBridge", 3),
    strict_rules::UsbClassRule(u"UsbTestAndMeasurement", 3),
    {u"UsbWwid",
     4,
     false,
     {strict_rules::Num(16), strict_rules::Num(16), strict_rules::Num(16),
      strict_rules::Of(ArgumentKind::WideText)}},
    strict_rules::Numbers(u"Unit", 8),
    {u"iSCSI",
     7,
     false,
     {strict_rules::Text, strict_rules::Num(16), strict_rules::Num(64),
      strict_rules::Key(strict_rules::IscsiDigest), strict_rules::Key(strict_rules::IscsiDigest),
      strict_rules::Key(strict_rules::IscsiAuthentication),
      strict_rules::Key(strict_rules::IscsiProtocol)}},
    strict_rules::Numbers(u"Vlan", 16),
    {u"Dns", 1, true, {strict_rules::Of(ArgumentKind::DnsAddress)}},
    // Longer text is cut to the 65,531 characters a node holds.
    {u"Uri", 1, false, {strict_rules::Of(ArgumentKind::ByteText, 65531)}},
    {u"Bluetooth", 1, false, {strict_rules::Of(ArgumentKind::HexBytes, 6, 6)}},
    // The SSID field holds 32 characters.
    {u"Wi-Fi", 1, false, {strict_rules::Of(ArgumentKind::ByteText, 32)}},
    {u"BluetoothLE",
     2,
     false,
     {strict_rules::Of(ArgumentKind::HexBytes, 6, 6), strict_rules::Num(8)}},
    strict_rules::Raw(u"MediaPath"),
    {u"HD",
     5,
     false,
     {strict_rules::Num(32),
      {ArgumentKind::PartitionFormat, strict_rules::Bits(8), 0, &strict_rules::PartitionFormat,
       strict_rules::Bits(8)},
      strict_rules::Of(ArgumentKind::PartitionSignature),
      strict_rules::Num(64),
      strict_rules::Num(64)}},
    strict_rules::Numbers(u"CDROM", 32, 64, 64),
    {u"VenMedia", 2, false, {strict_rules::GuidText, strict_rules::VendorData}},
    {u"Media", 1, false, {strict_rules::GuidText}},
    {u"Fv", 1, false, {strict_rules::GuidText}},
    {u"FvFile", 1, false, {strict_rules::GuidText}},
    strict_rules::Numbers(u"Offset", 64, 64),
    strict_rules::RamDiskRule(u"RamDisk", true),
    strict_rules::RamDiskRule(u"VirtualDisk", false),
    strict_rules::RamDiskRule(u"VirtualCD", false),
    strict_rules::RamDiskRule(u"PersistentVirtualDisk", false),
    strict_rules::RamDiskRule(u"PersistentVirtualCD", false),
    strict_rules::Raw(u"BbsPath"),
    {u"BBS",
     3,
     false,
     {strict_rules::KeyOrNum(strict_rules::BbsDeviceType, 16), strict_rules::Text,
      strict_rules::Num(16)}},
    strict_rules::Numbers(u"Sata", 16, 16, 16),
};

// True when the first count names of two tables agree row by row, for a
// static_assert beside the parser table.
template <typename First, typename Second>
constexpr bool SameNodeNames(const First* first, const Second* second, UINTN count) {
  for (UINTN row = 0; row < count; ++row) {
    const CHAR16* a = first[row].Name;
    const CHAR16* b = second[row].Name;
    UINTN i = 0;
    while (a[i] != 0 && a[i] == b[i]) {
      ++i;
    }
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// ---- check/StrictText.h
// The strict check of device-path text: says where a text does not mean what
// it says, beside the parsers, which never reject an argument. It reads the
// text as ParseDevicePathText and ParseDeviceNodeText do (nodes, instances,
// names, arguments) and checks every argument against its StrictNodeRules
// row. It allocates nothing, changes nothing and builds no node.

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
  // Rule's Keywords are the valid ones.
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
};

inline constexpr UINTN NoNodeRule = ~static_cast<UINTN>(0);
inline constexpr UINTN MaxSuggestions = 3;

struct StrictProblem {
  StrictProblemKind Kind;
  // Index of the character the problem is at (0 = first).
  UINTN Position;
  // The node's name (for a file-path node, its whole text) in the text.
  UINTN NameOffset;
  UINTN NameLength;
  // The node's row in StrictNodeRules and NodeParserTable, or NoNodeRule.
  UINTN NodeRule;
  // The argument's number (1 = first), 0 for a problem of the whole node,
  // and its characters in the text.
  UINTN Argument;
  UINTN ArgumentOffset;
  UINTN ArgumentLength;
  // The argument's rule, or null.
  const ArgumentRule* Rule;
  UINT64 Value;
  UINT64 Minimum;
  UINT64 Limit;
  // For UnknownNodeName: the rows of the closest known names, best first.
  UINTN Suggestions[MaxSuggestions];
  UINTN SuggestionCount;
};

// Receives each problem in text order; context is the caller's.
typedef void (*StrictProblemSink)(void* context, const StrictProblem& problem);

// Checks a whole device-path text (nodes and instances as
// ParseDevicePathText reads them) and hands every problem to sink, which may
// be null to count them only. Returns the number of problems; a null text is
// one EmptyNode problem.
UINTN CheckDevicePathText(const CHAR16* text, StrictProblemSink sink, void* context);

// The same for the text of one node, as ParseDeviceNodeText reads it: a
// separator outside parentheses is text after the node.
UINTN CheckDeviceNodeText(const CHAR16* text, StrictProblemSink sink, void* context);

// ---- check/StrictCheck.h
// Shared internals of the strict check: where the checked text is, who hears
// about problems, and the argument checks of one node.

struct StrictReporter {
  StrictProblemSink Sink;
  void* Context;
  UINTN Count;
};

// One Name(arguments) node of the checked text.
struct StrictNode {
  const CHAR16* Text;
  UINTN NameOffset;
  UINTN NameLength;
  // The "(" and the matching ")".
  UINTN Open;
  UINTN Close;
  UINTN Row;
  // True for a whole path, where an end-of-path node is refused.
  bool InPath;
  StrictReporter* Reporter;
};

// A problem of node with its name fields filled in; the caller sets the rest.
StrictProblem NodeProblem(const StrictNode& node, StrictProblemKind kind, UINTN position);

void ReportProblem(StrictReporter* reporter, const StrictProblem& problem);

// Checks the arguments of node against its row of StrictNodeRules.
void CheckNodeArguments(const StrictNode& node);

// The value ArgToNumber gives for the count characters at text.
UINT64 ParserNumberValue(const CHAR16* text, UINTN count);

} // namespace legacy
